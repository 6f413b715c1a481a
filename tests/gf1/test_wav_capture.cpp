// --wav: the card's output from power-on to the end of the run, as a 16-bit stereo 44,100 Hz
// PCM WAV whose header is right however the run ended.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/options.hpp"
#include "pc/pc.hpp"

namespace {

struct Wav {
    std::vector<std::uint8_t> bytes;
    std::uint32_t u32(std::size_t at) const {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
               static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    }
    std::uint16_t u16(std::size_t at) const {
        return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
    }
    std::string tag(std::size_t at) const {
        return std::string(bytes.begin() + static_cast<long>(at),
                           bytes.begin() + static_cast<long>(at) + 4);
    }
    std::int16_t left(std::size_t frame) const {
        return static_cast<std::int16_t>(u16(44 + 4 * frame));
    }
};

Wav readWav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})};
}

// The canonical 44-byte header of 16-bit stereo PCM at 44,100 Hz, with sizes matching the file.
void expectValidHeader(const Wav& wav) {
    ASSERT_GE(wav.bytes.size(), 44u);
    EXPECT_EQ(wav.tag(0), "RIFF");
    EXPECT_EQ(wav.u32(4), wav.bytes.size() - 8);
    EXPECT_EQ(wav.tag(8), "WAVE");
    EXPECT_EQ(wav.tag(12), "fmt ");
    EXPECT_EQ(wav.u32(16), 16u);
    EXPECT_EQ(wav.u16(20), 1);  // PCM
    EXPECT_EQ(wav.u16(22), 2);
    EXPECT_EQ(wav.u32(24), 44100u);
    EXPECT_EQ(wav.u32(28), 44100u * 4);
    EXPECT_EQ(wav.u16(32), 4);
    EXPECT_EQ(wav.u16(34), 16);
    EXPECT_EQ(wav.tag(36), "data");
    EXPECT_EQ(wav.u32(40), wav.bytes.size() - 44);
}

class WavCapture : public testing::Test {
  protected:
    // One file per test: the tests may run in parallel.
    std::filesystem::path path =
        std::filesystem::path(testing::TempDir()) /
        (std::string("glimsa_") + testing::UnitTest::GetInstance()->current_test_info()->name() +
         ".wav");
    void TearDown() override { std::filesystem::remove(path); }
};

// A loud constant tone on voice 0 from time 0 (card at 220h), then `ms` of virtual time.
void toneFor(std::uint64_t ms) {
    const auto global8 = [](std::uint8_t reg, std::uint8_t value) {
        pc::out8(0x323, reg);
        pc::out8(0x325, value);
    };
    const auto voice16 = [](std::uint8_t reg, std::uint16_t value) {
        pc::out8(0x322, 0);
        pc::out8(0x323, reg);
        pc::out16(0x324, value);
    };
    global8(0x4C, 0);
    global8(0x4C, 1);
    global8(0x4C, 7);
    pc::out8(0x220, 0x08);
    global8(0x43, 0);  // byte 0 = 100, played from a stopped voice at full volume
    pc::out16(0x324, 0);
    global8(0x44, 0);
    pc::out8(0x327, 100);
    voice16(0x09, 0xFFF0);
    machine::Machine::current().advanceTo(ms * 1'000'000);
}

TEST_F(WavCapture, HoldsTheWholeRunAlignedToPowerOn) {
    host::MachineOptions options;
    options.wavFile = path.string();
    {
        host::Session session(options);
        EXPECT_EQ(session.run([] { toneFor(500); }), 0);
    }
    const Wav wav = readWav(path);
    expectValidHeader(wav);
    const std::size_t frames = (wav.bytes.size() - 44) / 4;
    EXPECT_NEAR(static_cast<double>(frames), 22050, 1);  // 0.5 s
    // The tone is there from the first frames (no resampler latency in front) to the end.
    EXPECT_GT(wav.left(100), 10000);
    EXPECT_GT(wav.left(frames - 100), 10000);
}

TEST_F(WavCapture, HearsTheSameStreamAFrontEndTakes) {
    host::MachineOptions options;
    options.wavFile = path.string();
    std::vector<std::int16_t> taken;
    unsigned latency = 0;
    {
        host::Session session(options);
        machine::Machine& m = session.machine();
        latency = m.audioLatencyFrames();
        m.addRetraceListener([&](std::uint64_t) { m.takeAudio(taken); });  // as a front end
        session.run([] { toneFor(300); });
    }
    const Wav wav = readWav(path);
    expectValidHeader(wav);
    EXPECT_NEAR(static_cast<double>((wav.bytes.size() - 44) / 4), 13230, 1);  // 0.3 s
    ASSERT_GT(taken.size() / 2, latency + 1000u);
    for (std::size_t f = 0; f + latency < taken.size() / 2; f += 97) {
        ASSERT_EQ(wav.left(f), taken[2 * (f + latency)]) << "frame " << f;
    }
}

TEST_F(WavCapture, HeaderIsRightWhenTheProgramExitsWithAnError) {
    host::MachineOptions options;
    options.wavFile = path.string();
    {
        host::Session session(options);
        EXPECT_EQ(session.run([] {
            toneFor(200);
            pc::dosExit(3);
        }),
                  3);
    }
    const Wav wav = readWav(path);
    expectValidHeader(wav);
    EXPECT_NEAR(static_cast<double>((wav.bytes.size() - 44) / 4), 8820, 1);  // 0.2 s
}

TEST_F(WavCapture, HeaderIsRightWithNoAudioAtAll) {
    host::MachineOptions options;
    options.wavFile = path.string();
    { host::Session session(options); }  // never run
    const Wav wav = readWav(path);
    expectValidHeader(wav);
    EXPECT_EQ(wav.bytes.size(), 44u);
}

TEST_F(WavCapture, UnwritableFileIsRefusedBeforeAnythingRuns) {
    host::MachineOptions options;
    options.wavFile = (path / "no-such-folder" / "out.wav").string();
    EXPECT_THROW(host::Session session(options), host::OptionError);
}

}  // namespace
