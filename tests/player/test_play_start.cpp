// The player-only command's start-up, in process: from power-on until the player's first
// voice-update pass the card's output holds one level, so a WAV that starts there (as
// glimsa-play's does) cuts nothing that can be heard, and the first row's notes sound right
// after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/module_play.hpp"
#include "machine/machine.hpp"
#include "mod_writer.hpp"
#include "program/player/player.hpp"

namespace {

// Steps below -60 dB of full scale.
constexpr int kInaudibleSteps = 32;

struct Case {
    const char* what;
    machine::Gf1OutputRate rate;
    modwriter::ModWriter module;
};

modwriter::ModWriter loudModule(const char* signature, int channels, int firstNoteRow) {
    modwriter::ModWriter writer;
    writer.signature(signature).channels(channels).songLength(1).orders({0});
    std::vector<std::int8_t> square(512);
    for (std::size_t i = 0; i < square.size(); ++i) {
        square[i] = (i / 8) % 2 == 0 ? 120 : -120;
    }
    writer.instrument(1).samples(square);
    writer.instrument(1).volume = 64;
    writer.instrument(1).loopLength = static_cast<std::uint16_t>(square.size() / 2);
    for (int channel = 0; channel < channels; ++channel) {
        writer.set(0, firstNoteRow, channel, {1, 214, 0, 0});
    }
    return writer;
}

TEST(PlayStart, NothingAudibleComesBeforeTheFirstRowsNotesReachTheCard) {
    const Case cases[] = {
        {"4 channels, card rate", machine::Gf1OutputRate::card, loudModule("M.K.", 4, 0)},
        {"4 channels, fixed rate", machine::Gf1OutputRate::fixed, loudModule("M.K.", 4, 0)},
        {"8 channels, card rate", machine::Gf1OutputRate::card, loudModule("8CHN", 8, 0)},
        // Nothing on row 0: the time 0 is still the first pass, and the note comes a row later.
        {"first note on row 1", machine::Gf1OutputRate::card, loudModule("M.K.", 4, 1)},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = c.module.build();
        machine::MachineConfig config;
        config.gf1 = machine::Gf1Config{0x220, 1024, 20};
        config.gf1->outputRate = c.rate;
        config.console = [](std::string_view) {};
        config.dos.directory = GLIMSA_SOURCE_DIR "/tests/player";
        config.dos.builtinModule = bytes;
        machine::Machine m(config);
        std::vector<std::int16_t> audio;
        std::optional<std::uint64_t> firstPass;
        m.run([&] {
            std::string message;
            bool aboutFile = false;
            ASSERT_EQ(host::startModulePlayback(message, aboutFile), 0)
                << c.what << ": " << message;
            firstPass = host::runToFirstVoicePass(m);
            ASSERT_TRUE(firstPass) << c.what;
            m.advanceTo(*firstPass + 200'000'000);
            m.takeAudio(audio);
            m.drainAudio(audio);
            player::stopPlayer();
        });
        ASSERT_TRUE(firstPass) << c.what;
        // The stream runs the resampler's latency behind the card: frame i of it after those
        // is the card's output at i / 44,100 s.
        const std::size_t latency = m.audioLatencyFrames();
        const std::uint64_t startFrame =
            machine::scaleFloor(*firstPass, machine::Machine::kAudioRateHz, machine::kNsPerSecond);
        ASSERT_GT(audio.size() / 2, latency + startFrame + 8'000) << c.what;
        // Before the start the card holds one level (what its stopped voices give after the
        // set-up), give or take a few steps: the resampler's settling after power-on, the ramp-
        // down pass just before the first voice pass, the onset's pre-ringing. Only a change of
        // level can be heard.
        const std::size_t before = latency + startFrame - 1;
        const int levelLeft = audio[2 * before];
        const int levelRight = audio[2 * before + 1];
        int furthest = 0;
        for (std::size_t i = 0; i < startFrame; ++i) {
            furthest = std::max({furthest, std::abs(audio[2 * (latency + i)] - levelLeft),
                                 std::abs(audio[2 * (latency + i) + 1] - levelRight)});
        }
        EXPECT_LE(furthest, kInaudibleSteps) << c.what << ": the output changes before the start";
        // The first pass comes 26 interrupts after the player started (after 21 the first tick,
        // then five more): at least that far from power-on.
        EXPECT_GE(*firstPass, 26u * 1193u * machine::kNsPerSecond / 1'193'182u) << c.what;
        int loudest = 0;
        for (std::size_t i = startFrame; i < startFrame + 8'000; ++i) {
            loudest = std::max(loudest, std::abs(audio[2 * (latency + i)] - levelLeft));
        }
        EXPECT_GT(loudest, 2'000) << c.what << ": the notes do not sound after the start";
    }
}

}  // namespace
