/*
 * Carries out the show's display operations as port accesses, BIOS calls or single-byte accesses
 * to display memory. The objects store nothing, so a selected DAC colour or register index lives
 * only in the VGA between calls.
 */
#include "program/show/vga_io.hpp"

#include "pc/pc.hpp"

namespace show {

namespace {
using namespace vga::port;
using vga::kDisplaySegment;
using vga::status::kVerticalRetrace;
}  // namespace

void VideoMemory::write(std::uint16_t offset, std::uint8_t value) const {
    pc::writeMemory(kDisplaySegment, offset, value);
}

std::uint8_t VideoMemory::read(std::uint16_t offset) const {
    return pc::readMemory(kDisplaySegment, offset);
}

void VgaIo::setVideoMode(std::uint8_t mode) const {
    pc::biosSetVideoMode(mode);
}

void VgaIo::waitRetrace() const {
    // Letting a retrace already in progress finish first means back-to-back calls count separate
    // retraces, not the same one twice.
    while (pc::in8(kInputStatus1) & kVerticalRetrace) {
    }
    while (!(pc::in8(kInputStatus1) & kVerticalRetrace)) {
    }
}

void VgaIo::selectDacColour(std::uint8_t colour) const {
    pc::out8(kDacWriteIndex, colour);
}

void VgaIo::writeDacComponent(std::uint8_t value) const {
    pc::out8(kDacData, value);
}

void VgaIo::writeSequencer(std::uint8_t index, std::uint8_t value) const {
    pc::out16(kSequencerIndex, static_cast<std::uint16_t>(value << 8 | index));
}

void VgaIo::writeCrtc(std::uint8_t index, std::uint8_t value) const {
    pc::out8(kCrtcIndex, index);
    pc::out8(kCrtcData, value);
}

void VgaIo::setStartAddress(std::uint16_t address) const {
    // For 1234h this word carries 34h in its high byte; the second carries 12h, already in place
    // and therefore only masked.
    pc::out16(kCrtcIndex,
              static_cast<std::uint16_t>((address & 0xFF) << 8 | vga::crtc::kStartAddressLow));
    pc::out16(kCrtcIndex,
              static_cast<std::uint16_t>((address & 0xFF00) | vga::crtc::kStartAddressHigh));
}

}  // namespace show
