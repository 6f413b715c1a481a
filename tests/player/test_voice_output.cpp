// The voice output against the card's port trace: the ramp-down and voice-update passes for a
// new note over a sounding voice, a channel with nothing new, the volume scales of six and eight
// channel modules, an instrument switch without a note, a note with the same instrument, and a
// channel that never had an instrument. Whole passes are kept as golden traces under
// tests/golden/player/; the decisive writes are also spelled out here, by register name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/trace_names.hpp"
#include "player_harness.hpp"
#include "program/player/tables.hpp"
#include "program/player/voice_output.hpp"
#include "support/golden.hpp"

namespace {

using player::channels;
using player_test::cardMachine;
using player_test::resetPlayer;
using player_test::traceLines;

struct Passes {
    std::vector<std::string> rampDown;
    std::vector<std::string> voiceUpdate;
    std::string text() const {
        std::string out = "# ramp-down pass\n";
        for (const auto& line : rampDown) {
            out += line + "\n";
        }
        out += "# voice-update pass\n";
        for (const auto& line : voiceUpdate) {
            out += line + "\n";
        }
        return out;
    }
};

// A four-channel module whose instrument 1 lies at 0x1000; `prepare` sets the channel records
// (and may program the card) before the two passes run.
template <typename Prepare>
Passes runPasses(Prepare prepare, std::uint16_t volumeScale = 64) {
    machine::Machine m(cardMachine());
    Passes passes;
    m.trace().collect();
    m.run([&] {
        resetPlayer();
        mod::loadedModule.channelCount = 4;
        mod::loadedModule.volumeScale = volumeScale;
        mod::loadedModule.samples[0].cardAddress = 0x1000;
        mod::loadedModule.samples[0].length = 2000;
        prepare();
        std::size_t from = m.trace().text().size();
        player::rampDownPass();
        passes.rampDown = traceLines(m.trace().text().substr(from));
        from = m.trace().text().size();
        player::voiceUpdatePass();
        passes.voiceUpdate = traceLines(m.trace().text().substr(from));
    });
    return passes;
}

// Lines of voice `voice`'s work within one loop of a pass: from its select to the next select.
std::vector<std::string> voiceLines(const std::vector<std::string>& pass, int voice, int loop = 0) {
    char select[16];
    std::snprintf(select, sizeof select, "out8 322 %02x", voice);
    std::vector<std::string> out;
    int seen = -1;
    bool inside = false;
    for (const auto& line : pass) {
        if (line.rfind("out8 322 ", 0) == 0) {
            if (line == select) {
                ++seen;
            }
            inside = line == select && seen == loop;
            if (!inside && seen > loop) {
                break;
            }
        }
        if (inside) {
            out.push_back(line);
        }
    }
    return out;
}

// A voice's lines by name (machine/trace_names.hpp), without the card's base and without the
// register selects, which every named access carries: "select v0", "v0 ramp-control <- 03". The
// settling pause's reads of the mix control become "pause" (it does not look at what it reads).
std::vector<std::string> named(const std::vector<std::string>& raw) {
    machine::TraceDecoder decoder;
    std::vector<std::string> out;
    for (const std::string& line : raw) {
        std::string name = decoder.decode(line);
        const std::string device = "gf1 220 ";
        if (name.rfind(device, 0) == 0) {
            name.erase(0, device.size());
        }
        const bool voiceSelect =
            name.rfind("select v", 0) == 0 && name.size() > 8 && name[8] >= '0' && name[8] <= '9';
        if (name.rfind("select ", 0) == 0 && !voiceSelect) {
            continue;
        }
        if (name.rfind("mix-control -> ", 0) == 0) {
            name = "pause";
        }
        out.push_back(name);
    }
    return out;
}

std::vector<std::string> namedVoiceLines(const std::vector<std::string>& pass, int voice,
                                         int loop = 0) {
    return named(voiceLines(pass, voice, loop));
}

bool hasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

const std::vector<std::string> kIoDelay(6, "pause");

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

void playingVoice(player::ChannelState& ch) {
    ch.instrument = 1;
    ch.previousInstrument = 1;
    ch.sampleStart = {0x1000, 0};
    ch.voiceEnd = 2000;
}

TEST(VoiceOutput, NewNoteOverAVoiceAtVolume40) {
    const Passes passes = runPasses([] {
        player::ChannelState& ch = channels[0];
        ch.instrument = 1;
        ch.previousInstrument = 2;
        ch.trigger = player::kTriggerStart;
        ch.tickStartVolume = 40;
        ch.channelVolume = 40;
        ch.frequency = 276;
        ch.sampleStart = {0x1000, 0};
        ch.voiceEnd = 2000;
        ch.voiceLoopStart = 100;
        ch.voiceMode = 8;
    });
    // Sub-tick 4: from level(40) = 0xD550 down to the silence level 0x4E20.
    EXPECT_EQ(
        namedVoiceLines(passes.rampDown, 0),
        (std::vector<std::string>{"select v0", "v0 ramp-control <- 03", "v0 ramp-start <- 4e20",
                                  "v0 ramp-end <- d550", "v0 ramp-control <- 40"}));
    EXPECT_EQ(namedVoiceLines(passes.rampDown, 1), (std::vector<std::string>{"select v1"}));
    // Sub-tick 5: stop, position 0x1000, end 0x17D0, loop 0x1064, ramp up to 0xD550, frequency
    // 276; the voice is set running in the second loop.
    EXPECT_EQ(namedVoiceLines(passes.voiceUpdate, 0),
              concat({{"select v0", "v0 voice-control <- 03"},
                      kIoDelay,
                      {"v0 position-high <- 0020", "v0 position-low <- 0000"},
                      kIoDelay,
                      {"v0 end-high <- 002f", "v0 end-low <- a000", "v0 loop-start-high <- 0020",
                       "v0 loop-start-low <- c800", "v0 voice-control <- 03",
                       "v0 ramp-control <- 03", "v0 ramp-start <- 4e20", "v0 ramp-end <- d550",
                       "v0 ramp-control <- 00", "v0 frequency-control <- 0114"}}));
    EXPECT_EQ(namedVoiceLines(passes.voiceUpdate, 0, 1),
              concat({{"select v0", "v0 voice-control <- 08"}, kIoDelay}));
    EXPECT_GOLDEN("player/voice_new_note.trace", passes.text());
}

TEST(VoiceOutput, ChannelWithNothingNew) {
    const Passes passes = runPasses([] {
        player::ChannelState& ch = channels[0];
        playingVoice(ch);
        ch.tickStartVolume = 30;
        ch.channelVolume = 30;
        ch.frequency = 369;
    });
    EXPECT_EQ(namedVoiceLines(passes.rampDown, 0), (std::vector<std::string>{"select v0"}));
    EXPECT_EQ(
        namedVoiceLines(passes.voiceUpdate, 0),
        (std::vector<std::string>{"select v0", "v0 ramp-control <- 03", "v0 current-volume <- d0c0",
                                  "v0 frequency-control <- 0171"}));
    EXPECT_EQ(namedVoiceLines(passes.voiceUpdate, 0, 1), (std::vector<std::string>{"select v0"}));
    EXPECT_GOLDEN("player/voice_nothing_new.trace", passes.text());
}

TEST(VoiceOutput, VolumeScales) {
    struct Case {
        std::uint16_t scale, volume, level;
    };
    constexpr Case kCases[] = {
        {64, 63, 0xDF80}, {64, 0, 0x4E20}, {32, 63, 0xD1A0}, {48, 63, 0xD890},
        {48, 1, 0x98D0},  {32, 1, 0x98D0}, {64, 40, 0xD550},
    };
    for (const Case& c : kCases) {
        const Passes passes = runPasses(
            [&] {
                player::ChannelState& ch = channels[0];
                playingVoice(ch);
                ch.tickStartVolume = c.volume;
                ch.channelVolume = c.volume;
            },
            c.scale);
        char write[40];
        std::snprintf(write, sizeof write, "v0 current-volume <- %04x", c.level);
        const auto lines = namedVoiceLines(passes.voiceUpdate, 0);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], write) << "volume " << c.volume << " at scale " << c.scale;
    }
}

// The previous instrument's sample lies at 0x1000 and its voice plays at byte 5000 (0x2388); the
// new sample lies at 0x4000.
struct SwitchCase {
    const char* name;
    std::uint16_t voiceEnd, sampleOffset, previousInstrument;
    std::uint16_t positionHigh, positionLow;
};

TEST(VoiceOutput, InstrumentSwitchWithoutNote) {
    const SwitchCase kCases[] = {
        {"continues at byte 5000 (0x5388)", 8000, 0, 1, 0x00A7, 0x1000},
        {"limited to voiceEnd - 1 = 3999 (0x4F9F)", 4000, 0, 1, 0x009F, 0x3E00},
        {"voiceEnd of exactly 5000 gives 4999 (0x5387)", 5000, 0, 1, 0x00A7, 0x0E00},
        {"a sample offset on the same row wins (0x4100)", 8000, 0x100, 1, 0x0082, 0x0000},
        {"the channel's first instrument starts at 0 (0x4000)", 8000, 0, 0, 0x0080, 0x0000},
        {"an empty sample starts at 0 (0x4000)", 0, 0, 1, 0x0080, 0x0000},
    };
    for (const SwitchCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const Passes passes = runPasses([&] {
            ultrasound::playerCard.selectVoice(0);
            ultrasound::playerCard.writeWordRegister(0x0A, 0x0047);
            ultrasound::playerCard.writeWordRegister(0x0B, 0x1000);
            player::ChannelState& ch = channels[0];
            ch.instrument = 2;
            ch.previousInstrument = c.previousInstrument;
            ch.trigger = player::kTriggerSwitch;
            ch.sampleStart = {0x4000, 0};
            ch.voiceEnd = c.voiceEnd;
            ch.voiceMode = 8;
            ch.sampleOffset = c.sampleOffset;
            ch.tickStartVolume = 40;
            ch.channelVolume = 20;
            ch.frequency = 276;
        });
        // Faded down like a new note, and up again from the silence level to level(20).
        const auto down = namedVoiceLines(passes.rampDown, 0);
        ASSERT_FALSE(down.empty());
        EXPECT_EQ(down.back(), "v0 ramp-control <- 40");
        const auto lines = namedVoiceLines(passes.voiceUpdate, 0);
        char high[40], low[40];
        std::snprintf(high, sizeof high, "v0 position-high <- %04x", c.positionHigh);
        std::snprintf(low, sizeof low, "v0 position-low <- %04x", c.positionLow);
        // The playing position is read back (both words), then the new one written.
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[1].rfind("v0 position-high -> ", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2].rfind("v0 position-low -> ", 0), 0u) << lines[2];
        EXPECT_EQ(lines[3], high);
        EXPECT_EQ(lines[4], low);
        // The voice runs on in the new sample (looping), after its end and loop are set.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "v0 voice-control <- 08"), lines.end());
        EXPECT_TRUE(hasLineStarting(lines, "v0 end-high <- "));
        EXPECT_NE(std::find(lines.begin(), lines.end(), "v0 ramp-end <- c7e0"), lines.end());
        if (c.previousInstrument == 1 && c.voiceEnd == 8000 && c.sampleOffset == 0) {
            EXPECT_GOLDEN("player/voice_switch_5000.trace", passes.text());
        }
    }
}

TEST(VoiceOutput, SameInstrumentAgainKeepsEndAndLoop) {
    const Passes passes = runPasses([] {
        player::ChannelState& ch = channels[0];
        playingVoice(ch);
        ch.trigger = player::kTriggerStart;
        ch.tickStartVolume = 40;
        ch.channelVolume = 40;
    });
    const auto lines = namedVoiceLines(passes.voiceUpdate, 0);
    EXPECT_TRUE(hasLineStarting(lines, "v0 position-high <- "));
    EXPECT_FALSE(hasLineStarting(lines, "v0 end-high <- "));
    EXPECT_FALSE(hasLineStarting(lines, "v0 loop-start-high <- "));
    EXPECT_GOLDEN("player/voice_same_instrument.trace", passes.text());
}

TEST(VoiceOutput, ChannelThatNeverHadAnInstrument) {
    const Passes passes = runPasses([] {
        player::ChannelState& ch = channels[0];
        ch.trigger = player::kTriggerStart;
        ch.sampleOffset = 0x200;
        ch.frequency = 276;
    });
    const auto lines = namedVoiceLines(passes.voiceUpdate, 0);
    // Card address 0 plus the offset: 0x200; no end or loop address.
    const std::vector<std::string> position = {"v0 position-high <- 0004",
                                               "v0 position-low <- 0000"};
    EXPECT_NE(std::search(lines.begin(), lines.end(), position.begin(), position.end()),
              lines.end());
    EXPECT_FALSE(hasLineStarting(lines, "v0 end-high <- "));
    EXPECT_FALSE(hasLineStarting(lines, "v0 loop-start-high <- "));
    EXPECT_GOLDEN("player/voice_no_instrument.trace", passes.text());
}

TEST(VoiceOutput, OffsetJumpWithinTheSample) {
    const Passes passes = runPasses([] {
        player::ChannelState& ch = channels[0];
        playingVoice(ch);
        ch.sampleOffset = 0x400;
        ch.tickStartVolume = 40;
        ch.channelVolume = 40;
    });
    EXPECT_EQ(namedVoiceLines(passes.rampDown, 0).back(), "v0 ramp-control <- 40");
    const auto lines = namedVoiceLines(passes.voiceUpdate, 0);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "v0 position-high <- 0028");  // 0x1400 >> 7
    EXPECT_FALSE(hasLineStarting(lines, "v0 voice-control <- "));
    EXPECT_EQ(channels[0].sampleOffset, 0);
}

}  // namespace
