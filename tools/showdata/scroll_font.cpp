// The scroller's font: 30 cells of 18 x 18 pixels drawn as text, and the colour map, packed into
// an uncompressed IFF "PBM " image whose layout the scroller reads by fixed offsets.
#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "showdata.hpp"

namespace showdata {
namespace {

// Draws the cells into one 550 x 18 image and wraps it, with the colour map, in an IFF file.
// buildScrollFont collects cells and colours through the callback it gives to readPictures, checks
// them with source line numbers, copies the pixels into the image and writes the chunks in a set
// order. Its last step passes the result to checkScrollFont, which tests the bytes at absolute
// offsets without looking at the source, so a change to the layout must be made in both.
constexpr int CellSize = 18;
constexpr int CellCount = 30;
// The 30 cells take 30 * 18 = 540 columns; the last 10 stay background.
constexpr int ImageWidth = 550;
constexpr int ImageHeight = 18;
// The colours start after the FORM header (8 bytes), "PBM " (4), the BMHD chunk (8 + 20) and the
// CMAP header (8), which makes 48. BodyOffset adds the 768 colour bytes and the BODY header: 48 +
// 768 + 8 = 824.
constexpr std::size_t CmapOffset = 48;
constexpr std::size_t BodyOffset = 824;
constexpr std::uint8_t EdgeColour = 247;

// Colour map entries the show depends on: the background (blue may be 200..203, all of which
// become 50 on the 6-bit DAC where the blue ramp ends), the three greys of the intro, the edge.
struct FixedEntry {
    int index;
    std::array<int, 3> rgb;
};
constexpr std::array<FixedEntry, 4> FixedEntries{
    {{1, {83, 83, 83}}, {2, {167, 167, 167}}, {3, {255, 255, 255}}, {247, {47, 43, 199}}}};

// Cells 0..25 are a..z and 26..29 take the four names in order. A cell above 29 would index past
// that array.
std::string cellName(int cell) {
    const char* const names[] = {".", ":", "!", "space"};
    return cell < 26 ? std::string(1, static_cast<char>('a' + cell)) : names[cell - 26];
}

// Searches through cellName, so names and numbers stay in step if the order changes. Unknown
// names, capitals among them, give -1.
int cellIndex(const std::string& name) {
    for (int cell = 0; cell < CellCount; ++cell) {
        if (cellName(cell) == name) {
            return cell;
        }
    }
    return -1;
}

// Glyph width in a cell: 11, 5 for i . : !, 17 for m w; the space cell is blank.
int cellGlyphWidth(int cell) {
    // Has to come before the test for 26 and up, which would give the space a width of 5. The 0
    // also tells buildScrollFont to refuse drawn pixels in this cell.
    if (cell == 29) {
        return 0;
    }
    if (cell == 'i' - 'a' || cell >= 26) {
        return 5;
    }
    if (cell == 'm' - 'a' || cell == 'w' - 'a') {
        return 17;
    }
    return 11;
}

// '-' is not accepted here, unlike in the intro's glyphs, so colour 1 cannot be drawn although the
// colour map must hold it.
int pixelValue(char c) {
    switch (c) {
        case '.':
            return 0;
        case '+':
            return 2;
        case '#':
            return 3;
        case 'o':
            return EdgeColour;
        default:
            return -1;
    }
}

// IFF stores numbers high byte first. The cast keeps the low eight bits of the shifted value, so
// 768 goes out as 0, 0, 3, 0.
void put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}
void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void putId(Bytes& out, const char* id) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(id[i]));
    }
}

std::uint32_t get32(const Bytes& b, std::size_t at) {
    // The casts come before the shifts because a byte is promoted to int, and a top byte of 128 or
    // more shifted by 24 would not fit in one.
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
std::uint32_t get16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 8 | b[at + 1];
}

}  // namespace

Bytes buildScrollFont(const Source& source) {
    std::array<std::array<int, 3>, 256> cmap{};
    // Holds the source line that gave an entry, or 0 if it was not given. It serves the duplicate
    // check, the check for required entries and the line in error messages; entries left out stay
    // black in the finished map.
    std::array<int, 256> cmapLine{};
    std::map<int, Picture> cells;

    const auto command = [&](const std::vector<std::string>& w, int line) -> Picture* {
        if (w[0] == "cmap") {
            if (w.size() != 5) {
                fail(source, line, "\"cmap\" takes an entry number and red, green, blue");
            }
            long n = parseNumber(source, line, w[1], "the colour map entry");
            if (n < 0 || n > 255) {
                fail(source, line, "colour map entries are 0..255");
            }
            if (cmapLine[n] != 0) {
                fail(source, line, "colour map entry " + std::to_string(n) + " is given twice");
            }
            for (int k = 0; k < 3; ++k) {
                long v = parseNumber(source, line, w[2 + k], "a colour component");
                if (v < 0 || v > 255) {
                    fail(source, line, "colour map components are 8-bit: 0..255");
                }
                cmap[n][k] = static_cast<int>(v);
            }
            cmapLine[n] = line;
            return nullptr;
        }
        if (w[0] == "cell") {
            int cell = w.size() == 2 ? cellIndex(w[1]) : -1;
            if (cell < 0) {
                fail(source, line, "\"cell\" names one of a-z, '.', ':', '!' or \"space\"");
            }
            if (cells.count(cell) != 0) {
                fail(source, line, "cell " + w[1] + " is drawn twice");
            }
            return &cells[cell];
        }
        fail(source, line, "expected \"cmap\" or \"cell\", not \"" + w[0] + "\"");
    };
    readPictures(source, CellSize, command, "a cell has 18 rows; this one ends early");

    // The colour map entries the show relies on.
    const std::array<int, 3>& background = cmap[0];
    if (cmapLine[0] == 0 || background[0] != 0 || background[1] != 0 || background[2] < 200 ||
        background[2] > 203) {
        fail(source, cmapLine[0],
             "colour map entry 0 (the background) must be red 0, green 0, blue 200..203, so "
             "that the blue ramp ends on it");
    }
    for (const FixedEntry& e : FixedEntries) {
        if (cmapLine[e.index] == 0 || cmap[e.index] != e.rgb) {
            fail(source, cmapLine[e.index],
                 "colour map entry " + std::to_string(e.index) + " must be (" +
                     std::to_string(e.rgb[0]) + ", " + std::to_string(e.rgb[1]) + ", " +
                     std::to_string(e.rgb[2]) + ")");
        }
    }

    // The pixels: every cell's glyph starts at the cell's left edge, has its class's width,
    // lies within rows 1..16, and uses only the background, the two light greys and the edge.
    std::vector<std::uint8_t> image(ImageWidth * ImageHeight, 0);
    for (int cell = 0; cell < CellCount; ++cell) {
        auto it = cells.find(cell);
        if (it == cells.end()) {
            fail(source, 0, "cell " + cellName(cell) + " is missing");
        }
        const Picture& c = it->second;
        int width = cellGlyphWidth(cell);
        // These start values lie outside the cell, so the first drawn pixel replaces both. A cell
        // with nothing drawn leaves right at -1, which the message below reports as "none".
        int left = CellSize;
        int right = -1;
        for (int y = 0; y < CellSize; ++y) {
            const std::string& row = c.rows[y];
            int line = c.line + 1 + y;
            // Must precede the pixel loop, which indexes 18 characters of the row.
            if (static_cast<int>(row.size()) != CellSize) {
                fail(source, line,
                     "a cell row is 18 pixels, this one has " + std::to_string(row.size()));
            }
            for (int x = 0; x < CellSize; ++x) {
                int v = pixelValue(row[x]);
                if (v < 0) {
                    fail(source, line,
                         std::string("pixel '") + row[x] +
                             "' is not a font colour: '.' background 0, '+' colour 2, '#' "
                             "colour 3, 'o' edge colour 247");
                }
                if (v == 0) {
                    continue;
                }
                // Tested ahead of the width check, which would catch the same pixel but speak of a
                // glyph 0 pixels wide.
                if (width == 0) {
                    fail(source, line, "the space cell must be blank");
                }
                if (x >= width) {
                    fail(source, line,
                         "cell " + cellName(cell) + ": the glyph is " + std::to_string(width) +
                             " pixels wide, but column " + std::to_string(x) + " is drawn");
                }
                if (y == 0 || y == CellSize - 1) {
                    fail(source, line,
                         "cell " + cellName(cell) +
                             ": rows 0 and 17 must stay background (they part the text rows)");
                }
                left = std::min(left, x);
                right = std::max(right, x);
                // Cells lie side by side, so one image row runs through 30 cells. Pixel x = 3, y =
                // 1 of cell 2 lands at 1 * 550 + 2 * 18 + 3 = 589.
                image[y * ImageWidth + cell * CellSize + x] = static_cast<std::uint8_t>(v);
            }
        }
        // Requires drawn pixels in both the first and the last column of the width class: for "a",
        // something in column 0 and something in column 10. Pixels beyond the width were refused
        // above, so this finds glyphs that are too narrow or start too far right.
        if (width != 0 && (left != 0 || right != width - 1)) {
            fail(source, c.line,
                 "cell " + cellName(cell) +
                     ": the glyph must start at the cell's left edge and be " +
                     std::to_string(width) + " pixels wide; it covers columns " +
                     (right < 0 ? std::string("none")
                                : std::to_string(left) + ".." + std::to_string(right)));
        }
    }

    Bytes iff;
    putId(iff, "FORM");
    // An IFF size leaves out the chunk's own id and size field, so FORM holds 10724 - 8 = 10716.
    put32(iff, static_cast<std::uint32_t>(ScrollFontBytes - 8));
    putId(iff, "PBM ");
    putId(iff, "BMHD");
    put32(iff, 20);
    put16(iff, ImageWidth);
    put16(iff, ImageHeight);
    put16(iff, 0);     // x origin
    put16(iff, 0);     // y origin
    iff.push_back(8);  // planes
    iff.push_back(0);  // masking: none
    iff.push_back(0);  // compression: none
    iff.push_back(0);  // pad
    put16(iff, 0);     // transparent colour
    iff.push_back(1);  // x aspect
    iff.push_back(1);  // y aspect
    put16(iff, 640);   // page width
    put16(iff, 480);   // page height
    putId(iff, "CMAP");
    put32(iff, 768);
    for (const auto& rgb : cmap) {
        for (int v : rgb) {
            iff.push_back(static_cast<std::uint8_t>(v));
        }
    }
    // The chunk sizes 20, 768 and 9900 are even, so no pad bytes are written; IFF asks for one
    // after an odd chunk, which would shift whatever follows it.
    putId(iff, "BODY");
    put32(iff, static_cast<std::uint32_t>(image.size()));
    iff.insert(iff.end(), image.begin(), image.end());
    checkScrollFont(source.name, iff);
    return iff;
}

// Stops at the first broken rule by throwing SourceError. The line is 0 because the rules speak of
// byte offsets, not source lines.
void checkScrollFont(const std::string& name, const Bytes& iff) {
    auto broken = [&](std::size_t offset, const std::string& rule) {
        throw SourceError(name, 0, "scroll font byte " + std::to_string(offset) + ": " + rule);
    };
    // Comes first because the reads below are not bounds-checked; the last one is at 824 + 9899 =
    // 10723.
    if (iff.size() != ScrollFontBytes) {
        broken(0, "the IFF image is " + std::to_string(iff.size()) + " bytes, not 10724");
    }
    auto id = [&](std::size_t at, const char* want) {
        if (std::string(iff.begin() + static_cast<long>(at),
                        iff.begin() + static_cast<long>(at) + 4) != want) {
            broken(at, std::string("expected the chunk id \"") + want + "\"");
        }
    };
    auto field = [&](std::size_t at, int bytes, std::uint32_t want, const char* what) {
        std::uint32_t got = bytes == 4 ? get32(iff, at) : bytes == 2 ? get16(iff, at) : iff[at];
        if (got != want) {
            broken(at, std::string(what) + " is " + std::to_string(got) + ", not " +
                           std::to_string(want));
        }
    };
    id(0, "FORM");
    field(4, 4, 10716, "the FORM size");
    id(8, "PBM ");
    id(12, "BMHD");
    field(16, 4, 20, "the BMHD size");
    field(20, 2, ImageWidth, "the width");
    field(22, 2, ImageHeight, "the height");
    field(24, 2, 0, "the x origin");
    field(26, 2, 0, "the y origin");
    field(28, 1, 8, "the plane count");
    field(29, 1, 0, "the masking");
    field(30, 1, 0, "the compression");
    field(31, 1, 0, "the pad byte");
    field(32, 2, 0, "the transparent colour");
    field(34, 1, 1, "the x aspect");
    field(35, 1, 1, "the y aspect");
    field(36, 2, 640, "the page width");
    field(38, 2, 480, "the page height");
    id(40, "CMAP");
    field(44, 4, 768, "the CMAP size");
    id(816, "BODY");
    field(820, 4, 9900, "the BODY size");
    if (iff[CmapOffset] != 0 || iff[CmapOffset + 1] != 0 || iff[CmapOffset + 2] < 200 ||
        iff[CmapOffset + 2] > 203) {
        broken(CmapOffset, "colour map entry 0 must be (0, 0, 200..203)");
    }
    for (const FixedEntry& e : FixedEntries) {
        // Entry 247, for example, is read at 48 + 3 * 247 = 789.
        std::size_t at = CmapOffset + 3 * static_cast<std::size_t>(e.index);
        for (int k = 0; k < 3; ++k) {
            if (iff[at + k] != e.rgb[k]) {
                broken(at, "colour map entry " + std::to_string(e.index) + " is not (" +
                               std::to_string(e.rgb[0]) + ", " + std::to_string(e.rgb[1]) + ", " +
                               std::to_string(e.rgb[2]) + ")");
            }
        }
    }
    for (std::size_t i = 0; i < 9900; ++i) {
        std::uint8_t v = iff[BodyOffset + i];
        if (v != 0 && v != 2 && v != 3 && v != EdgeColour) {
            broken(BodyOffset + i, "pixel colour " + std::to_string(v) +
                                       " is not one of the font colours 0, 2, 3, 247");
        }
        // Turns the running index back into row and column: i = 589 gives row 1, column 39, which
        // is column 3 of cell 2.
        std::size_t y = i / ImageWidth;
        std::size_t x = i % ImageWidth;
        // Limited to the 540 cell columns. The spare ones are covered over their full height by
        // the next test, which starts at 29 * 18 = 522, the left edge of the space cell.
        if (v != 0 && x < CellCount * CellSize && (y == 0 || y == ImageHeight - 1)) {
            broken(BodyOffset + i, "rows 0 and 17 of every cell must be background");
        }
        if (v != 0 && x >= 29 * CellSize) {
            broken(BodyOffset + i, "the space cell and columns 540..549 must be background");
        }
    }
}

}  // namespace showdata
