// The sound worker: the card's output resampled channel by channel on two threads and interleaved
// again gives the stream one stereo resampler gives (what Machine::takeAudio hands out), block
// for block, through rate changes, gaps and the drain at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "host/audio_worker.hpp"
#include "machine/gf1_host_audio.hpp"

namespace {

using machine::Gf1OutputRate;
using machine::Gf1OutputRun;
using CardAudio = machine::Machine::CardAudio;

constexpr std::uint32_t kSlotsPerSecond = 617'400;

// A stretch of the card's output: `retraces` retraces of 735 host frames, each with the card
// frames that time holds at `voices` voices (0: none at all, a gap in the output).
struct Stretch {
    unsigned retraces;
    unsigned voices;
};

// Card output that differs between the channels and from frame to frame, so that a swapped,
// shifted or dropped channel shows.
std::vector<CardAudio> cardOutput(Gf1OutputRate rate, std::initializer_list<Stretch> stretches) {
    std::vector<CardAudio> output;
    std::uint64_t frame = 0;
    for (const Stretch& stretch : stretches) {
        for (unsigned r = 0; r < stretch.retraces; ++r) {
            CardAudio audio;
            audio.hostFrames = 735;
            if (stretch.voices != 0) {
                Gf1OutputRun run;
                if (rate == Gf1OutputRate::fixed) {
                    run.unitsPerSecond = 44'100;
                    run.unitsPerFrame = 1;
                } else {
                    run.unitsPerSecond = kSlotsPerSecond;
                    run.unitsPerFrame = stretch.voices;
                }
                const std::size_t frames =
                    735ull * run.unitsPerSecond / run.unitsPerFrame / 44'100 + (r % 3);
                for (std::size_t i = 0; i < frames; ++i, ++frame) {
                    const double t = static_cast<double>(frame);
                    run.samples.push_back(static_cast<std::int16_t>(9000 * std::sin(t * 0.031)));
                    run.samples.push_back(
                        static_cast<std::int16_t>(7000 * std::sin(t * 0.0077) + (frame % 17)));
                }
                audio.runs.push_back(std::move(run));
            }
            output.push_back(std::move(audio));
        }
    }
    return output;
}

// The stream as the emulation thread makes it: one stereo resampler, a take per retrace, the
// drain at the end. One block per call.
std::vector<std::vector<std::int16_t>> oneThread(std::optional<Gf1OutputRate> rate,
                                                 const std::vector<CardAudio>& output) {
    std::vector<std::vector<std::int16_t>> blocks;
    std::optional<machine::Gf1HostAudio> resampler;
    if (rate) {
        resampler.emplace(*rate);
    }
    for (const CardAudio& audio : output) {
        std::vector<std::int16_t>& block = blocks.emplace_back();
        if (!resampler) {
            block.assign(2 * audio.hostFrames, 0);
            continue;
        }
        for (const Gf1OutputRun& run : audio.runs) {
            resampler->feed(run);
        }
        resampler->take(block, audio.hostFrames);
    }
    if (resampler) {
        resampler->drain(blocks.emplace_back());
    }
    return blocks;
}

std::vector<std::vector<std::int16_t>> worker(std::optional<Gf1OutputRate> rate,
                                              const std::vector<CardAudio>& output) {
    std::vector<std::vector<std::int16_t>> blocks;
    host::AudioWorker audioWorker(rate, [&](std::span<const std::int16_t> block) {
        blocks.emplace_back(block.begin(), block.end());
    });
    for (const CardAudio& audio : output) {
        audioWorker.push(audio);
    }
    audioWorker.finish();
    return blocks;
}

TEST(AudioWorker, GivesTheStreamOfOneStereoResampler) {
    struct Case {
        const char* name;
        std::optional<Gf1OutputRate> rate;
        std::initializer_list<Stretch> stretches;
        bool drains;  // the resampler still holds frames at the end
    };
    const Case cases[] = {
        // At the host rate, then resampled from two rates in turn (the second stream starting
        // while the first still holds frames), a short gap, and the host rate again, over
        // several of the worker's blocks, the last a part one.
        {"card rate",
         Gf1OutputRate::card,
         {{10, 14}, {140, 20}, {1, 0}, {130, 32}, {25, 14}, {7, 26}},
         true},
        // A gap longer than the latency: silence in its place, and as much dropped after it.
        {"card rate, ending in a long gap",
         Gf1OutputRate::card,
         {{50, 20}, {3, 0}, {2, 20}},
         false},
        {"fixed rate", Gf1OutputRate::fixed, {{170, 20}, {3, 0}, {100, 20}}, false},
        {"no card", std::nullopt, {{300, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CardAudio> output =
            cardOutput(c.rate.value_or(Gf1OutputRate::card), c.stretches);
        const auto expected = oneThread(c.rate, output);
        const auto blocks = worker(c.rate, output);
        ASSERT_EQ(blocks.size(), expected.size());
        bool sounded = false;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            ASSERT_EQ(blocks[i], expected[i]) << "block " << i;
            for (const std::int16_t sample : blocks[i]) {
                sounded = sounded || sample != 0;
            }
        }
        EXPECT_EQ(sounded, c.rate.has_value());
        if (c.rate == Gf1OutputRate::card) {
            EXPECT_EQ(!expected.back().empty(), c.drains);  // the block the drain made
        }
    }
}

}  // namespace
