// The VGA as a programmer sees it: port numbers, register indexes, bit names, the display window,
// the BIOS modes and the beam timing of the 25.175 MHz modes. The one place these numbers are
// written, shared by the program's show and the emulated VGA. Freestanding: constants only.
//
// Sources, by key: NGV = the "VGA registers" Norton Guide; ABR = Abrash, Graphics Programming
// Black Book (start-address latch, 320x400); RBIL = Ralf Brown's Interrupt List (BIOS modes);
// and the open VGA models' timing tables (see ../shared/hardware.md for the full key).
#pragma once

#include <cstdint>

namespace vga {

// --- Ports (NGV) --------------------------------------------------------------------------------
namespace port {
inline constexpr std::uint16_t kAttribute = 0x3C0;  // index and data through one flip-flop
inline constexpr std::uint16_t kMiscOutputWrite = 0x3C2;
inline constexpr std::uint16_t kSequencerIndex = 0x3C4;
inline constexpr std::uint16_t kSequencerData = 0x3C5;
inline constexpr std::uint16_t kPelMask = 0x3C6;
inline constexpr std::uint16_t kDacReadIndex = 0x3C7;  // read: the DAC state (3 reading, 0 writing)
inline constexpr std::uint16_t kDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kDacData = 0x3C9;
inline constexpr std::uint16_t kMiscOutputRead = 0x3CC;
inline constexpr std::uint16_t kGraphicsIndex = 0x3CE;
inline constexpr std::uint16_t kGraphicsData = 0x3CF;
inline constexpr std::uint16_t kCrtcIndex = 0x3D4;
inline constexpr std::uint16_t kCrtcData = 0x3D5;
inline constexpr std::uint16_t kInputStatus1 = 0x3DA;  // read; also resets the attribute flip-flop

// The decoded ranges: 3C0..3CF, 3D4..3D5 and 3DA.
inline constexpr std::uint16_t kRegisterRangeCount = 16;  // from kAttribute
inline constexpr std::uint16_t kCrtcRangeCount = 2;       // from kCrtcIndex
}  // namespace port

// Input status 1 bits (NGV).
namespace status {
inline constexpr std::uint8_t kDisplayDisabled = 0x01;
inline constexpr std::uint8_t kVerticalRetrace = 0x08;
}  // namespace status

// DAC state as 3C7h reads it (NGV).
inline constexpr std::uint8_t kDacStateReading = 0x03;
inline constexpr std::uint8_t kDacStateWriting = 0x00;

// --- Register indexes (NGV) ---------------------------------------------------------------------
namespace seq {
inline constexpr std::uint8_t kMapMask = 0x02;
inline constexpr std::uint8_t kMemoryMode = 0x04;
inline constexpr std::uint8_t kNoOddEven = 0x04;  // memory mode bit 2: sequential addressing
inline constexpr std::uint8_t kChain4 = 0x08;     // memory mode bit 3
inline constexpr std::uint8_t kAllPlanes = 0x0F;  // map mask
}  // namespace seq

namespace gc {
inline constexpr std::uint8_t kReadMap = 0x04;
inline constexpr std::uint8_t kMode = 0x05;
inline constexpr std::uint8_t kMisc = 0x06;  // bit 0 graphics, bits 3-2 memory map
inline constexpr std::uint8_t kMiscGraphics = 0x01;
}  // namespace gc

namespace crtc {
inline constexpr std::uint8_t kOverflow = 0x07;
inline constexpr std::uint8_t kMaxScanLine = 0x09;
inline constexpr std::uint8_t kStartAddressHigh = 0x0C;
inline constexpr std::uint8_t kStartAddressLow = 0x0D;
inline constexpr std::uint8_t kOffset = 0x13;
inline constexpr std::uint8_t kUnderline = 0x14;    // bit 6 doubleword addressing
inline constexpr std::uint8_t kModeControl = 0x17;  // bit 6 byte mode
inline constexpr std::uint8_t kLineCompare = 0x18;
inline constexpr std::uint8_t kDoubleword = 0x40;  // underline bit 6
inline constexpr std::uint8_t kByteMode = 0x40;    // mode control bit 6
}  // namespace crtc

// Names as traces and tests spell them, or nullptr for an index the model does not name.
namespace seq {
constexpr const char* nameOf(std::uint8_t index) {
    switch (index) {
        case kMapMask:
            return "map-mask";
        case kMemoryMode:
            return "memory-mode";
        default:
            return nullptr;
    }
}
}  // namespace seq
namespace gc {
constexpr const char* nameOf(std::uint8_t index) {
    switch (index) {
        case kReadMap:
            return "read-map";
        case kMode:
            return "mode";
        case kMisc:
            return "misc";
        default:
            return nullptr;
    }
}
}  // namespace gc
namespace crtc {
constexpr const char* nameOf(std::uint8_t index) {
    switch (index) {
        case kOverflow:
            return "overflow";
        case kMaxScanLine:
            return "max-scan-line";
        case kStartAddressHigh:
            return "start-address-high";
        case kStartAddressLow:
            return "start-address-low";
        case kOffset:
            return "offset";
        case kUnderline:
            return "underline";
        case kModeControl:
            return "mode-control";
        case kLineCompare:
            return "line-compare";
        default:
            return nullptr;
    }
}
}  // namespace crtc

// --- Memory and modes ---------------------------------------------------------------------------

// The CPU window: segment A000h (linear A0000h..BFFFFh as the memory map select chooses).
inline constexpr std::uint16_t kDisplaySegment = 0xA000;
inline constexpr std::uint32_t kWindowStart = 0xA0000;
inline constexpr std::uint32_t kWindowEnd = 0xC0000;
inline constexpr std::uint32_t kPlaneBytes = 0x10000;

// BIOS video modes (RBIL interrupt 10h function 00h).
inline constexpr std::uint8_t kMode13h = 0x13;  // 320x200, 256 colours
inline constexpr std::uint8_t kMode03h = 0x03;  // 80x25 text

// --- Beam timing of the 25.175 MHz modes (NGV; ABR) ----------------------------------------------
inline constexpr std::uint64_t kDotClockHz = 25'175'000;
inline constexpr std::uint64_t kDotsPerLine = 800;
inline constexpr std::uint64_t kLinesPerFrame = 449;  // 70.086 frames a second
inline constexpr std::uint64_t kDisplayLines = 400;
inline constexpr std::uint64_t kRetraceStartLine = 412;
inline constexpr std::uint64_t kRetraceLines = 2;

}  // namespace vga
