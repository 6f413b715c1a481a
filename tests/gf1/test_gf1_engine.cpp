// The voice engine's shortcuts against the chip's own order. The engine sums voices that hold
// still once a block, renders the stretches between loop boundaries in vector loops and chooses
// processor-specific loops at run time; none of it may change a sample or a register. Random
// voice set-ups (every control bit, steps from 0 to the largest, positions on and past their
// boundaries, ramps, addresses at the top of the 1 MB) are rendered in uneven pieces every way
// the engine can go, and the output and the voices must come out the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/gf1_synth.hpp"

namespace {

using machine::Gf1State;
using machine::Gf1Voice;
namespace synth = machine::gf1_synth;

class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
    bool chance(std::uint32_t percent) { return below(100) < percent; }

  private:
    std::uint64_t state_;
};

// A 20.9 position around `address`, with a random fraction.
std::uint32_t positionNear(Random& random, std::uint32_t address) {
    return ((address & 0xFFFFF) << 9) | random.below(512);
}

Gf1Voice randomVoice(Random& random) {
    Gf1Voice voice;
    // Mostly running 8-bit voices, as players leave them; every other bit now and then.
    voice.control =
        static_cast<std::uint8_t>(random.below(128) & (random.chance(60) ? 0x38 : 0x7F));
    const std::uint32_t steps[] = {0, 1, 37, 276, 511, 512, 950, 2000, 2389, 2390, 4000, 0xFFFF};
    voice.frequency = static_cast<std::uint16_t>(random.chance(70) ? steps[random.below(12)] * 2
                                                                   : random.below(0x10000));
    // Ending at the top of the 1 MB one time in five, so the loops' bounds checks are crossed.
    const std::uint32_t length = 1 + random.below(random.chance(50) ? 40 : 3000);
    const std::uint32_t base =
        random.chance(20) ? 0x100000 - length - random.below(3) : random.below(0xF0000);
    voice.loopStart = positionNear(random, base);
    voice.end = positionNear(random, base + length);
    const std::uint32_t where = random.below(100);
    if (where < 10) {
        voice.position = voice.end;  // exactly on a boundary
    } else if (where < 20) {
        voice.position = voice.loopStart;
    } else if (where < 35) {
        voice.position = positionNear(random, random.below(0x100000));
    } else {
        voice.position = positionNear(random, base + random.below(length + 1));
    }
    voice.volume = static_cast<std::uint16_t>(random.chance(10) ? 0 : random.below(0x10000));
    voice.pan = static_cast<std::uint8_t>(random.below(16));
    voice.rampControl =
        static_cast<std::uint8_t>(random.chance(50) ? 0x01 : random.below(128) & 0x7F);
    voice.rampRate = static_cast<std::uint8_t>(random.below(256));
    voice.rampStart = static_cast<std::uint8_t>(random.below(256));
    voice.rampEnd = static_cast<std::uint8_t>(random.below(256));
    return voice;
}

void expectSameVoices(const Gf1State& a, const Gf1State& b, unsigned voices) {
    for (unsigned v = 0; v < voices; ++v) {
        const Gf1Voice& x = a.voices[v];
        const Gf1Voice& y = b.voices[v];
        SCOPED_TRACE(testing::Message() << "voice " << v);
        EXPECT_EQ(x.control, y.control);
        EXPECT_EQ(x.position, y.position);
        EXPECT_EQ(x.volume, y.volume);
        EXPECT_EQ(x.rampControl, y.rampControl);
        EXPECT_EQ(x.rampFrames, y.rampFrames);
        EXPECT_EQ(x.waveIrqPending, y.waveIrqPending);
        EXPECT_EQ(x.rampIrqPending, y.rampIrqPending);
    }
}

TEST(Gf1Engine, EveryWayThroughTheFramesGivesTheChipsOutput) {
    std::vector<std::uint8_t> dram(std::size_t{1} << 20);
    Random fill(7);
    for (std::uint8_t& byte : dram) {
        byte = static_cast<std::uint8_t>(fill.next());
    }
    const synth::Loops ways[] = {synth::Loops::fastest, synth::Loops::portable};
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Random random(seed);
        Gf1State chip;
        const unsigned voices = 14 + random.below(19);
        for (unsigned v = 0; v < voices; ++v) {
            chip.voices[v] = randomVoice(random);
        }
        // Pieces of uneven length, some longer than the engine's block.
        std::vector<std::size_t> pieces;
        for (int i = 0; i < 6; ++i) {
            pieces.push_back(random.chance(30) ? 1 + random.below(3) : random.below(700));
        }
        const auto render = [&](synth::Loops loops, Gf1State& state) {
            const synth::RenderContext context{.activeVoices = voices,
                                               .running = true,
                                               .lineOut = true,
                                               .dram = dram,
                                               .loops = loops};
            std::vector<std::int16_t> out;
            for (const std::size_t frames : pieces) {
                std::vector<std::int16_t> piece(2 * frames);
                synth::renderFrames(state, context, piece.data(), frames);
                out.insert(out.end(), piece.begin(), piece.end());
            }
            return out;
        };
        Gf1State reference = chip;
        const std::vector<std::int16_t> expected = render(synth::Loops::frameByFrame, reference);
        for (const synth::Loops loops : ways) {
            SCOPED_TRACE(testing::Message() << "loops " << static_cast<int>(loops));
            Gf1State state = chip;
            EXPECT_EQ(render(loops, state), expected);
            expectSameVoices(state, reference, voices);
        }
    }
}

}  // namespace
