// The GF1 voice engine and the output clock that drives it.
//
// Per output frame the chip services voices 0..n-1 in turn; for each it outputs the sample at the
// current position times its volume and pan, then moves the position by FC / 1024 samples and
// checks the loop boundaries, and then steps the volume ramp. Voices do not affect each other
// inside a frame, so frames are rendered voice by voice over a block; the result is the same as
// the chip's frame-by-frame order because register writes only land between blocks.
#include "machine/gf1_synth.hpp"

#include <algorithm>
#include <array>

namespace machine {

namespace gf1_synth {
namespace {

constexpr std::uint32_t kPositionMask = 0x1FFF'FFFF;  // 20 address bits . 9 fraction bits
constexpr std::uint32_t kAddressMask = gf1::kAddressMask;
constexpr std::size_t kBlockFrames = 256;

// Voice control (00h) and volume control (0Dh) bits.
using gf1::voice_bit::kBidirectional;
using gf1::voice_bit::kData16;
using gf1::voice_bit::kDecreasing;
using gf1::voice_bit::kIrqEnable;
using gf1::voice_bit::kLoop;
using gf1::voice_bit::kRollover;
using gf1::voice_bit::kStop;
using gf1::voice_bit::kStopped;

// Output scale: one full-scale 8-bit voice at volume 0xFFF, panned to one side, is 16-bit full
// scale on that side (sample value << 8 times a gain of 511/512), so four voices at 0xDF80,
// gain 504/2048 each, sum to 0.98 of full scale: the headroom the player's volume table leaves.
// More than that saturates at the 16-bit limits instead of wrapping.
//
// Gains are in units of 2^-24 and samples in 16-bit units with 9 fraction bits from the
// interpolation. Each voice's product is kept with 8 bits below the 16-bit output step until the
// sum is rounded, so 32 loud voices still sum inside 32 bits (32 * 2^23 = 2^28).
constexpr unsigned kProductShift = 24 + 9 - 8;
constexpr unsigned kGuardBits = 8;

int byteSample(std::span<const std::uint8_t> dram, std::uint32_t address) {
    return static_cast<std::int8_t>(dram[address & kAddressMask]) * 256;
}

// 16-bit voices hold a translated address: the word at (t & C0000h) | (t & 1FFFFh) << 1, so a
// 16-bit voice never leaves its 256 KB bank.
int wordSample(std::span<const std::uint8_t> dram, std::uint32_t translated) {
    const std::uint32_t address = ((translated & 0xC0000) | ((translated & 0x1FFFF) << 1));
    const int lo = dram[address & kAddressMask];
    const int hi = dram[(address + 1) & kAddressMask];
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
}

// The sample at the position, interpolated linearly between the sample there and the next one
// (always, with the 9-bit fraction, as measured-card models do). The next sample is simply the
// following byte: no loop awareness, which is why every sample in DRAM carries one extra byte.
[[gnu::always_inline]] inline int voiceSample(const Gf1Voice& voice,
                                              std::span<const std::uint8_t> dram) {
    const std::uint32_t address = voice.position >> 9;
    const int fraction = static_cast<int>(voice.position & 0x1FF);
    int s0 = 0;
    int s1 = 0;
    if (voice.control & kData16) {
        s0 = wordSample(dram, address);
        s1 = wordSample(dram, (address & 0xC0000) | ((address + 1) & 0x1FFFF));
    } else {
        s0 = byteSample(dram, address);
        s1 = byteSample(dram, address + 1);
    }
    return s0 * 512 + (s1 - s0) * fraction;
}

// Moves the position by one frame's step and handles the loop boundaries. The end address is
// exclusive: reaching or passing it loops (carrying the overshoot, so the loop has no seam) or
// stops the voice there. Going backwards the position is unsigned and may wrap below 0.
// `step` is the distance of one frame in position units: FC bits 15..1 (6.9 fixed point) at the
// chip's own rate.
[[gnu::always_inline]] inline void stepWave(Gf1Voice& voice, std::uint32_t step) {
    if (voice.control & kStop) {
        voice.control |= kStopped;
    }
    if (voice.control & kStopped) {
        return;
    }
    std::uint32_t position = 0;
    std::uint32_t overshoot = 0;
    const bool backwards = voice.control & kDecreasing;
    if (!backwards) {
        position = (voice.position + step) & kPositionMask;
        if (position < voice.end) {
            voice.position = position;
            return;
        }
        overshoot = position - voice.end;
    } else {
        position = (voice.position - step) & kPositionMask;
        if (position > voice.loopStart) {
            voice.position = position;
            return;
        }
        overshoot = voice.loopStart - position;
    }
    if (voice.control & kIrqEnable) {
        voice.waveIrqPending = true;
    }
    if (voice.control & kLoop) {
        if (voice.control & kBidirectional) {
            voice.control ^= kDecreasing;
            position = backwards ? voice.loopStart + overshoot : voice.end - overshoot;
        } else {
            position = backwards ? voice.end - overshoot : voice.loopStart + overshoot;
        }
    } else if (voice.rampControl & kRollover) {
        // Rollover: the end only raises the interrupt; the voice plays on.
    } else {
        voice.control |= kStopped;
        position = backwards ? voice.loopStart : voice.end;
    }
    voice.position = position & kPositionMask;
}

// One frame of the volume ramp. The step (06h bits 5..0, in 12-bit volume units) is applied once
// every 1, 8, 64 or 512 frames (06h bits 7..6). The target is the end bound going up and the
// start bound going down (bounds are the top 8 bits of the 12-bit volume). Reaching or passing
// it, or starting at or past it, ends the ramp at the bound with the stopped bit set (or loops).
// Returns true when the volume changed.
bool stepRamp(Gf1Voice& voice) {
    if (voice.rampControl & kStop) {
        voice.rampControl |= kStopped;
    }
    if (voice.rampControl & kStopped) {
        return false;
    }
    const int low = voice.rampStart << 4;
    const int high = voice.rampEnd << 4;
    const bool down = voice.rampControl & kDecreasing;
    int volume = voice.volume >> 4;
    const auto reached = [&] { return down ? volume <= low : volume >= high; };
    if (!reached()) {
        const unsigned period = 1u << (3 * (voice.rampRate >> 6));
        if (++voice.rampFrames < period) {
            return false;
        }
        voice.rampFrames = 0;
        const int step = voice.rampRate & 0x3F;
        volume += down ? -step : step;
        if (!reached()) {
            voice.volume = static_cast<std::uint16_t>(volume << 4);
            return true;
        }
    }
    if (voice.rampControl & kIrqEnable) {
        voice.rampIrqPending = true;
    }
    if (voice.rampControl & kLoop) {
        const int overshoot = down ? low - volume : volume - high;
        if (voice.rampControl & kBidirectional) {
            voice.rampControl ^= kDecreasing;
            volume = down ? low + overshoot : high - overshoot;
        } else {
            volume = down ? high - overshoot : low + overshoot;
        }
    } else {
        volume = down ? low : high;
        voice.rampControl |= kStopped;
    }
    voice.volume = static_cast<std::uint16_t>(std::clamp(volume, 0, 4095) << 4);
    return true;
}

struct SideGains {
    std::int64_t left;
    std::int64_t right;
};

// Volume is 12-bit logarithmic: 256 steps per doubling of amplitude, so one exponent step is
// exactly 6.02 dB. The chip's own conversion is taken as piecewise linear, (256 + mantissa) <<
// exponent: that is the InterWave guide's formula, the one an emulator that measured real cards
// calls the hardware's routine; it is exact in integers and needs no table. (The alternative, a
// pure exponential table, differs by at most 0.5 dB mid-octave.)
//
// Pan subtracts an attenuation from the 12-bit volume before the conversion, one table for both
// sides: left uses entry p, right entry 15 - p, with entries round(-128 * log2((15 - p) / 15)),
// so the two gains squared are (15 - p) / 15 and p / 15: constant power, 0 full left, 15 full
// right, the exact centre between 7 and 8 (7 is 2.7 dB down on the left, 3.3 dB on the right).
// The table is the InterWave guide's, reported to match a real GF1's pan closely.
SideGains voiceGains(const Gf1Voice& voice) {
    const int volume = voice.volume >> 4;
    const int left = std::max(0, volume - kPanAttenuation[voice.pan & 15]);
    const int right = std::max(0, volume - kPanAttenuation[15 - (voice.pan & 15)]);
    return {volumeGain(static_cast<unsigned>(left)), volumeGain(static_cast<unsigned>(right))};
}

// Works on a copy of the voice so the compiler can keep it in registers (the accumulators could
// otherwise alias its fields).
void renderVoiceCopy(Gf1Voice& voice, std::span<const std::uint8_t> dram, std::int32_t* left,
                     std::int32_t* right, std::size_t frames) {
    SideGains gains = voiceGains(voice);
    const auto mix = [&](std::size_t f) {
        if (gains.left != 0 || gains.right != 0) {
            const std::int64_t sample = voiceSample(voice, dram);
            left[f] += static_cast<std::int32_t>((sample * gains.left) >> kProductShift);
            right[f] += static_cast<std::int32_t>((sample * gains.right) >> kProductShift);
        }
    };
    // A stop request is honoured on the first frame; after that a voice whose wave and ramp
    // are both stopped holds still, so the whole block is one value (often silence).
    if (voice.control & kStop) {
        voice.control |= kStopped;
    }
    if (voice.rampControl & kStop) {
        voice.rampControl |= kStopped;
    }
    const bool rampStopped = voice.rampControl & kStopped;
    if ((voice.control & kStopped) && rampStopped) {
        if (gains.left != 0 || gains.right != 0) {
            const std::int64_t sample = voiceSample(voice, dram);
            const auto l = static_cast<std::int32_t>((sample * gains.left) >> kProductShift);
            const auto r = static_cast<std::int32_t>((sample * gains.right) >> kProductShift);
            for (std::size_t f = 0; f < frames; ++f) {
                left[f] += l;
                right[f] += r;
            }
        }
        return;
    }
    if (rampStopped) {
        std::size_t f = 0;
        while (f < frames) {
            if ((voice.control & (kStopped | kData16 | kDecreasing)) == 0) {
                // The common case, an 8-bit voice playing forwards at a constant volume: the
                // same steps as mix() and stepWave(), with the boundary work left to
                // stepWave() on the frame that reaches the end.
                const std::uint8_t* data = dram.data();
                const std::uint32_t step = voice.frequency >> 1;
                const std::uint32_t end = voice.end;
                std::uint32_t position = voice.position;
                bool reachedEnd = false;
                for (; f < frames; ++f) {
                    const std::uint32_t address = position >> 9;
                    const int s0 = static_cast<std::int8_t>(data[address & kAddressMask]);
                    const int s1 = static_cast<std::int8_t>(data[(address + 1) & kAddressMask]);
                    const std::int64_t sample =
                        (s0 * 512 + (s1 - s0) * static_cast<int>(position & 0x1FF)) * 256;
                    left[f] += static_cast<std::int32_t>((sample * gains.left) >> kProductShift);
                    right[f] += static_cast<std::int32_t>((sample * gains.right) >> kProductShift);
                    const std::uint32_t next = (position + step) & kPositionMask;
                    if (next >= end) {
                        voice.position = position;
                        stepWave(voice, voice.frequency >> 1);
                        ++f;
                        reachedEnd = true;
                        break;
                    }
                    position = next;
                }
                if (!reachedEnd) {
                    voice.position = position;
                }
                continue;
            }
            mix(f);
            stepWave(voice, voice.frequency >> 1);
            ++f;
        }
        return;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        mix(f);
        stepWave(voice, voice.frequency >> 1);
        if (stepRamp(voice)) {
            gains = voiceGains(voice);
        }
    }
}

// The same voice stepped at a rate other than the chip's (see RenderContext): each frame moves
// the position by FC / 1024 * numerator / denominator samples, exactly (the remainder is carried
// in the voice), and the ramp steps on the frames where one of the chip's frames ends, which
// `phase` (the chip clock's phase at the block's start) tells.
void renderVoiceAtOtherRate(Gf1Voice& voice, std::span<const std::uint8_t> dram, std::int32_t* left,
                            std::int32_t* right, std::size_t frames, unsigned numerator,
                            unsigned denominator, std::uint32_t phase) {
    if (voice.control & kStop) {
        voice.control |= kStopped;
    }
    if (voice.rampControl & kStop) {
        voice.rampControl |= kStopped;
    }
    if ((voice.control & kStopped) && (voice.rampControl & kStopped)) {
        renderVoiceCopy(voice, dram, left, right, frames);  // holds still: one value
        return;
    }
    SideGains gains = voiceGains(voice);
    const std::uint32_t scaled = (voice.frequency >> 1) * numerator;
    const std::uint32_t wholeStep = scaled / denominator;
    const std::uint32_t partStep = scaled % denominator;
    std::uint32_t remainder = voice.stepRemainder;
    for (std::size_t f = 0; f < frames; ++f) {
        if (gains.left != 0 || gains.right != 0) {
            const std::int64_t sample = voiceSample(voice, dram);
            left[f] += static_cast<std::int32_t>((sample * gains.left) >> kProductShift);
            right[f] += static_cast<std::int32_t>((sample * gains.right) >> kProductShift);
        }
        remainder += partStep;
        std::uint32_t step = wholeStep;
        if (remainder >= denominator) {
            remainder -= denominator;
            ++step;
        }
        stepWave(voice, step);
        phase += numerator;
        if (phase >= denominator) {
            phase -= denominator;
            if (stepRamp(voice)) {
                gains = voiceGains(voice);
            }
        }
    }
    voice.stepRemainder = static_cast<std::uint8_t>(remainder);
}

void renderVoice(Gf1Voice& voice, const RenderContext& context, std::uint32_t phase,
                 std::int32_t* left, std::int32_t* right, std::size_t frames) {
    Gf1Voice copy = voice;
    if (context.chipFramesNumerator == context.chipFramesDenominator) {
        renderVoiceCopy(copy, context.dram, left, right, frames);
    } else {
        renderVoiceAtOtherRate(copy, context.dram, left, right, frames, context.chipFramesNumerator,
                               context.chipFramesDenominator, phase);
    }
    voice = copy;
}

// The chip clock's phase after `frames` output frames from `phase`.
std::uint32_t advancePhase(std::uint32_t phase, const RenderContext& context, std::size_t frames) {
    const std::uint64_t units =
        phase + static_cast<std::uint64_t>(context.chipFramesNumerator) * frames;
    return static_cast<std::uint32_t>(units % context.chipFramesDenominator);
}

std::int16_t saturate(std::int32_t sum) {
    const std::int32_t value = (sum + (1 << (kGuardBits - 1))) >> kGuardBits;
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, -32768, 32767));
}

}  // namespace

void renderFrames(Gf1State& state, const RenderContext& context, std::int16_t* out,
                  std::size_t frames) {
    if (!context.running) {
        // Without the run and DAC bits the chip leaves its voices as they are and the DAC is
        // silent.
        std::fill(out, out + 2 * frames, std::int16_t{0});
        return;
    }
    std::array<std::int32_t, kBlockFrames> left{};
    std::array<std::int32_t, kBlockFrames> right{};
    while (frames > 0) {
        const std::size_t block = std::min(frames, kBlockFrames);
        left.fill(0);
        right.fill(0);
        for (unsigned v = 0; v < context.activeVoices; ++v) {
            renderVoice(state.voices[v], context, state.chipClockPhase, left.data(), right.data(),
                        block);
        }
        state.chipClockPhase = advancePhase(state.chipClockPhase, context, block);
        for (std::size_t f = 0; f < block; ++f) {
            // The line-out switch (mix control bit 1) mutes the output; the voices run on.
            out[2 * f] = context.lineOut ? saturate(left[f]) : std::int16_t{0};
            out[2 * f + 1] = context.lineOut ? saturate(right[f]) : std::int16_t{0};
        }
        out += 2 * block;
        frames -= block;
    }
}

}  // namespace gf1_synth

namespace {
// Card output nobody takes is kept for about a minute at most (2^21 frames); older frames are
// dropped (a front end takes the output at every retrace).
constexpr std::size_t kMaxBufferedFrames = std::size_t{1} << 21;
}  // namespace

void Gf1::catchUp() {
    const std::uint64_t nowUnits =
        scaleFloor(clock_.nowNs, outputClock_.unitsPerSecond, kNsPerSecond);
    const std::uint64_t due = (nowUnits - outputClock_.epochUnits) / outputClock_.unitsPerFrame;
    // In pieces, so a long stretch nobody takes never holds more than the buffer limit.
    constexpr std::uint64_t kPieceFrames = 65'536;
    while (due > outputClock_.framesInEpoch) {
        renderFrames(std::min(due - outputClock_.framesInEpoch, kPieceFrames));
    }
}

void Gf1::renderFrames(std::uint64_t frames) {
    if (output_.empty() || output_.back().unitsPerFrame != outputClock_.unitsPerFrame) {
        output_.push_back({outputClock_.unitsPerSecond, outputClock_.unitsPerFrame, {}});
    }
    std::vector<std::int16_t>& samples = output_.back().samples;
    const std::size_t at = samples.size();
    samples.resize(at + 2 * static_cast<std::size_t>(frames));
    const gf1_synth::RenderContext context{
        .activeVoices = activeVoices(),
        .running = (state_.reset & 0x03) == 0x03,
        .lineOut = (state_.mixControl & 0x02) == 0,
        .dram = dram_,
        .chipFramesNumerator = config_.outputRate == Gf1OutputRate::fixed ? 14u : 1u,
        .chipFramesDenominator = config_.outputRate == Gf1OutputRate::fixed ? activeVoices() : 1u,
    };
    gf1_synth::renderFrames(state_, context, samples.data() + at, static_cast<std::size_t>(frames));
    outputClock_.framesInEpoch += frames;

    std::size_t buffered = 0;
    for (const Gf1OutputRun& run : output_) {
        buffered += run.samples.size() / 2;
    }
    while (buffered > kMaxBufferedFrames && output_.size() > 1) {
        buffered -= output_.front().samples.size() / 2;
        output_.erase(output_.begin());
    }
    if (buffered > kMaxBufferedFrames) {
        std::vector<std::int16_t>& only = output_.front().samples;
        only.erase(only.begin(), only.begin() + 2 * static_cast<std::ptrdiff_t>(only.size() / 4));
    }
}

void Gf1::outputClockChanged() {
    if (config_.outputRate == Gf1OutputRate::fixed) {
        // 44,100 frames a second whatever the voice count; the chip's clock, and with it each
        // voice's step, changes to the new count's from here on.
        state_.chipClockPhase = 0;
        for (Gf1Voice& voice : state_.voices) {
            voice.stepRemainder = 0;
        }
        return;
    }
    // The new rate starts where the last whole frame of the old one ended.
    outputClock_.epochUnits += outputClock_.framesInEpoch * outputClock_.unitsPerFrame;
    outputClock_.framesInEpoch = 0;
    outputClock_.unitsPerFrame = activeVoices();
}

std::vector<Gf1OutputRun> Gf1::takeOutput() {
    std::vector<Gf1OutputRun> taken;
    taken.swap(output_);
    return taken;
}

}  // namespace machine
