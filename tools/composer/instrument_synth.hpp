// Instrument synthesis: turns a recipe of the song source into 8-bit signed sample points with
// loop points. Three recipe types:
//   drum  — a sine tone with a pitch glide plus filtered noise, each with its own decay (kicks,
//           snares, toms, hats); played once.
//   noise — filtered noise, played once with a decay, or looped seamlessly (wind, crash).
//   tone  — additive synthesis of band-limited waves (saw, square, pulse, triangle, sine), one or
//           more detuned voices, optionally a whole chord; an attack/decay head followed by a
//           loop in which every partial makes whole cycles, so the loop joins without a seam.
// Everything is computed from the recipe and a fixed noise seed, so the same source always gives
// the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song_source.hpp"

namespace composer {

struct SynthesizedInstrument {
    std::vector<std::int8_t> points;  // even count
    std::uint8_t volume = 64;
    std::uint8_t finetune = 0;  // raw header nibble
    // In bytes, both even; loopLength 0 for a sample played once.
    std::size_t loopStart = 0;
    std::size_t loopLength = 0;
};

// Throws SourceError naming the line of a bad or unknown parameter.
SynthesizedInstrument synthesize(const InstrumentRecipe& recipe, const std::string& fileName);

}  // namespace composer
