// --wav: the card's output from power-on to the end of the run, as a 16-bit stereo 44,100 Hz
// PCM WAV whose header is right however the run ended.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "host/options.hpp"
#include "host/session.hpp"
#include "pc/pc.hpp"
#include "program/startup/run_sequence.hpp"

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
    // A front end that takes the sound on the emulation thread, as a sound device does.
    struct Listener final : host::TapConsumer {
        std::vector<std::int16_t> heard;
        Sound sound() const override { return Sound::emulationThread; }
        void onSound(std::span<const std::int16_t> block) override {
            heard.insert(heard.end(), block.begin(), block.end());
        }
    } listener;
    host::MachineOptions options;
    options.wavFile = path.string();
    {
        host::Session session(options);
        session.tap().add(listener);
        session.run([] { toneFor(300); });
    }
    const Wav wav = readWav(path);
    expectValidHeader(wav);
    const std::size_t frames = (wav.bytes.size() - 44) / 4;
    EXPECT_NEAR(static_cast<double>(frames), 13230, 1);  // 0.3 s
    ASSERT_EQ(listener.heard.size(), 2 * frames);
    for (std::size_t f = 0; f < frames; f += 97) {
        ASSERT_EQ(wav.left(f), listener.heard[2 * f]) << "frame " << f;
    }
}

// The sound resampled and written on the worker thread, and on the emulation thread as a front
// end's sound is: the same WAV and trace, byte for byte, for the whole show at either card rate,
// without a card, and for a run the program ends early.
TEST_F(WavCapture, WorkerThreadAndEmulationThreadWriteTheSameBytes) {
    struct Case {
        const char* name;
        std::function<void(host::MachineOptions&)> setUp;
        std::function<void()> program;
    };
    const auto show = [] { startup::glimsaMain(); };
    const Case cases[] = {
        {"show", [](host::MachineOptions&) {}, show},
        {"show at the fixed rate", [](host::MachineOptions& o) { o.gusRate = "fixed"; }, show},
        {"show without the card",
         [](host::MachineOptions& o) {
             o.noGus = true;
             o.keys = {"0:y", "300:escape"};
         },
         show},
        {"program ends early", [](host::MachineOptions&) {},
         [] {
             toneFor(200);
             pc::dosExit(3);
         }},
    };
    const std::filesystem::path trace = path.string() + ".trace";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes[2];
        std::vector<std::uint8_t> traces[2];
        for (const bool emulationThread : {false, true}) {
            host::MachineOptions options;
            c.setUp(options);
            options.headless = true;
            options.wavFile = path.string();
            options.traceFile = trace.string();
            options.singleThread = emulationThread;
            {
                host::Session session(options);
                session.run(c.program);
            }
            bytes[emulationThread] = readWav(path).bytes;
            traces[emulationThread] = readWav(trace).bytes;
        }
        EXPECT_GT(bytes[0].size(), 44u + 4 * 8000);
        EXPECT_TRUE(bytes[0] == bytes[1])
            << "WAVs of " << bytes[0].size() << " and " << bytes[1].size() << " bytes differ";
        EXPECT_FALSE(traces[0].empty());
        EXPECT_TRUE(traces[0] == traces[1]);
    }
    std::filesystem::remove(trace);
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
