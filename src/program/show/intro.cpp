#include "program/show/intro.hpp"

#include "pc/pc.hpp"
#include "pc/vga_ports.hpp"
#include "program/show/show_data.hpp"
#include "program/show/vga_io.hpp"

namespace show {

namespace {

constexpr std::uint16_t kScreenBytes = 64000;
constexpr std::uint16_t kPictureOffset = 19200;  // row 60
constexpr std::uint16_t kPictureBytes = 23200;
constexpr unsigned kDarkPause = 530;
constexpr std::uint8_t kFirstPictureColour = 5;
constexpr unsigned kPictureComponents = 753;  // colours 5..255
constexpr std::uint8_t kLastFadedColour = 250;
constexpr unsigned kFadeSteps = 15;
constexpr unsigned kFadeStepRetraces = 4;
constexpr std::uint16_t kCommandAdvance = 13;
constexpr unsigned kGlyphRows = 16;
constexpr std::uint16_t kScreenWidth = 320;
constexpr unsigned kGlyphEntries = 28;

// The three glyph classes, fixed by the character.
struct GlyphClass {
    std::uint8_t width;
    std::uint8_t advance;
};
constexpr GlyphClass kNormal{11, 13};
constexpr GlyphClass kNarrow{5, 6};
constexpr GlyphClass kWide{17, 18};

bool isLetter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || c == '.' || c == '!';
}

GlyphClass classOf(std::uint8_t c) {
    if (c == 'I' || c == '.' || c == '!') {
        return kNarrow;
    }
    if (c == 'M' || c == 'W') {
        return kWide;
    }
    return kNormal;
}

// GlyphTable entry: A..Z are 0..25, the full stop 26 and the exclamation mark 27 (the codes
// after Z, 5Bh and 5Ch).
unsigned entryOf(std::uint8_t c) {
    if (c == '.') {
        return 26;
    }
    if (c == '!') {
        return 27;
    }
    return static_cast<unsigned>(c - 'A');
}

void waitRetraces(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        kVgaIo.waitRetrace();
    }
}

void drawPicture() {
    const pc::FarBytes picture(TitlePicture);
    for (std::uint16_t i = 0; i < kPictureBytes; ++i) {
        kVgaIo.videoMemory.write(static_cast<std::uint16_t>(kPictureOffset + i), picture[i]);
    }
}

void loadPicturePalette() {
    kVgaIo.selectDacColour(kFirstPictureColour);
    for (unsigned i = 0; i < kPictureComponents; ++i) {
        kVgaIo.writeDacComponent(introState.palette[kFirstPictureColour * 3 + i]);
    }
}

// Draws the letter's glyph at the cursor: non-zero bytes are written, zero bytes leave the
// screen as it is. No clipping: offsets run on past column 319 and wrap at 65,536.
void drawLetter(std::uint8_t c) {
    const GlyphClass glyphClass = classOf(c);
    const unsigned entry = entryOf(c);
    const pc::FarBytes glyphs(GlyphTable);
    const unsigned offset = glyphs[entry * 2] | glyphs[entry * 2 + 1] << 8;
    const pc::FarBytes bitmap = glyphs + (kGlyphEntries * 2 + offset);
    unsigned next = 0;
    std::uint16_t at = introState.cursor;
    const auto rowSkip = static_cast<std::uint16_t>(kScreenWidth - glyphClass.width);
    for (unsigned y = 0; y < kGlyphRows; ++y) {
        for (unsigned x = 0; x < glyphClass.width; ++x) {
            const std::uint8_t b = bitmap[next++];
            if (b != 0) {
                kVgaIo.videoMemory.write(at, b);
            }
            ++at;
        }
        at = static_cast<std::uint16_t>(at + rowSkip);
    }
}

// Fade: 15 steps, each lowering every component of colours 5..250 of the working palette by one
// (not below 0), loading them, and waiting 4 retraces.
void fade() {
    for (unsigned step = 0; step < kFadeSteps; ++step) {
        kVgaIo.selectDacColour(kFirstPictureColour);
        for (unsigned i = kFirstPictureColour * 3; i < (kLastFadedColour + 1u) * 3; ++i) {
            if (introState.palette[i] != 0) {
                --introState.palette[i];
            }
            kVgaIo.writeDacComponent(introState.palette[i]);
        }
        waitRetraces(kFadeStepRetraces);
    }
}

// ClearRedraw: the screen to colour 0 and the picture drawn again; the palette stays as it is.
void clearRedraw() {
    for (std::uint16_t i = 0; i < kScreenBytes; ++i) {
        kVgaIo.videoMemory.write(i, 0);
    }
    drawPicture();
}

}  // namespace

bool keyWaiting() {
    return pc::biosKeyWaiting();
}

void runScript(const std::uint8_t (&scriptBytes)[kScriptStorageBytes]) {
    const pc::FarBytes script(scriptBytes);
    for (;;) {
        const std::uint8_t op = script[introState.scriptPos];
        // Operand n of the command (read only by the commands that have operands).
        auto operand = [&script](unsigned n) {
            return script[static_cast<std::uint8_t>(introState.scriptPos + n)];
        };
        std::uint8_t length = 1;
        std::uint16_t advance = kCommandAdvance;
        switch (op) {
            case script_op::kEnd:
                return;
            case script_op::kWait:
                waitRetraces(operand(1) == 0 ? 65536u : operand(1));
                length = 2;
                break;
            case script_op::kFade:
                fade();
                break;
            case script_op::kClearRedraw:
                clearRedraw();
                break;
            case script_op::kLocate:
                introState.cursor = static_cast<std::uint16_t>(operand(1) << 8 | operand(2));
                length = 3;
                break;
            default:
                if (isLetter(op)) {
                    drawLetter(op);
                    advance = classOf(op).advance;
                }
                // Any other byte is skipped like a one-byte command.
                break;
        }
        introState.scriptPos = static_cast<std::uint8_t>(introState.scriptPos + length);
        introState.cursor = static_cast<std::uint16_t>(introState.cursor + advance);
        if (keyWaiting()) {
            return;
        }
    }
}

void runIntro() {
    // The working palette starts as a copy of the title palette.
    for (unsigned i = 0; i < 768; ++i) {
        introState.palette[i] = pc::FarBytes(TitlePalette)[i];
    }
    kVgaIo.setVideoMode(vga::kMode13h);
    kVgaIo.selectDacColour(0);
    for (unsigned i = 0; i < sizeof IntroColours; ++i) {
        kVgaIo.writeDacComponent(pc::FarBytes(IntroColours)[i]);
    }
    kVgaIo.selectDacColour(kFirstPictureColour);
    for (unsigned i = 0; i < kPictureComponents; ++i) {
        kVgaIo.writeDacComponent(0);
    }
    drawPicture();
    waitRetraces(kDarkPause);
    loadPicturePalette();
    runScript(IntroScript);
}

}  // namespace show
