// The intro's glyphs and colours: pixel art in text, one glyph of 16 rows per character, built
// into the offset table and bitmaps the intro draws from.
#include <array>
#include <map>
#include <string>

#include "showdata.hpp"

namespace showdata {
namespace {

// Turns the glyph source into a colour table and one byte array that holds offsets followed by
// pixels. buildIntroFont gives readPictures a callback that checks colour lines at once and files
// glyph pictures by character; a second pass then walks the 28 entries in table order, so the
// source may draw its glyphs in a different order. introGlyphWidth decides both which characters
// have a glyph and how wide their rows must be. The script assembler uses it too, so a new width
// moves the offsets here and the pen there.
constexpr int GlyphRows = 16;
constexpr int GlyphEntries = 28;  // A..Z, full stop, exclamation mark

// The intro screen's colours 0..3: black, dark grey, mid grey, white.
constexpr std::array<std::array<int, 3>, 4> IntroGreys{
    {{0, 0, 0}, {20, 20, 20}, {41, 41, 41}, {63, 63, 63}}};

// Sets the table order: entries 0..25 are A..Z, 26 is '.' and 27 is '!'. A larger number would
// also come out as '!'.
char entryCharacter(int entry) {
    return entry < 26 ? static_cast<char>('A' + entry) : entry == 26 ? '.' : '!';
}

// Returns -1 for an unknown character because 0 is a real pixel value.
int pixelValue(char c) {
    switch (c) {
        case '.':
            return 0;
        case '-':
            return 1;
        case '+':
            return 2;
        case '#':
            return 3;
        default:
            return -1;
    }
}

}  // namespace

// A width of 0 means that the character has no glyph, and callers use it as that test. Lowercase
// letters, digits and the space get 0.
int introGlyphWidth(char c) {
    if (c == 'I' || c == '.' || c == '!') {
        return 5;
    }
    if (c == 'M' || c == 'W') {
        return 17;
    }
    return c >= 'A' && c <= 'Z' ? 11 : 0;
}

IntroFont buildIntroFont(const Source& source) {
    std::map<char, Picture> glyphs;
    std::array<bool, 4> colourSeen{};
    IntroFont font;
    font.introColours.assign(IntroColoursBytes, 0);

    const auto command = [&](const std::vector<std::string>& w, int line) -> Picture* {
        if (w[0] == "colour") {
            if (w.size() != 5) {
                fail(source, line, "\"colour\" takes a colour number and red, green, blue");
            }
            long n = parseNumber(source, line, w[1], "the colour number");
            if (n < 0 || n > 3) {
                fail(source, line, "the intro colours are 0..3");
            }
            for (int k = 0; k < 3; ++k) {
                long v = parseNumber(source, line, w[2 + k], "a colour component");
                if (v != IntroGreys[n][k]) {
                    fail(source, line,
                         "intro colour " + std::to_string(n) + " must be (" +
                             std::to_string(IntroGreys[n][0]) + ", " +
                             std::to_string(IntroGreys[n][1]) + ", " +
                             std::to_string(IntroGreys[n][2]) + ")");
                }
                // Colour n takes bytes 3n to 3n + 2, so white, colour 3, fills bytes 9..11. A
                // repeated colour line is accepted, since it must carry the same values.
                font.introColours[n * 3 + k] = static_cast<std::uint8_t>(v);
            }
            colourSeen[n] = true;
            return nullptr;
        }
        if (w[0] == "glyph") {
            if (w.size() != 2 || w[1].size() != 1 || introGlyphWidth(w[1][0]) == 0) {
                fail(source, line, "\"glyph\" names one of A-Z, '.' or '!'");
            }
            char c = w[1][0];
            if (glyphs.count(c) != 0) {
                fail(source, line, std::string("glyph ") + c + " is drawn twice");
            }
            // The pointer stays valid while later glyphs are added, because std::map does not move
            // its elements on insertion.
            return &glyphs[c];
        }
        fail(source, line, "expected \"colour\" or \"glyph\", not \"" + w[0] + "\"");
    };
    readPictures(source, GlyphRows, command, "a glyph has 16 rows; this one ends early");
    for (int n = 0; n < 4; ++n) {
        if (!colourSeen[n]) {
            fail(source, 0, "intro colour " + std::to_string(n) + " is not given");
        }
    }

    font.glyphTable.assign(2 * GlyphEntries, 0);
    for (int entry = 0; entry < GlyphEntries; ++entry) {
        char c = entryCharacter(entry);
        auto it = glyphs.find(c);
        if (it == glyphs.end()) {
            fail(source, 0, std::string("glyph ") + c + " is missing");
        }
        const Picture& g = it->second;
        int width = introGlyphWidth(c);
        // Offsets count from the end of the 56-byte table, and this one must be taken before the
        // glyph's own pixels are appended. A is 11 * 16 = 176 bytes, so B starts at 176 and C at
        // 352, stored low byte first as 0x60, 0x01.
        std::size_t offset = font.glyphTable.size() - 2 * GlyphEntries;
        font.glyphTable[2 * entry] = static_cast<std::uint8_t>(offset & 0xFF);
        font.glyphTable[2 * entry + 1] = static_cast<std::uint8_t>(offset >> 8);
        for (int y = 0; y < GlyphRows; ++y) {
            const std::string& row = g.rows[y];
            int line = g.line + 1 + y;
            if (static_cast<int>(row.size()) != width) {
                fail(source, line,
                     std::string("glyph ") + c + " must be " + std::to_string(width) +
                         " pixels wide (" +
                         (width == 11  ? "normal class"
                          : width == 5 ? "narrow class: I . !"
                                       : "wide class: M W") +
                         "), this row has " + std::to_string(row.size()));
            }
            for (char p : row) {
                int v = pixelValue(p);
                if (v < 0) {
                    fail(source, line,
                         std::string("pixel '") + p +
                             "' is not a glyph colour: '.' transparent, '-' colour 1, '+' "
                             "colour 2, '#' colour 3");
                }
                font.glyphTable.push_back(static_cast<std::uint8_t>(v));
            }
        }
    }
    // The 28 widths add up to 302, so the table comes to 56 + 16 * 302 = 4888 bytes.
    if (font.glyphTable.size() != GlyphTableBytes) {
        fail(source, 0,
             "the glyph table is " + std::to_string(font.glyphTable.size()) + " bytes, not " +
                 std::to_string(GlyphTableBytes));
    }
    return font;
}

}  // namespace showdata
