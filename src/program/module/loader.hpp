// Reading the module file into the in-memory module, and giving its memory back.
//
// The loader reaches DOS through six small wrappers (open, read, seek to the start, close,
// allocate and release paragraphs). Its working state lives in one record; the player never
// reads it.
#pragma once

#include <cstdint>

#include "pc/pc.hpp"

namespace mod {

inline constexpr std::uint16_t kHeaderBytes = 1084;           // the 31-instrument header
inline constexpr std::uint16_t kOldHeaderBytes = 600;         // the 15-instrument header
inline constexpr std::uint16_t kTransferParagraphs = 4096;    // 65,536 bytes
inline constexpr std::uint16_t kLongestSample = 65534;        // bytes kept of any sample
inline constexpr std::uint32_t kCardAddressLimit = 0x100000;  // 20 card address bits: 1 MB

// The running card memory address: 24 bits as a low word and a high byte.
struct CardWriteAddress {
    std::uint16_t low = 0;
    std::uint8_t high = 0;
};

struct LoaderState {
    std::uint8_t headerBuffer[kHeaderBytes] = {};
    std::uint16_t fileHandle = 0;
    // The DOS block the sample data passes through; 0 while there is none.
    std::uint16_t transferBuffer = 0;
    CardWriteAddress cardWriteAddress;
    // Set once a sample would not fit below the card's 1 MB: it and every later sample stay off
    // the card.
    std::uint8_t cardFull = 0;
};

// In the program data record (startup/program_data.hpp).
extern LoaderState& loaderState;

// What the loader hands the module's channel count to at the end of a load, before the file is
// closed (and also when the memory ran out): the player's placing of the channels in the stereo
// field (player::setChannelPans). The loader itself knows nothing of the player.
using ChannelsKnown = void (*)(std::uint16_t channelCount);

// Loads the module; returns its errorCode (0 loaded, 1 not opened, 3 out of memory).
std::uint16_t loadModule(const char* fileName, ChannelsKnown channelsKnown);
// The body of the load, on the open file; leaves the outcome in errorCode.
void parseModule(ChannelsKnown channelsKnown);
// Gives the pattern memory back to DOS, if a load allocated it.
void freeModule();

// --- The DOS wrappers ---------------------------------------------------------------------------

// Function 3Dh, read only. Stores the handle; on failure sets errorCode to 1 and returns false.
bool openModuleFile(const char* fileName);
// Function 3Fh, at most 65,535 bytes, into the program's data or into a far block. Whatever part
// of the buffer the file does not fill (it ended early) is left zero.
void readModuleBytes(std::uint8_t* buffer, std::uint16_t count);
void readModuleBytes(pc::FarAddress buffer, std::uint16_t count);
// Function 42h, from the start, offset 0.
void seekModuleStart();
// Function 3Eh.
void closeModuleFile();
// Function 48h: the new block's segment, or 0 when DOS has not enough memory.
std::uint16_t allocateParagraphs(std::uint16_t paragraphs);
// Function 49h; the result is not looked at.
void releaseParagraphs(std::uint16_t segment);

}  // namespace mod
