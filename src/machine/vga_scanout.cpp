// The VGA's scan-out: the 400 displayed lines of a frame as RGB pixels.
#include <algorithm>

#include "machine/vga.hpp"

namespace machine {

namespace seq = ::vga::seq;
namespace gc = ::vga::gc;
namespace crtc = ::vga::crtc;

namespace {

// 6-bit DAC value to 8 bits by bit replication (0 -> 0, 63 -> 255).
constexpr std::uint32_t expand(std::uint8_t v) {
    return static_cast<std::uint32_t>((v << 2) | (v >> 4));
}

}  // namespace

void Vga::composeFrame(Frame& out) const {
    const VgaState& s = state_;
    if (!(s.graphics[gc::kMisc] & gc::kMiscGraphics)) {
        // Text modes are not scanned out: the screen stays black.
        std::fill(out.pixels.begin(), out.pixels.end(), 0u);
        return;
    }
    std::array<std::uint32_t, 256> rgb{};
    for (unsigned c = 0; c < 256; ++c) {
        rgb[c] =
            expand(s.dac[c * 3]) << 16 | expand(s.dac[c * 3 + 1]) << 8 | expand(s.dac[c * 3 + 2]);
    }

    // The memory address counter counts character clocks (4 pixels each, one byte from every
    // plane); the address sent to the planes is the counter times 4 in doubleword mode, times 2
    // in word mode, and the counter itself in byte mode.
    const std::uint32_t scale = (s.crtc[crtc::kUnderline] & crtc::kDoubleword)   ? 4
                                : (s.crtc[crtc::kModeControl] & crtc::kByteMode) ? 1
                                                                                 : 2;
    // The offset register gives the counter's step from one row to the next, in words.
    const std::uint32_t rowStep = s.crtc[crtc::kOffset] * 2u;
    const std::uint8_t maxScan = s.crtc[crtc::kMaxScanLine];
    const unsigned linesPerRow = ((maxScan & 0x1F) + 1u) * ((maxScan & 0x80) ? 2u : 1u);
    // Line compare (bits 0-7 in 18h, bit 8 in 07h bit 4, bit 9 in 09h bit 6): from that line on
    // the counter restarts at 0 (a split screen).
    const unsigned lineCompare = s.crtc[crtc::kLineCompare] |
                                 ((s.crtc[crtc::kOverflow] & 0x10u) << 4) |
                                 ((maxScan & 0x40u) << 3);
    const std::uint8_t pelMask = s.pelMask;

    std::uint32_t rowAddress = s.latchedStart;
    unsigned lineInRow = 0;
    for (unsigned line = 0; line < Frame::kHeight; ++line) {
        if (line == lineCompare) {
            rowAddress = 0;
            lineInRow = 0;
        }
        std::uint32_t* dst = &out.pixels[line * Frame::kWidth];
        for (unsigned column = 0; column < Frame::kWidth / 4; ++column) {
            const std::uint32_t address = ((rowAddress + column) * scale) & 0xFFFF;
            for (unsigned plane = 0; plane < 4; ++plane) {
                *dst++ = rgb[s.planes[plane][address] & pelMask];
            }
        }
        if (++lineInRow == linesPerRow) {
            lineInRow = 0;
            rowAddress += rowStep;
        }
    }
}

}  // namespace machine
