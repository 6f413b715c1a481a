// Copying one sample from the transfer buffer into the card's memory.
#pragma once

#include <cstdint>

#include "program/module/loaded_module.hpp"

namespace mod {

// Whether a sample of `length` bytes, with its extra byte, still fits below the card's 1 MB at
// the running card address.
bool sampleFitsOnCard(std::uint16_t length);

// Writes the slot's `length` bytes from the start of the transfer buffer to card memory at the
// running card address, then one extra byte repeating the last one; sets the slot's cardAddress
// and advances the running address by length + 1.
void uploadSample(SampleSlot& slot);

}  // namespace mod
