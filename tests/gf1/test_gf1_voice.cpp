// The GF1 voice engine heard through its output: pitch, one-shot and loop ends, ramps, volume,
// pan, the output enables, saturation and timing. Every voice is programmed through the card's
// ports; expected values come from the card's documented behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "gf1_card.hpp"

namespace {

using gf1test::Card;
using gf1test::channel;
using gf1test::frameTimeNs;
using gf1test::VoiceSetup;

// A 32-byte square wave at 100h (16 bytes +64, 16 bytes -64) followed by its extra byte, a copy
// of the loop start.
void pokeSquareWave(Card& card) {
    card.pokeRepeated(0x100, 64, 16);
    card.pokeRepeated(0x110, -64, 16);
    card.poke(0x120, {64});
}

struct PitchCase {
    unsigned voices;
    unsigned rateHz;    // the card's output rate for that many voices
    double expectedHz;  // FC / 1024 * rate / 32 bytes per period
};

class Gf1Pitch : public testing::TestWithParam<PitchCase> {};

TEST_P(Gf1Pitch, LoopedSquareWaveSoundsAtTheFrequencyControlsPitch) {
    const PitchCase c = GetParam();
    machine::Machine m({});
    Card card(m);
    card.start(c.voices);
    pokeSquareWave(card);
    card.play(0,
              {.start = 0x100, .end = 0x120, .position = 0x100, .frequency = 276, .control = 0x08});
    const auto out = card.renderTo(1'000'000'000);
    ASSERT_EQ(out.size() / 2, c.rateHz);  // one second of frames at the card's rate
    const double hz = gf1test::measuredFrequency(channel(out, 0), c.rateHz);
    EXPECT_NEAR(hz, c.expectedHz, c.expectedHz * 0.002);
}

INSTANTIATE_TEST_SUITE_P(VoiceCounts, Gf1Pitch,
                         testing::Values(PitchCase{20, 30870, 260.026},
                                         PitchCase{14, 44100, 371.448}),
                         [](const testing::TestParamInfo<PitchCase>& info) {
                             return std::to_string(info.param.voices) + "Voices";
                         });

TEST(Gf1Voice, OneShotStopsAtItsEndAndHoldsTheExtraByte) {
    machine::Machine m({});
    Card card(m);
    card.start(14);
    card.poke(0x200, {10, 20, 30, 40, 50, 60, 70, 80, 99});  // 8 samples, then the extra byte
    card.play(0, {.start = 0x200, .end = 0x208, .position = 0x200, .frequency = 1024});
    const auto left = channel(card.renderTo(frameTimeNs(40, 44100)), 0);
    ASSERT_EQ(left.size(), 40u);
    const double unit = left[0] / 10.0;  // output per unit of sample value
    const int expected[] = {10, 20, 30, 40, 50, 60, 70, 80};
    for (unsigned f = 0; f < 8; ++f) {
        EXPECT_NEAR(left[f], expected[f] * unit, 2) << "frame " << f;
    }
    for (unsigned f = 8; f < 40; ++f) {
        EXPECT_NEAR(left[f], 99 * unit, 2) << "frame " << f;  // the held extra byte, no more
    }
    EXPECT_EQ(card.get8(0, 0x80) & 0x01, 0x01);  // stopped
    EXPECT_EQ(card.positionOf(0), 0x208u);
}

TEST(Gf1Voice, LoopCarriesItsOvershootAcrossTheSeam) {
    // A 4-sample ramp 0, 32, 64, 96 looped at 1.5 samples a frame; the extra byte repeats the
    // loop start. Positions run 0, 1.5, 3, 4.5 = 0.5, 2, 3.5, 5 = 1, 2.5, 4 = 0, ... and the
    // interpolated values follow the ramp seamlessly (3.5 lies half way from 96 back to 0).
    machine::Machine m({});
    Card card(m);
    card.start(14);
    card.poke(0x300, {0, 32, 64, 96, 0});
    card.play(
        0, {.start = 0x300, .end = 0x304, .position = 0x300, .frequency = 1536, .control = 0x08});
    const auto left = channel(card.renderTo(frameTimeNs(16, 44100)), 0);
    const int expected[] = {0, 48, 96, 16, 64, 48, 32, 80, 0, 48, 96, 16, 64, 48, 32, 80};
    const double unit = left[2] / 96.0;
    ASSERT_GT(unit, 100.0);
    for (unsigned f = 0; f < 16; ++f) {
        EXPECT_NEAR(left[f], expected[f] * unit, 2) << "frame " << f;
    }
}

TEST(Gf1Voice, StoppedVoiceKeepsSoundingTheSampleAtItsPosition) {
    machine::Machine m({});
    Card card(m);
    card.start(14);
    card.poke(0x400, {50, 50, -20});
    card.play(0, {.start = 0x400, .end = 0x402, .position = 0x400, .control = 0x03});
    const auto left = channel(card.renderTo(frameTimeNs(100, 44100)), 0);
    EXPECT_GT(left.front(), 1000);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [&](int v) { return v == left.front(); }));
    EXPECT_EQ(card.positionOf(0), 0x400u);
}

TEST(Gf1Voice, ControlWriteTakesEffectOnTheNextFrame) {
    // 14 voices run at exactly 44,100 frames a second: a write at 10 ms lands on frame 441.
    machine::Machine m({});
    Card card(m);
    card.start(14);
    card.pokeRepeated(0x500, 100, 8);
    card.play(0, {.start = 0x500,
                  .end = 0x507,
                  .position = 0x500,
                  .frequency = 0,
                  .control = 0x03,
                  .volume = 0});
    auto out = card.renderTo(10'000'000);
    card.set16(0, 0x09, 0xFFF0);
    const auto more = card.renderTo(frameTimeNs(500, 44100));
    out.insert(out.end(), more.begin(), more.end());
    const auto left = channel(out, 0);
    ASSERT_EQ(left.size(), 500u);
    EXPECT_EQ(left[440], 0);
    EXPECT_GT(left[441], 20000);
}

TEST(Gf1Voice, StopWriteHoldsThePositionFromTheNextFrame) {
    // One sample a frame through the 32-byte square wave; control 3 written once 464 frames are
    // out stops the voice on position 464 mod 32 = 16, the first -64, which it keeps sounding.
    machine::Machine m({});
    Card card(m);
    card.start(14);
    pokeSquareWave(card);
    card.play(
        0, {.start = 0x100, .end = 0x120, .position = 0x100, .frequency = 1024, .control = 0x08});
    auto out = card.renderTo(frameTimeNs(464, 44100));
    card.set8(0, 0x00, 0x03);
    const auto more = card.renderTo(frameTimeNs(900, 44100));
    out.insert(out.end(), more.begin(), more.end());
    const auto left = channel(out, 0);
    ASSERT_EQ(left.size(), 900u);
    EXPECT_GT(left[463], 0);  // position 15: +64
    EXPECT_LT(left[464], 0);  // position 16: -64, held from here on
    EXPECT_TRUE(std::all_of(left.begin() + 464, left.end(), [&](int v) { return v == left[464]; }));
    EXPECT_EQ(card.positionOf(0), 0x110u);
}

TEST(Gf1Voice, VoiceCountChangeMovesTheRateFromThatFrameOn) {
    machine::Machine m({});
    Card card(m);
    card.start(14);
    m.advanceTo(500'000'000);
    card.global8(0x0E, 0xD3);  // 20 voices
    const auto out = card.renderTo(1'500'000'000);
    EXPECT_NEAR(static_cast<double>(out.size() / 2), 22050 + 30870, 1);
}

TEST(Gf1Voice, VoicesBeyondTheActiveCountAreNotProcessed) {
    for (const unsigned voices : {14u, 15u}) {
        machine::Machine m({});
        Card card(m);
        card.start(voices);
        card.pokeRepeated(0x600, 100, 64);
        card.play(14, {.start = 0x600, .end = 0x63F, .position = 0x600, .control = 0x00});
        const auto left = channel(card.renderTo(frameTimeNs(16, 44100)), 0);
        const bool heard = std::any_of(left.begin(), left.end(), [](int v) { return v != 0; });
        EXPECT_EQ(heard, voices == 15) << voices << " voices";
        EXPECT_EQ(card.positionOf(14) != 0x600, voices == 15) << voices << " voices";
    }
}

// --- Volume ramps ------------------------------------------------------------------------------

struct RampRun {
    std::vector<int> left;
    std::uint8_t control;
    std::uint16_t volume;
};

// A constant sample at full left, its volume ramped by `rampControl` for `frames` frames at 20
// voices.
RampRun runRamp(std::uint16_t volume, std::uint8_t rate, std::uint8_t low, std::uint8_t high,
                std::uint8_t rampControl, unsigned frames) {
    machine::Machine m({});
    Card card(m);
    card.start(20);
    card.pokeRepeated(0x700, 100, 4);
    card.play(0, {.start = 0x700,
                  .end = 0x702,
                  .position = 0x700,
                  .frequency = 0,
                  .control = 0x03,
                  .volume = volume});
    card.set8(0, 0x06, rate);
    card.set8(0, 0x07, low);
    card.set8(0, 0x08, high);
    card.set8(0, 0x0D, rampControl);
    const auto left = channel(card.renderTo(frameTimeNs(frames, 30870)), 0);
    return {left, card.get8(0, 0x8D), card.get16(0, 0x89)};
}

TEST(Gf1Ramp, UpRampTakesTheFramesItsRateGives) {
    // 0x4E2 to the bound 0xDF0 in steps of 63 every frame: 2318 / 63 -> 37 steps.
    const RampRun run = runRamp(0x4E20, 0x3F, 0x4E, 0xDF, 0x00, 100);
    const int settled = run.left.back();
    int changing = 0;
    for (std::size_t f = 0; f + 1 < run.left.size(); ++f) {
        changing += run.left[f] != settled;
    }
    EXPECT_EQ(changing, 37);
    EXPECT_EQ(run.control & 0x01, 0x01);  // ended: stopped bit set
    EXPECT_EQ(run.volume, 0xDF00);        // held at the bound
    EXPECT_LT(run.left[0], run.left[36]);
}

TEST(Gf1Ramp, RateClassAppliesTheStepEveryEighthFrame) {
    // Class 1 (bits 7..6 = 01): 8 frames per step; 40 frames give 5 steps of 16.
    const RampRun run = runRamp(0x8000, 0x50, 0x10, 0xF0, 0x00, 40);
    EXPECT_EQ(run.volume, 0x8500);
    EXPECT_EQ(run.control & 0x01, 0x00);
}

struct ZeroRampCase {
    const char* name;
    std::uint16_t volume;
    std::uint8_t rampControl;
    std::uint16_t heldAt;
};

class Gf1ZeroRamp : public testing::TestWithParam<ZeroRampCase> {};

TEST_P(Gf1ZeroRamp, RampAlreadyAtOrPastItsTargetEndsAtOnce) {
    const ZeroRampCase c = GetParam();
    const RampRun run = runRamp(c.volume, 0x01, 0x40, 0xC0, c.rampControl, 1);
    EXPECT_EQ(run.control & 0x01, 0x01);
    EXPECT_EQ(run.volume, c.heldAt);
}

INSTANTIATE_TEST_SUITE_P(Bounds, Gf1ZeroRamp,
                         testing::Values(ZeroRampCase{"UpAtTheEnd", 0xC000, 0x00, 0xC000},
                                         ZeroRampCase{"UpPastTheEnd", 0xD000, 0x00, 0xC000},
                                         ZeroRampCase{"DownAtTheStart", 0x4000, 0x40, 0x4000}),
                         [](const testing::TestParamInfo<ZeroRampCase>& info) {
                             return info.param.name;
                         });

// --- Volume and pan ----------------------------------------------------------------------------

// Left and right output of a constant full-scale sample at `volume` and `pan`.
std::pair<int, int> levels(std::uint16_t volume, std::uint8_t pan, int sample = 127) {
    machine::Machine m({});
    Card card(m);
    card.start(14);
    card.pokeRepeated(0x800, sample, 4);
    card.play(0, {.start = 0x800,
                  .end = 0x802,
                  .position = 0x800,
                  .frequency = 0,
                  .control = 0x03,
                  .volume = volume,
                  .pan = pan});
    const auto out = card.renderTo(frameTimeNs(4, 44100));
    return {out[6], out[7]};
}

TEST(Gf1Volume, OneExponentStepIsSixDecibels) {
    for (const std::uint16_t volume : {0xB000, 0xC800, 0xEF00}) {
        const auto lower = levels(volume, 0).first;
        const auto upper = levels(static_cast<std::uint16_t>(volume + 0x1000), 0).first;
        EXPECT_NEAR(gf1test::decibels(upper, lower), 6.02, 0.02) << std::hex << volume;
    }
}

TEST(Gf1Volume, FullVolumeIsFullScaleAndFourTopVolumeVoicesStayUnder) {
    EXPECT_GE(levels(0xFFF0, 0).first, 32000);  // one full-scale voice at 0xFFF
    EXPECT_LE(levels(0xFFF0, 0, -128).first, -32000);
    const int top = levels(0xDF80, 0).first;  // the player's loudest volume
    EXPECT_LT(4 * top, 32767);
    EXPECT_GT(4 * top, 31000);
}

TEST(Gf1Pan, EndsAreOneSidedAndTheMiddleIsBalanced) {
    const auto [left0, right0] = levels(0xFFF0, 0);
    EXPECT_GT(left0, 32000);
    EXPECT_EQ(right0, 0);
    const auto [left15, right15] = levels(0xFFF0, 15);
    EXPECT_EQ(left15, 0);
    EXPECT_GT(right15, 32000);
    // 16 positions put the exact centre between 7 and 8: each is within 0.7 dB of balanced,
    // 2 to 3.5 dB down on each side (constant power), and the two mirror each other.
    const auto [left7, right7] = levels(0xFFF0, 7);
    const auto [left8, right8] = levels(0xFFF0, 8);
    EXPECT_NEAR(gf1test::decibels(left7, right7), 0, 0.7);
    EXPECT_NEAR(gf1test::decibels(left7, left0), -2.75, 0.75);
    EXPECT_EQ(left7, right8);
    EXPECT_EQ(right7, left8);
}

// --- Output enables, mixing ------------------------------------------------------------------

struct EnableCase {
    const char* name;
    std::uint8_t reset;  // 4Ch
    std::uint8_t mix;    // 2X0
    bool heard;
    bool voicesRun;
};

class Gf1Enables : public testing::TestWithParam<EnableCase> {};

TEST_P(Gf1Enables, OutputNeedsRunDacAndLineOut) {
    const EnableCase c = GetParam();
    machine::Machine m({});
    Card card(m);
    card.start(14, c.reset, c.mix);
    pokeSquareWave(card);
    card.play(0, {.start = 0x100,
                  .end = 0x120,
                  .position = 0x100,
                  .frequency = 512,
                  .control = 0x08,
                  .pan = 7});
    const auto out = card.renderTo(frameTimeNs(1000, 44100));
    const bool heard = std::any_of(out.begin(), out.end(), [](int v) { return v != 0; });
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(card.positionOf(0) != 0x100, c.voicesRun);
}

INSTANTIATE_TEST_SUITE_P(
    ResetAndMix, Gf1Enables,
    testing::Values(EnableCase{"RunDacLineOut", 0x07, 0x08, true, true},
                    EnableCase{"NoVoiceIrqsStillSounds", 0x03, 0x08, true, true},
                    EnableCase{"DacOff", 0x01, 0x08, false, false},
                    EnableCase{"LineOutOff", 0x07, 0x0B, false, true}),
    [](const testing::TestParamInfo<EnableCase>& info) { return info.param.name; });

TEST(Gf1Mix, LoudVoicesSaturateInsteadOfWrapping) {
    for (const int sample : {127, -128}) {
        machine::Machine m({});
        Card card(m);
        card.start(20);
        card.pokeRepeated(0x900, sample, 4);
        for (unsigned v = 0; v < 20; ++v) {
            card.play(v, {.start = 0x900,
                          .end = 0x902,
                          .position = 0x900,
                          .frequency = 0,
                          .control = 0x03,
                          .pan = 0});
        }
        const auto left = channel(card.renderTo(frameTimeNs(8, 30870)), 0);
        for (const int v : left) {
            EXPECT_EQ(v, sample > 0 ? 32767 : -32768);
        }
    }
}

}  // namespace
