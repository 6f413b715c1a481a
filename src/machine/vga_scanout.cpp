// The VGA's scan-out: the 400 displayed lines of a frame, as colour numbers or RGB pixels.
#include <algorithm>
#include <cstring>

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

void Vga::colours(std::array<std::uint32_t, 256>& out) const {
    const VgaState& s = state_;
    for (unsigned c = 0; c < 256; ++c) {
        const unsigned entry = (c & s.pelMask) * 3u;
        out[c] =
            expand(s.dac[entry]) << 16 | expand(s.dac[entry + 1]) << 8 | expand(s.dac[entry + 2]);
    }
}

template <typename LineFn>
bool Vga::scanLines(std::uint8_t* scratch, LineFn&& line) const {
    const VgaState& s = state_;
    ++framesComposed_;
    if (!(s.graphics[gc::kMisc] & gc::kMiscGraphics)) {
        // Text modes are not scanned out: the screen stays black.
        return false;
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
    const std::uint8_t* planes[4] = {s.planes[0].data(), s.planes[1].data(), s.planes[2].data(),
                                     s.planes[3].data()};
    constexpr unsigned kColumns = Frame::kWidth / 4;

    std::uint32_t rowAddress = s.latchedStart;
    unsigned lineInRow = 0;
    bool scanned = false;
    std::uint32_t scannedAddress = 0;
    for (unsigned y = 0; y < Frame::kHeight; ++y) {
        if (y == lineCompare) {
            rowAddress = 0;
            lineInRow = 0;
        }
        // Lines of one row (and any two lines from the same address) show the same bytes.
        const bool repeat = scanned && rowAddress == scannedAddress;
        if (!repeat) {
            if (scale == 1 && (rowAddress & 0xFFFF) + kColumns <= 0x10000) {
                const std::uint32_t at = rowAddress & 0xFFFF;
                for (unsigned column = 0; column < kColumns; ++column) {
                    for (unsigned plane = 0; plane < 4; ++plane) {
                        scratch[column * 4 + plane] = planes[plane][at + column];
                    }
                }
            } else {
                for (unsigned column = 0; column < kColumns; ++column) {
                    const std::uint32_t address = ((rowAddress + column) * scale) & 0xFFFF;
                    for (unsigned plane = 0; plane < 4; ++plane) {
                        scratch[column * 4 + plane] = planes[plane][address];
                    }
                }
            }
            scanned = true;
            scannedAddress = rowAddress;
        }
        line(static_cast<const std::uint8_t*>(scratch), y, repeat);
        if (++lineInRow == linesPerRow) {
            lineInRow = 0;
            rowAddress += rowStep;
        }
    }
    return true;
}

void Vga::composeFrame(IndexedFrame& out) const {
    out.stamp = pictureStamp();
    std::uint8_t scratch[Frame::kWidth];
    std::uint8_t* indices = out.indices.data();
    const bool graphics = scanLines(scratch, [&](const std::uint8_t* line, unsigned y, bool) {
        std::memcpy(indices + y * Frame::kWidth, line, Frame::kWidth);
    });
    if (!graphics) {
        std::fill(out.indices.begin(), out.indices.end(), std::uint8_t{0});
        out.palette.fill(0);
        return;
    }
    colours(out.palette);
}

void Vga::composeFrame(Frame& out) const {
    out.stamp = pictureStamp();
    std::array<std::uint32_t, 256> rgb;
    colours(rgb);
    std::uint8_t scratch[Frame::kWidth];
    std::uint32_t* pixels = out.pixels.data();
    const bool graphics =
        scanLines(scratch, [&](const std::uint8_t* line, unsigned y, bool repeat) {
            std::uint32_t* dst = pixels + y * Frame::kWidth;
            if (repeat) {
                std::memcpy(dst, dst - Frame::kWidth, Frame::kWidth * sizeof(std::uint32_t));
                return;
            }
            for (unsigned x = 0; x < Frame::kWidth; ++x) {
                dst[x] = rgb[line[x]];
            }
        });
    if (!graphics) {
        std::fill(out.pixels.begin(), out.pixels.end(), 0u);
    }
}

bool Vga::refreshFrame(IndexedFrame& out) const {
    if (out.stamp == pictureStamp()) {
        return false;
    }
    composeFrame(out);
    return true;
}

void IndexedFrame::toRgb(Frame& out) const {
    const std::uint8_t* from = indices.data();
    std::uint32_t* to = out.pixels.data();
    for (std::size_t i = 0; i < indices.size(); ++i) {
        to[i] = palette[from[i]];
    }
    out.stamp = stamp;
}

}  // namespace machine
