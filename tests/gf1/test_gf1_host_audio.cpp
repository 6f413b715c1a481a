// The card's output as a front end takes it: 44,100 Hz stereo frames up to the current time,
// resampled from the card's own rate (or stepped at 44,100 Hz in fixed mode).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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
                             // Fixed: stepped at 44,100 Hz whatever the voice count.
                             RateCase{"Fixed20Voices", machine::Gf1OutputRate::fixed, 20, 371.448}),
                         [](const testing::TestParamInfo<RateCase>& info) {
                             return info.param.name;
                         });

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
    const auto render = [] {
        machine::Machine m(cardConfig(machine::Gf1OutputRate::card));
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

}  // namespace
