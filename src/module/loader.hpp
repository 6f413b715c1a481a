// Reading the module file into the in-memory module, and giving its memory back.
#pragma once

#include <cstdint>

namespace mod {

// Loads the module; returns its errorCode (0 loaded, 1 not opened, 3 out of memory).
std::uint16_t loadModule(const char* fileName);
void freeModule();
void resetLoaderState();

}  // namespace mod
