// Builds the module file from a parsed song source: instruments synthesized from their recipes,
// patterns and orders as written, the signature chosen by the channel count.
#pragma once

#include <cstdint>
#include <vector>

#include "song_source.hpp"

namespace composer {

std::vector<std::uint8_t> composeModule(const SongSource& song);

}  // namespace composer
