// The VGA's display memory as the CPU sees it through the window at A0000h, and the BIOS mode set.
#include <algorithm>
#include <bit>

#include "machine/vga.hpp"

namespace machine {

namespace seq = ::vga::seq;
namespace gc = ::vga::gc;
namespace crtc = ::vga::crtc;

namespace {

// One BIOS video mode's register table (the standard IBM VGA parameter table entries).
struct ModeTable {
    std::uint8_t mode;
    std::uint8_t miscOutput;
    std::array<std::uint8_t, 5> sequencer;
    std::array<std::uint8_t, 25> crtc;
    std::array<std::uint8_t, 9> graphics;
    std::array<std::uint8_t, 21> attribute;
};

// Mode 13h: chain-4, 256 colours, doubleword addressing, each row scanned twice, memory map
// A0000h 64 KB. Mode 03h: odd/even text at B8000h, 9-dot characters, 16 scan lines per row.
constexpr ModeTable kModes[] = {
    {::vga::kMode13h,
     0x63,
     {0x03, 0x01, 0x0F, 0x00, 0x0E},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
      0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00}},
    {::vga::kMode03h,
     0x67,
     {0x03, 0x00, 0x03, 0x00, 0x02},
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
      0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00}},
};

struct Window {
    std::uint32_t base;
    std::uint32_t size;
};

// Graphics controller register 06h bits 3-2.
Window windowOf(const VgaState& s) {
    static constexpr Window kWindows[4] = {{::vga::kWindowStart, 0x20000},
                                           {::vga::kWindowStart, 0x10000},
                                           {0xB0000, 0x8000},
                                           {0xB8000, 0x8000}};
    return kWindows[(s.graphics[gc::kMisc] >> 2) & 3];
}

std::array<std::uint8_t, 256 * 3> buildDefaultPalette() {
    std::array<std::uint8_t, 256 * 3> p{};
    std::size_t at = 0;
    auto put = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        p[at++] = r;
        p[at++] = g;
        p[at++] = b;
    };
    // 0-15: the text colours. Each component is 00h, 15h, 2Ah or 3Fh: bit 0 of the colour number
    // is blue, bit 1 green, bit 2 red (2Ah each), bit 3 adds 15h to all three; colour 6 is brown
    // (green 15h instead of 2Ah).
    for (unsigned c = 0; c < 16; ++c) {
        const std::uint8_t high = (c & 8) ? 0x15 : 0;
        const auto r = static_cast<std::uint8_t>(((c & 4) ? 0x2A : 0) + high);
        auto g = static_cast<std::uint8_t>(((c & 2) ? 0x2A : 0) + high);
        const auto b = static_cast<std::uint8_t>(((c & 1) ? 0x2A : 0) + high);
        if (c == 6) {
            g = 0x15;
        }
        put(r, g, b);
    }
    // 16-31: a grey ramp.
    constexpr std::uint8_t kGreys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                         28, 32, 36, 40, 45, 50, 56, 63};
    for (std::uint8_t v : kGreys) {
        put(v, v, v);
    }
    // 32-247: three brightnesses x three saturations, each a 24-step walk round the colour wheel
    // (blue, magenta, red, yellow, green, cyan, back towards blue), one quarter of an edge a step.
    // The five levels of each walk run from the minimum component to the maximum.
    constexpr std::uint8_t kLevels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    for (const auto& v : kLevels) {
        for (unsigned step = 0; step < 24; ++step) {
            const unsigned edge = step / 4;
            const unsigned k = step % 4;
            std::uint8_t r = 0;
            std::uint8_t g = 0;
            std::uint8_t b = 0;
            switch (edge) {
                case 0:  // blue -> magenta: red rises
                    r = v[k], g = v[0], b = v[4];
                    break;
                case 1:  // magenta -> red: blue falls
                    r = v[4], g = v[0], b = v[4 - k];
                    break;
                case 2:  // red -> yellow: green rises
                    r = v[4], g = v[k], b = v[0];
                    break;
                case 3:  // yellow -> green: red falls
                    r = v[4 - k], g = v[4], b = v[0];
                    break;
                case 4:  // green -> cyan: blue rises
                    r = v[0], g = v[4], b = v[k];
                    break;
                default:  // cyan -> blue: green falls
                    r = v[0], g = v[4 - k], b = v[4];
                    break;
            }
            put(r, g, b);
        }
    }
    // 248-255 stay black.
    return p;
}

}  // namespace

const std::array<std::uint8_t, 256 * 3>& defaultPalette() {
    static const std::array<std::uint8_t, 256 * 3> palette = buildDefaultPalette();
    return palette;
}

bool Vga::inWindow(std::uint32_t linear) const {
    const Window w = windowOf(state_);
    return linear - w.base < w.size;  // below the base, the difference wraps past the size
}

std::uint8_t Vga::cpuRead(std::uint32_t linear) const {
    const Window w = windowOf(state_);
    const std::uint32_t n = linear - w.base;
    if (n >= w.size) {
        return 0xFF;
    }
    const std::uint8_t memoryMode = state_.sequencer[seq::kMemoryMode];
    const std::uint8_t readMap = state_.graphics[gc::kReadMap] & 3;
    if (memoryMode & seq::kChain4) {
        // Chain-4: address bits 1-0 choose the plane; the plane offset keeps them clear.
        return state_.planes[n & 3][n & 0xFFFC];
    }
    if (!(memoryMode & seq::kNoOddEven)) {
        // Odd/even: even addresses in plane 0 (or 2), odd ones in plane 1 (or 3).
        return state_.planes[(readMap & 2) | (n & 1)][n & 0xFFFE];
    }
    return state_.planes[readMap][n & 0xFFFF];
}

void Vga::cpuWrite(std::uint32_t linear, std::uint8_t value) {
    const Window w = windowOf(state_);
    const std::uint32_t n = linear - w.base;
    if (n >= w.size) {
        return;
    }
    const std::uint8_t memoryMode = state_.sequencer[seq::kMemoryMode];
    unsigned mapMask = state_.sequencer[seq::kMapMask] & 0x0Fu;
    std::uint32_t offset = n & 0xFFFF;
    if (memoryMode & seq::kChain4) {
        mapMask &= 1u << (n & 3);
        offset = n & 0xFFFC;
    } else if (!(memoryMode & seq::kNoOddEven)) {
        mapMask &= (n & 1) != 0 ? 0x0Au : 0x05u;  // odd addresses in planes 1 and 3
        offset = n & 0xFFFE;
    }
    // The same offset in every plane the map mask (and the addressing) enables.
    for (; mapMask != 0; mapMask &= mapMask - 1) {
        store(state_.planes[std::countr_zero(mapMask)][offset], value);
    }
}

void Vga::setMode(std::uint8_t mode) {
    const ModeTable* table = nullptr;
    for (const ModeTable& candidate : kModes) {
        if (candidate.mode == mode) {
            table = &candidate;
        }
    }
    if (table == nullptr) {
        return;
    }
    ++changes_;
    state_.miscOutput = table->miscOutput;
    state_.sequencer = {};
    std::copy(table->sequencer.begin(), table->sequencer.end(), state_.sequencer.begin());
    state_.crtc = {};
    std::copy(table->crtc.begin(), table->crtc.end(), state_.crtc.begin());
    state_.graphics = {};
    std::copy(table->graphics.begin(), table->graphics.end(), state_.graphics.begin());
    state_.attribute = {};
    std::copy(table->attribute.begin(), table->attribute.end(), state_.attribute.begin());
    // The BIOS reads 3DAh (attribute flip-flop to index) and enables video (3C0h <- 20h).
    state_.attributeFlipFlop = false;
    state_.attributeIndex = 0x20;
    state_.pelMask = 0xFF;
    if (mode == ::vga::kMode13h) {
        // All four planes cleared. The IBM BIOS clears only the bytes chain-4 reaches; a program
        // that unchains clears the planes itself, so the difference does not show there.
        for (auto& plane : state_.planes) {
            plane.fill(0);
        }
        // The default palette. The BIOS loads 248 colours, leaving the DAC write index at F8h;
        // entries 248-255 are set black here, as a BIOS start-up leaves them.
        state_.dac = defaultPalette();
        state_.dacWriteIndex = 0xF8;
        state_.dacComponent = 0;
        state_.dacReading = false;
    } else {
        // Text: blanks (20h) with attribute 07h in planes 0 and 1; the font plane is kept. The
        // DAC keeps its colours: a text mode scans out black here.
        state_.planes[0].fill(0x20);
        state_.planes[1].fill(0x07);
    }
}

}  // namespace machine
