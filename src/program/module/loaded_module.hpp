// The module as loaded: what the loader builds and the player reads.
#pragma once

#include <cstdint>

namespace mod {

struct SampleSlot {
    std::uint32_t cardAddress = 0;  // card memory address of the first byte (bits 0..23)
    std::uint16_t length = 0;       // bytes; 0 for a sample that is not in card memory
    std::uint16_t volume = 0;       // as stored, 0..255 (the format uses 0..64)
    std::uint16_t finetune = 0;     // row of the finetune period table
    std::uint16_t loopStart = 0;    // bytes
    std::uint16_t loopLength = 0;   // bytes; 2 or less means no loop
};

struct LoadedModule {
    std::uint8_t isExtended = 0;  // 1: 31 instruments; 0: the 15-instrument layout
    std::uint16_t channelCount = 8;
    std::uint16_t volumeScale = 64;  // 64, 48 or 32 by channel count
    std::uint8_t songLength = 0;
    std::uint8_t restartPosition = 0;
    std::uint8_t orderTable[128] = {};
    // The DOS block holding the patterns, as a segment; 0 before a load allocated one. Pattern
    // data runs on linearly past 64 KB inside the block.
    std::uint16_t patternMemory = 0;
    SampleSlot samples[31] = {};
    std::uint16_t errorCode = 0;  // 0 loaded, 1 the file failed to open, 3 out of memory
};

// In the program data record (startup/program_data.hpp).
extern LoadedModule& loadedModule;

}  // namespace mod
