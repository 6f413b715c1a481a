// The card's output as a front end takes it: 44,100 Hz stereo frames up to the current time,
// resampled from the card's own rate (or stepped at 44,100 Hz in fixed mode).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "gf1_card.hpp"

namespace {

using gf1test::Card;
using gf1test::channel;

constexpr std::uint64_t kRetraceNs = 14'268'155;  // about one VGA frame

machine::MachineConfig cardConfig(machine::Gf1OutputRate rate) {
    machine::MachineConfig config;
    config.gf1 = machine::Gf1Config{};
    config.gf1->outputRate = rate;
    return config;
}

// A looped 32-byte square wave at frequency control 276 on voice 0 of a card running `voices`.
void startTone(Card& card, unsigned voices) {
    card.start(voices);
    card.pokeRepeated(0x100, 64, 16);
    card.pokeRepeated(0x110, -64, 16);
    card.poke(0x120, {64});
    card.play(0, {.start = 0x100,
                  .end = 0x120,
                  .position = 0x100,
                  .frequency = 276,
                  .control = 0x08,
                  .pan = 7});
}

// Takes audio once a retrace up to `untilNs`, as a front end does.
std::vector<std::int16_t> takeEveryRetrace(machine::Machine& m, std::uint64_t untilNs) {
    std::vector<std::int16_t> out;
    for (std::uint64_t t = m.nowNs() + kRetraceNs; t < untilNs; t += kRetraceNs) {
        m.advanceTo(t);
        m.takeAudio(out);
    }
    m.advanceTo(untilNs);
    m.takeAudio(out);
    return out;
}

TEST(Gf1HostAudio, TakesFramesUpToTheCurrentTime) {
    for (const bool withCard : {true, false}) {
        machine::MachineConfig config;
        if (!withCard) {
            config.gf1.reset();
        }
        machine::Machine m(config);
        std::vector<std::int16_t> out;
        m.advanceTo(10'000'000);  // 10 ms: 441 frames
        EXPECT_EQ(m.takeAudio(out), 441u);
        m.advanceTo(123'456'789);  // 5444.44 frames since power-on
        EXPECT_EQ(m.takeAudio(out), 5444u - 441u);
        EXPECT_EQ(out.size(), 2u * 5444u);
    }
}

struct RateCase {
    const char* name;
    machine::Gf1OutputRate rate;
    unsigned voices;
    double expectedHz;
};

class Gf1HostPitch : public testing::TestWithParam<RateCase> {};

TEST_P(Gf1HostPitch, ToneKeepsItsPitchAtTheHostRate) {
    const RateCase c = GetParam();
    machine::Machine m(cardConfig(c.rate));
    Card card(m);
    startTone(card, c.voices);
    const auto out = takeEveryRetrace(m, 1'200'000'000);
    ASSERT_EQ(out.size(), 2u * 52920u);  // 1.2 s at 44,100 Hz
    // Measure a second of it after the resampler's latency.
    const auto left = channel(out, 0);
    const std::vector<int> settled(left.begin() + 4000, left.end());
    const double hz = gf1test::measuredFrequency(settled, 44100);
    EXPECT_NEAR(hz, c.expectedHz, c.expectedHz * 0.002);
}

INSTANTIATE_TEST_SUITE_P(Rates, Gf1HostPitch,
                         testing::Values(
                             // 276 / 1024 * 30,870 / 32: the card's rate for 20 voices, resampled.
                             RateCase{"Card20Voices", machine::Gf1OutputRate::card, 20, 260.026},
                             // 14 voices run at exactly 44,100 Hz.
                             RateCase{"Card14Voices", machine::Gf1OutputRate::card, 14, 371.448},
                             // Fixed: stepped at 44,100 Hz whatever the voice count, at the
                             // card's pitch.
                             RateCase{"Fixed20Voices", machine::Gf1OutputRate::fixed, 20, 260.026},
                             RateCase{"Fixed14Voices", machine::Gf1OutputRate::fixed, 14, 371.448}),
                         [](const testing::TestParamInfo<RateCase>& info) {
                             return info.param.name;
                         });

// A tone at a module period, as a player sets it for a card of `voices`: the frequency control
// for the period's sample rate (3,579,364 / period Hz) at 617,400 / voices frames a second.
struct PeriodCase {
    unsigned period;
    unsigned voices;
};

class Gf1FixedRatePitch : public testing::TestWithParam<PeriodCase> {};

TEST_P(Gf1FixedRatePitch, SoundsAtTheCardsPitch) {
    const PeriodCase c = GetParam();
    const double sampleRate = 3579364.0 / c.period;
    const auto frequency =
        static_cast<std::uint16_t>(std::lround(sampleRate * 1024 * c.voices / 617400));
    const auto pitch = [&](machine::Gf1OutputRate rate) {
        machine::Machine m(cardConfig(rate));
        Card card(m);
        startTone(card, c.voices);
        card.set16(0, 0x01, frequency);
        const auto left = channel(takeEveryRetrace(m, 1'200'000'000), 0);
        return gf1test::measuredFrequency(std::vector<int>(left.begin() + 4000, left.end()), 44100);
    };
    const double card = pitch(machine::Gf1OutputRate::card);
    const double fixed = pitch(machine::Gf1OutputRate::fixed);
    // The card steps FC bits 15..1 in 512ths of a sample per frame; 32 bytes a period.
    const double expected = (frequency >> 1) / 512.0 * (617400.0 / c.voices) / 32;
    EXPECT_NEAR(card, expected, expected * 0.002);
    EXPECT_NEAR(fixed, card, card * 0.001);
}

INSTANTIATE_TEST_SUITE_P(PeriodsAndVoiceCounts, Gf1FixedRatePitch, testing::ValuesIn([] {
                             std::vector<PeriodCase> cases;
                             for (const unsigned voices : {14u, 17u, 20u, 26u, 32u}) {
                                 for (const unsigned period : {113u, 214u, 428u, 856u}) {
                                     cases.push_back({period, voices});
                                 }
                             }
                             return cases;
                         }()),
                         [](const testing::TestParamInfo<PeriodCase>& info) {
                             return "Period" + std::to_string(info.param.period) + "At" +
                                    std::to_string(info.param.voices) + "Voices";
                         });

// The volume register read back while a ramp runs, at each of `timesNs`.
std::vector<std::uint16_t> rampVolumes(machine::Gf1OutputRate rate, unsigned voices,
                                       std::uint8_t rampRate,
                                       std::initializer_list<std::uint64_t> timesNs) {
    machine::Machine m(cardConfig(rate));
    Card card(m);
    startTone(card, voices);
    card.set16(0, 0x09, 0x4000);
    card.set8(0, 0x06, rampRate);
    card.set8(0, 0x07, 0x40);
    card.set8(0, 0x08, 0xE0);
    card.set8(0, 0x0D, 0x00);  // up, once
    std::vector<std::uint16_t> volumes;
    for (const std::uint64_t ns : timesNs) {
        m.advanceTo(ns);
        volumes.push_back(card.get16(0, 0x89));
    }
    return volumes;
}

TEST(Gf1FixedRate, RampsTakeTheCardsTime) {
    // From 0x400 to 0xE00 in steps of 16: 160 steps, every frame (class 0) or every eighth
    // (class 1). At 20 voices that is 5.2 ms or 41.5 ms; 30 voices, 7.8 ms or 62.2 ms.
    struct Case {
        unsigned voices;
        std::uint8_t rampRate;
        std::initializer_list<std::uint64_t> timesNs;
    };
    for (const Case& c : {Case{20, 0x10, {1'000'000, 2'500'000, 4'000'000, 6'000'000}},
                          Case{20, 0x50, {10'000'000, 25'000'000, 40'000'000, 45'000'000}},
                          Case{30, 0x10, {2'000'000, 4'000'000, 7'000'000, 9'000'000}},
                          Case{30, 0x50, {15'000'000, 35'000'000, 60'000'000, 65'000'000}}}) {
        SCOPED_TRACE(testing::Message() << c.voices << " voices, rate " << int{c.rampRate});
        const auto card =
            rampVolumes(machine::Gf1OutputRate::card, c.voices, c.rampRate, c.timesNs);
        const auto fixed =
            rampVolumes(machine::Gf1OutputRate::fixed, c.voices, c.rampRate, c.timesNs);
        ASSERT_EQ(card.size(), fixed.size());
        for (std::size_t i = 0; i < card.size(); ++i) {
            // Within one step of each other (16 volume units, 0x100 in the register).
            EXPECT_NEAR(fixed[i], card[i], 0x100) << "at " << i;
        }
        EXPECT_EQ(card.back(), 0xE000);  // both have ended by the last time
        EXPECT_EQ(fixed.back(), 0xE000);
    }
}

TEST(Gf1HostAudio, StreamRunsTheReportedLatencyBehindTheCard) {
    machine::Machine m(cardConfig(machine::Gf1OutputRate::card));
    Card card(m);
    card.start(20);
    m.advanceTo(100'000'000);  // the tone starts at 100 ms: frame 4410 at 44,100 Hz
    startTone(card, 20);
    const auto out = takeEveryRetrace(m, 400'000'000);
    const auto left = channel(out, 0);
    const auto loud =
        std::find_if(left.begin(), left.end(), [](int v) { return std::abs(v) > 4000; });
    ASSERT_NE(loud, left.end());
    const auto first = static_cast<long>(loud - left.begin());
    EXPECT_NEAR(first, 4410 + static_cast<long>(m.audioLatencyFrames()), 20);

    // What is still inside the resampler comes out at the end.
    std::vector<std::int16_t> tail;
    EXPECT_NEAR(static_cast<double>(m.drainAudio(tail)), m.audioLatencyFrames(), 1);
}

TEST(Gf1HostAudio, OutputNobodyTakesStaysBoundedAndTheCountStaysExact) {
    machine::Machine m(cardConfig(machine::Gf1OutputRate::card));
    Card card(m);
    startTone(card, 14);
    card.renderTo(100'000'000'000);  // 100 s, never taken
    m.advanceTo(200'000'000'000);
    m.gf1()->catchUp();
    std::size_t frames = 0;
    for (const machine::Gf1OutputRun& run : m.gf1()->takeOutput()) {
        frames += run.samples.size() / 2;
    }
    EXPECT_LE(frames, 1u << 21);  // about a minute at most
    std::vector<std::int16_t> out;
    m.advanceTo(200'010'000'000);
    EXPECT_EQ(m.takeAudio(out), 8'820'441u);  // 200.01 s at 44,100 Hz
}

TEST(Gf1HostAudio, SameRunGivesTheSameSamples) {
    for (const auto rate : {machine::Gf1OutputRate::card, machine::Gf1OutputRate::fixed}) {
        const auto render = [rate] {
            machine::Machine m(cardConfig(rate));
            Card card(m);
            startTone(card, 20);
            card.play(1, {.start = 0x100,
                          .end = 0x120,
                          .position = 0x104,
                          .frequency = 1000,
                          .control = 0x08,
                          .volume = 0xC000,
                          .pan = 12});
            return takeEveryRetrace(m, 300'000'000);
        };
        const auto first = render();
        EXPECT_EQ(first, render());
        EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](int v) { return v != 0; }));
    }
}

}  // namespace

namespace {

// With the voice engine off the card still takes and answers every register and DRAM byte, but
// its voices stand still and the machine hands out silence of the right length. With it on, the
// same tone moves the voice and sounds.
TEST(Gf1RenderAudio, OffKeepsTheRegistersAndSkipsTheSound) {
    for (const bool render : {true, false}) {
        SCOPED_TRACE(render ? "rendering" : "not rendering");
        machine::MachineConfig config = cardConfig(machine::Gf1OutputRate::card);
        config.gf1->renderAudio = render;
        machine::Machine m(config);
        Card card(m);
        startTone(card, 14);
        EXPECT_EQ(card.get16(0, 0x81), 276);
        EXPECT_EQ(m.gf1()->peekDram(0x110), static_cast<std::uint8_t>(-64));
        const std::vector<std::int16_t> out = takeEveryRetrace(m, 500'000'000);
        EXPECT_EQ(out.size(), 2u * 22050);
        const bool sounded = std::any_of(out.begin(), out.end(), [](int s) { return s != 0; });
        EXPECT_EQ(sounded, render);
        EXPECT_EQ(card.positionOf(0) != 0x100, render);
        EXPECT_EQ(m.audioLatencyFrames(), render ? 1024u : 0u);
    }
}

}  // namespace
