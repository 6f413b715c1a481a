#include "program/show/end_scroller.hpp"

#include "pc/pc.hpp"
#include "pc/pc_ports.hpp"
#include "pc/vga_ports.hpp"
#include "program/show/show_data.hpp"
#include "program/show/vga_io.hpp"

namespace show {

namespace {

constexpr unsigned kHoldRetraces = 150;
constexpr unsigned kRampFrames = 203;  // CBh
constexpr std::uint8_t kEscapeMake = 0x01;
constexpr unsigned kScrollerColours = 255;  // 0..254: colour 255 keeps the mode's default
constexpr unsigned kCmapAt = 48;            // ScrollFont colour map: 256 x 8-bit RGB
constexpr unsigned kBodyAt = 824;           // ScrollFont pixels: 18 rows of 550
constexpr unsigned kFontWidth = 550;
constexpr unsigned kCellSize = 18;
constexpr unsigned kBlankCell = 29;
constexpr std::uint16_t kLineBytes = 80;        // per plane
constexpr std::uint16_t kTwinDistance = 32000;  // 400 lines
constexpr std::uint16_t kLastStartAddress = 31920;
constexpr std::uint8_t kTextColumns = 17;
constexpr std::uint16_t kTextEnd = 1908;
constexpr unsigned kLeftMargin = 7;

void waitRetraces(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        kVgaIo.waitRetrace();
    }
}

// Black to blue: colour 0's blue component goes up one level every 4 frames, 0 to 50. Escape
// ends the ramp after any frame but the last.
void blueRamp() {
    unsigned i = 0;
    for (;;) {
        kVgaIo.waitRetrace();
        kVgaIo.selectDacColour(0);
        kVgaIo.writeDacComponent(0);
        kVgaIo.writeDacComponent(0);
        kVgaIo.writeDacComponent(static_cast<std::uint8_t>(i / 4));
        if (++i == kRampFrames || escapeDown()) {
            return;
        }
    }
}

// Colours 0..254 from the font's colour map, 8-bit components shifted to 6 bits.
void loadScrollerPalette() {
    for (unsigned k = 0; k < kScrollerColours; ++k) {
        kVgaIo.selectDacColour(static_cast<std::uint8_t>(k));
        for (unsigned c = 0; c < 3; ++c) {
            kVgaIo.writeDacComponent(
                static_cast<std::uint8_t>(pc::FarBytes(ScrollFont)[kCmapAt + k * 3 + c] >> 2));
        }
    }
}

// Chain-4 and odd/even off, doubleword off, byte addressing, every line scanned once, all
// planes enabled; then all four planes cleared.
void unchainedSetup() {
    kVgaIo.writeSequencer(vga::seq::kMemoryMode, 0x06);
    kVgaIo.writeCrtc(vga::crtc::kUnderline, 0x00);
    kVgaIo.writeCrtc(vga::crtc::kModeControl, 0xE3);
    kVgaIo.writeCrtc(vga::crtc::kMaxScanLine, 0x00);
    kVgaIo.writeSequencer(vga::seq::kMapMask, vga::seq::kAllPlanes);
    for (std::uint32_t offset = 0; offset < vga::kPlaneBytes; ++offset) {
        kVgaIo.videoMemory.write(static_cast<std::uint16_t>(offset), 0);
    }
}

// Writes LineBuffer row `lineInRow` as the line just above the coming view and as its twin at
// the view's bottom, plane by plane.
void writeScrollLine() {
    ScrollerState& s = scrollerState;
    const auto base = static_cast<std::uint16_t>(s.startAddress - kLineBytes);
    const std::uint8_t* row = s.lineBuffer.rows[s.lineInRow];
    for (unsigned plane = 0; plane < 4; ++plane) {
        kVgaIo.writeSequencer(vga::seq::kMapMask, static_cast<std::uint8_t>(1u << plane));
        for (std::uint16_t j = 0; j < kLineBytes; ++j) {
            kVgaIo.videoMemory.write(static_cast<std::uint16_t>(base + j), row[plane + 4 * j]);
        }
        for (std::uint16_t j = 0; j < kLineBytes; ++j) {
            kVgaIo.videoMemory.write(static_cast<std::uint16_t>(base + kTwinDistance + j),
                                     row[plane + 4 * j]);
        }
    }
}

// Pixel line `lineInRow` of the text row at `textPos` into LineBuffer row `lineInRow`.
void renderTextLine() {
    ScrollerState& s = scrollerState;
    std::uint8_t* row = s.lineBuffer.rows[s.lineInRow];
    const pc::FarBytes pixels = pc::FarBytes(ScrollFont) + (kBodyAt + kFontWidth * s.lineInRow);
    for (unsigned k = 0; k < kTextColumns; ++k) {
        const unsigned cell = scrollFontCell(pc::FarBytes(ScrollText)[s.textPos + k]);
        for (unsigned x = 0; x < kCellSize; ++x) {
            row[kLeftMargin + kCellSize * k + x] = pixels[kCellSize * cell + x];
        }
    }
}

}  // namespace

bool escapeDown() {
    return pc::in8(pcport::kKeyboardData) == kEscapeMake;
}

std::uint8_t scrollFontCell(std::uint8_t character) {
    // Full stop, colon, exclamation mark and space stand in for the four codes after z.
    switch (character) {
        case '.':
            return 26;
        case ':':
            return 27;
        case '!':
            return 28;
        case ' ':
            return 29;
        default:
            break;
    }
    if (character >= 'a' && character <= 'z') {
        return static_cast<std::uint8_t>(character - 'a');
    }
    return kBlankCell;
}

void runEndScroller() {
    ScrollerState& s = scrollerState;
    waitRetraces(kHoldRetraces);
    kVgaIo.setVideoMode(vga::kMode13h);
    blueRamp();
    loadScrollerPalette();
    unchainedSetup();
    for (;;) {
        kVgaIo.waitRetrace();
        writeScrollLine();
        s.startAddress = static_cast<std::uint16_t>(s.startAddress + kLineBytes);
        if (s.startAddress > kLastStartAddress) {
            s.startAddress = 0;
        }
        kVgaIo.setStartAddress(s.startAddress);
        if (s.lineInRow == 0) {
            s.textPos = static_cast<std::uint16_t>(s.textPos + kTextColumns);
            if (s.textPos >= kTextEnd) {
                break;
            }
        }
        if (++s.lineInRow == kCellSize) {
            s.lineInRow = 0;
        }
        renderTextLine();
        if (escapeDown()) {
            break;
        }
    }
    kVgaIo.setVideoMode(vga::kMode03h);
}

}  // namespace show
