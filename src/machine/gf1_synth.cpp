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

// The hot loop has an AVX2 form for x86-64 hosts that have it, chosen at run time; elsewhere,
// and on older processors, the portable loop runs. Both give the same values.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GLIMSA_GF1_AVX2 1
#include <immintrin.h>
#else
#define GLIMSA_GF1_AVX2 0
#endif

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
// 8-bit samples come out in 8-bit units with the 9 fraction bits (|value| <= 2^16), 16-bit ones
// in 16-bit units with the 9 fraction bits.
[[gnu::always_inline]] inline int byteSampleAt(const std::uint8_t* dram, std::uint32_t position) {
    const std::uint32_t address = position >> 9;
    const int s0 = static_cast<std::int8_t>(dram[address & kAddressMask]);
    const int s1 = static_cast<std::int8_t>(dram[(address + 1) & kAddressMask]);
    return s0 * 512 + (s1 - s0) * static_cast<int>(position & 0x1FF);
}

int wordSampleAt(std::span<const std::uint8_t> dram, std::uint32_t position) {
    const std::uint32_t address = position >> 9;
    const int s0 = wordSample(dram, address);
    const int s1 = wordSample(dram, (address & 0xC0000) | ((address + 1) & 0x1FFFF));
    return s0 * 512 + (s1 - s0) * static_cast<int>(position & 0x1FF);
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

// One side's gain, (256 + mantissa) << exponent in units of 2^-24 (0 for silence), kept as the
// factor and the exponent. A voice's product, sample * 2^8 * gain >> kProductShift for 8-bit
// samples and sample * gain >> kProductShift for 16-bit ones, is then the sample times the
// factor shifted right by the rest: the powers of two cancel exactly, and for 8-bit samples the
// product fits in 32 bits (2^16 * 511 < 2^25).
struct SideGain {
    std::int32_t factor = 0;
    unsigned exponent = 0;
};

constexpr unsigned kByteShift = kProductShift - 8;  // 17: 8-bit samples, less the exponent
constexpr unsigned kWordShift = kProductShift;      // 25: 16-bit samples, less the exponent

SideGain sideGain(int volume12) {
    if (volume12 <= 0) {
        return {};
    }
    const auto volume = static_cast<unsigned>(volume12);
    static_assert(volumeGain(0x5A3) == (256u + 0xA3u) << 5);
    return {static_cast<std::int32_t>(256u + (volume & 0xFFu)), volume >> 8};
}

struct Gains {
    SideGain left;
    SideGain right;
    bool silent() const { return left.factor == 0 && right.factor == 0; }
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
Gains voiceGains(const Gf1Voice& voice) {
    const int volume = voice.volume >> 4;
    return {sideGain(volume - kPanAttenuation[voice.pan & 15]),
            sideGain(volume - kPanAttenuation[15 - (voice.pan & 15)])};
}

struct Contribution {
    std::int32_t left;
    std::int32_t right;
};

// What the voice adds to one frame at its current position.
Contribution contribution(const Gf1Voice& voice, std::span<const std::uint8_t> dram,
                          const Gains& gains) {
    if (voice.control & kData16) {
        const std::int64_t sample = wordSampleAt(dram, voice.position);
        return {static_cast<std::int32_t>((sample * gains.left.factor) >>
                                          (kWordShift - gains.left.exponent)),
                static_cast<std::int32_t>((sample * gains.right.factor) >>
                                          (kWordShift - gains.right.exponent))};
    }
    const int sample = byteSampleAt(dram.data(), voice.position);
    return {(sample * gains.left.factor) >> (kByteShift - gains.left.exponent),
            (sample * gains.right.factor) >> (kByteShift - gains.right.exponent)};
}

// The sums of one block: a value per frame, and the voices that hold one value all block long,
// added once.
struct BlockSums {
    std::int32_t* left;
    std::int32_t* right;
    std::int32_t heldLeft = 0;
    std::int32_t heldRight = 0;
};

[[gnu::always_inline]] inline void mixFrame(const Gf1Voice& voice,
                                            std::span<const std::uint8_t> dram, const Gains& gains,
                                            BlockSums& sums, std::size_t f) {
    if (!gains.silent()) {
        const Contribution c = contribution(voice, dram, gains);
        sums.left[f] += c.left;
        sums.right[f] += c.right;
    }
}

// `count` frames of an 8-bit voice that moves by `delta` position units a frame from `position`
// and meets no boundary on the way, added to `left` and `right`: the portable loop. The frames
// are independent of each other.
void mixBytesPortable(const std::uint8_t* dram, std::uint32_t position, std::int32_t delta,
                      std::size_t count, Gains gains, std::int32_t* left, std::int32_t* right) {
    const std::int32_t leftFactor = gains.left.factor;
    const std::int32_t rightFactor = gains.right.factor;
    const unsigned leftShift = kByteShift - gains.left.exponent;
    const unsigned rightShift = kByteShift - gains.right.exponent;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t at =
            position + static_cast<std::uint32_t>(delta) * static_cast<std::uint32_t>(k);
        const int sample = byteSampleAt(dram, at);
        left[k] += (sample * leftFactor) >> leftShift;
        right[k] += (sample * rightFactor) >> rightShift;
    }
}

#if GLIMSA_GF1_AVX2
// The most a voice may move per frame, in position units, for the AVX2 loop: four frames then
// cover at most 15 bytes, the byte after the last included, so one 16-byte load holds them all.
constexpr std::uint32_t kAvx2MaxStep = 2389;

// The same frames eight at a time with AVX2. Each half of a group (four frames) reads the 16
// bytes from its lowest address once and picks every frame's byte and the byte after it out of
// them with a byte shuffle. The caller makes sure the step is at most kAvx2MaxStep and that every
// 16 bytes read lie inside the 1 MB.
[[gnu::target("avx2")]] void mixBytesAvx2(const std::uint8_t* dram, std::uint32_t position,
                                          std::int32_t delta, std::size_t count, Gains gains,
                                          std::int32_t* left, std::int32_t* right) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i laneDelta = _mm256_mullo_epi32(lane, _mm256_set1_epi32(delta));
    // Shuffle control per frame: byte 0 <- offset, byte 1 <- offset + 1, bytes 2 and 3 zero.
    const __m256i pickBase = _mm256_set1_epi32(0x8080'0100);
    const __m256i fractionMask = _mm256_set1_epi32(0x1FF);
    const __m256i leftFactor = _mm256_set1_epi32(gains.left.factor);
    const __m256i rightFactor = _mm256_set1_epi32(gains.right.factor);
    const __m128i leftShift = _mm_cvtsi32_si128(static_cast<int>(kByteShift - gains.left.exponent));
    const __m128i rightShift =
        _mm_cvtsi32_si128(static_cast<int>(kByteShift - gains.right.exponent));
    const auto step = static_cast<std::uint32_t>(delta);
    std::uint32_t first = position;
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8, first += 8 * step) {
        // The lowest address of each half: its first frame's going forwards, its last going
        // backwards.
        const std::uint32_t low0 = std::min(first, first + 3 * step) >> 9;
        const std::uint32_t low1 = std::min(first + 4 * step, first + 7 * step) >> 9;
        const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(first)), laneDelta);
        const __m256i lowest = _mm256_setr_epi32(static_cast<int>(low0), static_cast<int>(low0),
                                                 static_cast<int>(low0), static_cast<int>(low0),
                                                 static_cast<int>(low1), static_cast<int>(low1),
                                                 static_cast<int>(low1), static_cast<int>(low1));
        const __m256i offset = _mm256_sub_epi32(_mm256_srli_epi32(at, 9), lowest);
        const __m256i pick =
            _mm256_add_epi32(pickBase, _mm256_add_epi32(offset, _mm256_slli_epi32(offset, 8)));
        const __m256i bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(dram + low1),
                                                  reinterpret_cast<const __m128i*>(dram + low0));
        const __m256i word = _mm256_shuffle_epi8(bytes, pick);
        const __m256i s0 = _mm256_srai_epi32(_mm256_slli_epi32(word, 24), 24);
        const __m256i s1 = _mm256_srai_epi32(_mm256_slli_epi32(word, 16), 24);
        const __m256i fraction = _mm256_and_si256(at, fractionMask);
        const __m256i sample = _mm256_add_epi32(
            _mm256_slli_epi32(s0, 9), _mm256_mullo_epi32(_mm256_sub_epi32(s1, s0), fraction));
        auto* l = reinterpret_cast<__m256i*>(left + k);
        auto* r = reinterpret_cast<__m256i*>(right + k);
        _mm256_storeu_si256(
            l,
            _mm256_add_epi32(_mm256_loadu_si256(l),
                             _mm256_sra_epi32(_mm256_mullo_epi32(sample, leftFactor), leftShift)));
        _mm256_storeu_si256(
            r, _mm256_add_epi32(
                   _mm256_loadu_si256(r),
                   _mm256_sra_epi32(_mm256_mullo_epi32(sample, rightFactor), rightShift)));
    }
    mixBytesPortable(dram, first, delta, count - k, gains, left + k, right + k);
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void mixBytes(const std::uint8_t* dram, std::uint32_t position, std::int32_t delta,
              std::size_t count, Gains gains, std::int32_t* left, std::int32_t* right,
              Loops loops) {
#if GLIMSA_GF1_AVX2
    // The AVX2 loop reads 16 bytes from each group's lowest address: they must lie inside the
    // 1 MB (so the byte after the top address is never needed: it would be address 0 again).
    const std::uint32_t last =
        position + static_cast<std::uint32_t>(delta) * static_cast<std::uint32_t>(count - 1);
    const std::uint32_t highest = std::max(position, last) >> 9;
    const std::uint32_t step =
        delta < 0 ? static_cast<std::uint32_t>(-delta) : static_cast<std::uint32_t>(delta);
    if (loops == Loops::fastest && count >= 8 && step <= kAvx2MaxStep &&
        highest + 16 <= kAddressMask + 1 && hasAvx2()) {
        mixBytesAvx2(dram, position, delta, count, gains, left, right);
        return;
    }
#else
    (void)loops;
#endif
    mixBytesPortable(dram, position, delta, count, gains, left, right);
}

// A voice whose wave is stopped, or whose step is 0 away from its boundary, with its ramp stopped,
// holds one value: nothing about it changes from frame to frame.
bool holdsStill(const Gf1Voice& voice, std::uint32_t step) {
    if (voice.control & kStopped) {
        return true;
    }
    if (step != 0) {
        return false;
    }
    return (voice.control & kDecreasing) ? voice.position > voice.loopStart
                                         : voice.position < voice.end;
}

// How many frames from the current one, at most `limit`, step the position without meeting the
// boundary ahead (the end going forwards, the loop start going backwards): a stretch where only
// the position moves. The frame after them is the one that meets it.
std::size_t framesClearOfBoundary(const Gf1Voice& voice, std::uint32_t step, std::size_t limit) {
    if (step == 0) {
        return 0;
    }
    std::uint32_t room = 0;  // position units the steps may cover and stay clear
    if (voice.control & kDecreasing) {
        if (voice.position <= voice.loopStart) {
            return 0;
        }
        room = voice.position - voice.loopStart - 1;
    } else {
        if (voice.position >= voice.end) {
            return 0;
        }
        room = voice.end - 1 - voice.position;
    }
    return std::min<std::size_t>(limit, room / step);
}

// Works on a copy of the voice so the compiler can keep it in registers (the sums could otherwise
// alias its fields).
void renderVoiceCopy(Gf1Voice& voice, std::span<const std::uint8_t> dram, BlockSums& sums,
                     std::size_t frames, Loops loops) {
    Gains gains = voiceGains(voice);
    // A stop request is honoured on the first frame.
    if (voice.control & kStop) {
        voice.control |= kStopped;
    }
    if (voice.rampControl & kStop) {
        voice.rampControl |= kStopped;
    }
    std::size_t f = 0;
    // While the ramp runs the gain may change on any frame: frame by frame.
    while (f < frames && !(voice.rampControl & kStopped)) {
        mixFrame(voice, dram, gains, sums, f);
        stepWave(voice, voice.frequency >> 1);
        if (stepRamp(voice)) {
            gains = voiceGains(voice);
        }
        ++f;
    }
    // The volume holds from here on.
    const std::uint32_t step = voice.frequency >> 1;
    while (f < frames) {
        if (holdsStill(voice, step)) {
            if (!gains.silent()) {
                const Contribution c = contribution(voice, dram, gains);
                if (f == 0) {
                    sums.heldLeft += c.left;
                    sums.heldRight += c.right;
                } else {
                    for (; f < frames; ++f) {
                        sums.left[f] += c.left;
                        sums.right[f] += c.right;
                    }
                }
            }
            return;
        }
        if (!(voice.control & kData16)) {
            const std::size_t clear = framesClearOfBoundary(voice, step, frames - f);
            if (clear > 0) {
                const bool backwards = voice.control & kDecreasing;
                if (!gains.silent()) {
                    mixBytes(dram.data(), voice.position,
                             backwards ? -static_cast<std::int32_t>(step)
                                       : static_cast<std::int32_t>(step),
                             clear, gains, sums.left + f, sums.right + f, loops);
                }
                const auto distance = step * static_cast<std::uint32_t>(clear);
                voice.position = backwards ? voice.position - distance : voice.position + distance;
                f += clear;
                continue;  // the next frame meets the boundary, or the block has ended
            }
        }
        mixFrame(voice, dram, gains, sums, f);
        stepWave(voice, step);
        ++f;
    }
}

// The same voice stepped at a rate other than the chip's (see RenderContext): each frame moves
// the position by FC / 1024 * numerator / denominator samples, exactly (the remainder is carried
// in the voice), and the ramp steps on the frames where one of the chip's frames ends, which
// `phase` (the chip clock's phase at the block's start) tells.
void renderVoiceAtOtherRate(Gf1Voice& voice, std::span<const std::uint8_t> dram, BlockSums& sums,
                            std::size_t frames, unsigned numerator, unsigned denominator,
                            std::uint32_t phase, Loops loops) {
    if (voice.control & kStop) {
        voice.control |= kStopped;
    }
    if (voice.rampControl & kStop) {
        voice.rampControl |= kStopped;
    }
    if ((voice.control & kStopped) && (voice.rampControl & kStopped)) {
        renderVoiceCopy(voice, dram, sums, frames, loops);  // holds still: one value
        return;
    }
    Gains gains = voiceGains(voice);
    const std::uint32_t scaled = (voice.frequency >> 1) * numerator;
    const std::uint32_t wholeStep = scaled / denominator;
    const std::uint32_t partStep = scaled % denominator;
    std::uint32_t remainder = voice.stepRemainder;
    for (std::size_t f = 0; f < frames; ++f) {
        mixFrame(voice, dram, gains, sums, f);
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

// The chip's order without shortcuts: mix, step the wave, step the ramp, frame after frame.
void renderVoiceFrameByFrame(Gf1Voice& voice, std::span<const std::uint8_t> dram, BlockSums& sums,
                             std::size_t frames) {
    Gains gains = voiceGains(voice);
    for (std::size_t f = 0; f < frames; ++f) {
        mixFrame(voice, dram, gains, sums, f);
        stepWave(voice, voice.frequency >> 1);
        if (stepRamp(voice)) {
            gains = voiceGains(voice);
        }
    }
}

void renderVoice(Gf1Voice& voice, const RenderContext& context, std::uint32_t phase,
                 BlockSums& sums, std::size_t frames) {
    Gf1Voice copy = voice;
    if (context.loops == Loops::frameByFrame &&
        context.chipFramesNumerator == context.chipFramesDenominator) {
        renderVoiceFrameByFrame(copy, context.dram, sums, frames);
    } else if (context.chipFramesNumerator == context.chipFramesDenominator) {
        renderVoiceCopy(copy, context.dram, sums, frames, context.loops);
    } else {
        renderVoiceAtOtherRate(copy, context.dram, sums, frames, context.chipFramesNumerator,
                               context.chipFramesDenominator, phase, context.loops);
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

// The block's sums, plus what the held voices add to every frame, rounded and saturated to
// interleaved 16-bit frames. Written once and compiled twice, for the baseline and for AVX2.
[[gnu::always_inline]] inline void writeFrames(const std::int32_t* left, const std::int32_t* right,
                                               std::int32_t heldLeft, std::int32_t heldRight,
                                               std::int16_t* out, std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) {
        out[2 * f] = saturate(left[f] + heldLeft);
        out[2 * f + 1] = saturate(right[f] + heldRight);
    }
}

void writeFramesPortable(const std::int32_t* left, const std::int32_t* right, std::int32_t heldLeft,
                         std::int32_t heldRight, std::int16_t* out, std::size_t frames) {
    writeFrames(left, right, heldLeft, heldRight, out, frames);
}

#if GLIMSA_GF1_AVX2
[[gnu::target("avx2")]] void writeFramesAvx2(const std::int32_t* left, const std::int32_t* right,
                                             std::int32_t heldLeft, std::int32_t heldRight,
                                             std::int16_t* out, std::size_t frames) {
    writeFrames(left, right, heldLeft, heldRight, out, frames);
}
#endif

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
        std::fill_n(left.begin(), block, 0);
        std::fill_n(right.begin(), block, 0);
        BlockSums sums{left.data(), right.data()};
        for (unsigned v = 0; v < context.activeVoices; ++v) {
            renderVoice(state.voices[v], context, state.chipClockPhase, sums, block);
        }
        state.chipClockPhase = advancePhase(state.chipClockPhase, context, block);
        if (context.lineOut) {
#if GLIMSA_GF1_AVX2
            if (context.loops == Loops::fastest && hasAvx2()) {
                writeFramesAvx2(left.data(), right.data(), sums.heldLeft, sums.heldRight, out,
                                block);
            } else {
                writeFramesPortable(left.data(), right.data(), sums.heldLeft, sums.heldRight, out,
                                    block);
            }
#else
            writeFramesPortable(left.data(), right.data(), sums.heldLeft, sums.heldRight, out,
                                block);
#endif
        } else {
            // The line-out switch (mix control bit 1) mutes the output; the voices run on.
            std::fill_n(out, 2 * block, std::int16_t{0});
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
// A new run's first allocation: 1,024 frames, more than a retrace holds at 44,100 Hz.
constexpr std::size_t kRunReserveSamples = 2 * 1'024;
}  // namespace

void Gf1::catchUp() {
    if (clock_.nowNs < nextFrameDueNs_) {
        return;  // the frame being rendered has not ended yet: the common case, one compare
    }
    const std::uint64_t nowUnits =
        scaleFloor(clock_.nowNs, outputClock_.unitsPerSecond, kNsPerSecond);
    const std::uint64_t due = (nowUnits - outputClock_.epochUnits) / outputClock_.unitsPerFrame;
    // In pieces, so a long stretch nobody takes never holds more than the buffer limit.
    constexpr std::uint64_t kPieceFrames = 65'536;
    while (due > outputClock_.framesInEpoch) {
        renderFrames(std::min(due - outputClock_.framesInEpoch, kPieceFrames));
    }
    // The first time at which the next frame has ended.
    const std::uint64_t nextEndUnits =
        outputClock_.epochUnits + (outputClock_.framesInEpoch + 1) * outputClock_.unitsPerFrame;
    nextFrameDueNs_ = scaleCeil(nextEndUnits, kNsPerSecond, outputClock_.unitsPerSecond);
}

void Gf1::renderFrames(std::uint64_t frames) {
    if (!discardOutput_ &&
        (output_.empty() || output_.back().unitsPerFrame != outputClock_.unitsPerFrame)) {
        output_.push_back({outputClock_.unitsPerSecond, outputClock_.unitsPerFrame, {}});
        // Room for a retrace's frames at once, as the output is taken once a retrace and is
        // rendered in many small pieces between.
        output_.back().samples.reserve(kRunReserveSamples);
    }
    // Output nobody will take is rendered into one scratch buffer, again and again.
    std::vector<std::int16_t>& samples = discardOutput_ ? scratch_ : output_.back().samples;
    const std::size_t at = discardOutput_ ? 0 : samples.size();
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
    if (discardOutput_) {
        return;
    }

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
    nextFrameDueNs_ = 0;
}

void Gf1::discardOutput() {
    discardOutput_ = true;
    output_.clear();
}

std::vector<Gf1OutputRun> Gf1::takeOutput() {
    std::vector<Gf1OutputRun> taken;
    taken.swap(output_);
    return taken;
}

}  // namespace machine
