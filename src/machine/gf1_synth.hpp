// The GF1 voice engine: turns the register state of the active voices into output frames, one
// frame per pass over the voices, as the chip does. Integer arithmetic only, so a render is
// bit-identical on every host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "machine/gf1.hpp"

namespace machine::gf1_synth {

// Linear gain of a 12-bit logarithmic volume (exponent in bits 11..8, mantissa in 7..0), in units
// of 2^-24: (256 + mantissa) << exponent, linear inside each octave. Volume 0 is silence.
constexpr std::uint32_t volumeGain(unsigned volume12) {
    if (volume12 == 0) {
        return 0;
    }
    return (256u + (volume12 & 0xFFu)) << (volume12 >> 8);
}

// Pan attenuation in 12-bit volume units for pan position 0..15 on the left; the right side
// uses the entry of 15 - pan. Gains squared are (15 - pan) / 15 and pan / 15 (constant power).
inline constexpr std::uint16_t kPanAttenuation[16] = {0,   13,  26,  41,  57,  75,  94,  116,
                                                      141, 169, 203, 244, 297, 372, 500, 4095};

// How the engine goes through the frames; every way gives the same output. `fastest`: held
// voices summed once a block, stretches between boundaries in vector loops where the host has
// them; `portable`: the same without the processor-specific loops; `frameByFrame`: every voice
// one frame at a time in the chip's order, without shortcuts (slow; to check the others against).
enum class Loops { fastest, portable, frameByFrame };

// What the frame loop needs besides the voices: which voices run, whether the output reaches
// the line out, and the DRAM the voices read.
struct RenderContext {
    unsigned activeVoices = 14;
    bool running = false;                // reset register: run and DAC bits both set
    bool lineOut = false;                // mix control bit 1 clear
    std::span<const std::uint8_t> dram;  // the whole 1 MB a voice addresses (missing banks 0)
    // Frames of the chip's own clock per output frame, as a fraction: 1 / 1 when the engine runs
    // at the chip's rate; 14 / n when it is stepped at 44,100 Hz (617,400 / n chip frames a
    // second). Positions then move by that fraction of a chip frame's step and ramps step on the
    // output frames where a chip frame ends, so pitch and ramp times stay those of the chip.
    unsigned chipFramesNumerator = 1;
    unsigned chipFramesDenominator = 1;
    Loops loops = Loops::fastest;
};

// Renders `frames` frames into `out` (interleaved left/right, 2 * frames values), advancing the
// voices' positions and volume ramps.
void renderFrames(Gf1State& state, const RenderContext& context, std::int16_t* out,
                  std::size_t frames);

}  // namespace machine::gf1_synth
