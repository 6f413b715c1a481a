// The show's access to a standard VGA: the BIOS mode set, the retrace status bit, the colour DAC,
// the sequencer and CRT controller registers, the display start address and the display memory
// window at segment A000h.
//
// Ports (pc/vga_ports.hpp): sequencer index/data, DAC write index and data, CRTC index/data, and
// input status 1 (its vertical retrace bit). A register write puts the index on
// the index port and the value on the data port; one 16-bit OUT to the index port (index in the
// low byte, value in the high byte) does the same in one instruction. The sequencer and the start
// address are written with the word form, the other CRTC registers with two byte writes.
#pragma once

#include <cstdint>

#include "pc/vga_ports.hpp"

namespace show {

// The 64 KB display window at segment A000h.
struct VideoMemory {
    void write(std::uint16_t offset, std::uint8_t value) const;
    std::uint8_t read(std::uint16_t offset) const;
};

struct VgaIo {
    VideoMemory videoMemory;

    // BIOS video service 10h, function 00h.
    void setVideoMode(std::uint8_t mode) const;
    // Returns at the start of the next vertical retrace: waits while bit 3 of 3DAh is set, then
    // until it is set.
    void waitRetrace() const;
    // Following DAC data writes begin at this colour.
    void selectDacColour(std::uint8_t colour) const;
    // One 6-bit component (red, green, blue in turn; the DAC moves to the next colour after
    // blue).
    void writeDacComponent(std::uint8_t value) const;
    void writeSequencer(std::uint8_t index, std::uint8_t value) const;
    void writeCrtc(std::uint8_t index, std::uint8_t value) const;
    // CRTC 0Dh (low byte), then 0Ch (high byte). The display takes a new value at the start of
    // the next vertical retrace.
    void setStartAddress(std::uint16_t address) const;
};

inline constexpr VgaIo kVgaIo{};

}  // namespace show
