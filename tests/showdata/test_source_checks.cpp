// The showdata tool refuses broken sources with a message naming the file, the line and the
// rule. Each case takes the project's own source, breaks one line, and expects the build to stop
// at exactly that line.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "showdata.hpp"

namespace {

using showdata::Source;
using showdata::SourceError;

// The second argument is the name that errors carry, so a refusal reports the path relative to the
// project and not the absolute one.
Source loadAsset(const std::string& file) {
    return showdata::loadSource(std::string(GLIMSA_SOURCE_DIR) + "/assets/show/" + file,
                                "assets/show/" + file);
}

// Runs the builder that reads the given file. The title needs two sources, so the one not under
// test is loaded unchanged and a refusal can only come from the broken one. Any name not listed
// falls to the last branch and is treated as the title palette, so a new source file needs its own
// branch.
void buildAsset(const std::string& file, const Source& source) {
    if (file == "intro-font.txt") {
        showdata::buildIntroFont(source);
    } else if (file == "intro-script.txt") {
        showdata::assembleIntroScript(source);
    } else if (file == "scroll-font.txt") {
        showdata::buildScrollFont(source);
    } else if (file == "scroll-text.txt") {
        showdata::buildScrollText(source);
    } else if (file == "title-logo.txt") {
        showdata::buildTitle(source, loadAsset("title-palette.txt"));
    } else {
        showdata::buildTitle(loadAsset("title-logo.txt"), source);
    }
}

struct BrokenLine {
    const char* name;
    const char* file;
    // The whole line must match, runs of spaces included, so reformatting an asset means updating
    // its anchor here.
    const char* anchor;  // the first line with this exact text ...
    // 0 replaces the anchor itself; 1 under a glyph or cell header is the picture's row 0.
    int below;           // ... and the line this many lines below it is replaced
    const char* replacement;
    const char* message;  // part of the expected rule
};

// Each replacement breaks one rule, often by the smallest step: 64 where a palette component may
// reach 63, or ten columns where glyph A needs eleven. In ScrollGlyphTooWide the drawing fills
// columns 0 to 10, then a gap, then a pixel in column 12, which an 11-pixel glyph cannot have. The
// names become test names, so they must be unique and hold only letters, digits and underscores.
const BrokenLine BrokenLines[] = {
    {"GlyphOneColumnShort", "intro-font.txt", "glyph A", 1, "..........",
     "glyph A must be 11 pixels wide (normal class)"},
    {"NarrowGlyphAsWide", "intro-font.txt", "glyph I", 3, "###..........++",
     "glyph I must be 5 pixels wide (narrow class: I . !)"},
    {"GlyphPixelOutsideColours", "intro-font.txt", "glyph B", 2, "##x########",
     "pixel 'x' is not a glyph colour"},
    {"IntroGreyChanged", "intro-font.txt", "colour 2  41 41 41", 0, "colour 2  40 40 40",
     "intro colour 2 must be (41, 41, 41)"},
    {"WaitTooShort", "intro-script.txt", "wait 195", 0, "wait 190",
     "command 2 is wait 190 where the intro's sequence needs wait 195"},
    {"WordTooLong", "intro-script.txt", "word DARK", 0, "word DARKER",
     "is a word of 6 characters where the intro's sequence needs a word of 4 characters"},
    {"LocateOffRow", "intro-script.txt", "locate 103 104", 0, "locate 103 100",
     "where the intro's sequence needs locate 103 104"},
    {"MissingFade", "intro-script.txt", "fade", 0, "wait 60",
     "is wait 60 where the intro's sequence needs fade"},
    {"LowerCaseWord", "intro-script.txt", "word THESE", 0, "word These", "'h' has no intro glyph"},
    {"ScrollPixelOutsideColours", "scroll-font.txt", "cell a", 5, "o##o...o##o...-...",
     "pixel '-' is not a font colour"},
    {"ScrollGlyphTooWide", "scroll-font.txt", "cell a", 5, "o##o...o##o.o.....",
     "cell a: the glyph is 11 pixels wide, but column 12 is drawn"},
    {"SpaceCellDrawn", "scroll-font.txt", "cell space", 5, "....#.............",
     "the space cell must be blank"},
    {"ScrollGlyphInRowZero", "scroll-font.txt", "cell b", 1, "o.................",
     "cell b: rows 0 and 17 must stay background"},
    {"BackgroundNotBlue", "scroll-font.txt", "cmap   0    0   0 203", 0, "cmap 0 0 0 199",
     "colour map entry 0 (the background) must be red 0, green 0, blue 200..203"},
    {"EdgeColourChanged", "scroll-font.txt", "cmap 247   47  43 199", 0, "cmap 247 47 43 198",
     "colour map entry 247 must be (47, 43, 199)"},
    {"ScrollTextCapital", "scroll-text.txt", "|     glimsa!     |", 0, "|     Glimsa!     |",
     "row 2: character 'G' is not in the scroller font"},
    {"ScrollTextRowTooShort", "scroll-text.txt", "|     glimsa!     |", 0, "|    glimsa!     |",
     "row 2 must hold exactly 17 characters"},
    {"ScrollTextBlankRowUsed", "scroll-text.txt", "|     glimsa!     |", 1, "|        .        |",
     "row 3 (a gap between sections): must be blank"},
    {"HeadingWithoutColon", "scroll-text.txt", "|credits:         |", 0, "|credits          |",
     "row 11 (the credits heading): must start at the left and end with a colon"},
    {"NameNotRightAligned", "scroll-text.txt", "|          tessaly|", 0, "|         tessaly |",
     "row 14 (the credits: three roles with three or four names each)"},
    {"PaletteComponentTooHigh", "title-palette.txt", "ramp  11  26    6 10 34    26 38 60", 0,
     "ramp  11  26    6 10 34    26 38 64", "palette components are 6-bit: 0..63"},
    {"LogoColourNotDimmed", "title-logo.txt", "colours bar          127 162", 0,
     "colours bar 127 251", "picture colours must lie within 5..250"},
    {"LogoColourIsLetterColour", "title-logo.txt", "colours outline      107 110", 0,
     "colours outline 3 4", "picture colours must lie within 5..250"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BrokenLine; without it a failing case would be printed as raw bytes.
void PrintTo(const BrokenLine& c, std::ostream* os) {
    *os << c.name;
}

class BrokenSource : public testing::TestWithParam<BrokenLine> {};

TEST_P(BrokenSource, IsRefusedAtItsLine) {
    const BrokenLine& c = GetParam();
    // A fresh copy is loaded for each case, so one case's damage does not reach the next.
    Source source = loadAsset(c.file);
    // Stays negative when no line matches, unless the anchor is found; the assertion after the
    // loop then stops the test before the index is used.
    int at = -1;
    for (std::size_t i = 0; i < source.lines.size(); ++i) {
        if (source.lines[i] == c.anchor) {
            at = static_cast<int>(i) + c.below;
            break;
        }
    }
    ASSERT_GE(at, 0) << "anchor line not found: " << c.anchor;
    source.lines[at] = c.replacement;
    try {
        buildAsset(c.file, source);
        // FAIL records the failure and returns from the test; it is reached only if the builder
        // did not throw.
        FAIL() << "the broken source was accepted";
    } catch (const SourceError& e) {
        EXPECT_EQ(e.file(), std::string("assets/show/") + c.file);
        EXPECT_NE(e.rule().find(c.message), std::string::npos) << e.what();
        EXPECT_EQ(e.line(), at + 1) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(ShowSources, BrokenSource, testing::ValuesIn(BrokenLines),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the broken cases: the unchanged sources must pass, so that a refusal there is
// due to the one replaced line.
TEST(ShowSources, ProjectSourcesAreAccepted) {
    EXPECT_NO_THROW(showdata::buildShowData(std::string(GLIMSA_SOURCE_DIR) + "/assets/show"));
}

TEST(ShowSources, MissingGlyphIsNamed) {
    Source font = showdata::sourceFromText("font.txt",
                                           "colour 0 0 0 0\ncolour 1 20 20 20\n"
                                           "colour 2 41 41 41\ncolour 3 63 63 63\n");
    try {
        showdata::buildIntroFont(font);
        FAIL() << "a font without glyphs was accepted";
    } catch (const SourceError& e) {
        EXPECT_STREQ(e.what(), "font.txt:0: glyph A is missing");
    }
}

TEST(ShowSources, ScriptThatStopsEarlyIsRefused) {
    Source script = showdata::sourceFromText("script.txt", "locate 0 0\nwait 195\nend\n");
    try {
        showdata::assembleIntroScript(script);
        FAIL() << "a short script was accepted";
    } catch (const SourceError& e) {
        EXPECT_STREQ(e.what(),
                     "script.txt:3: command 3 is end where the intro's sequence needs locate 0 0");
    }
}

// A font whose last picture is cut short by the end of the file is refused at that picture's
// header line, whichever font it is.
TEST(ShowSources, PictureCutShortIsRefusedAtItsHeader) {
    struct Case {
        const char* file;
        const char* header;  // the word that starts a picture's header line
        const char* message;
    };
    const Case cases[] = {
        {"intro-font.txt", "glyph", "a glyph has 16 rows; this one ends early"},
        {"scroll-font.txt", "cell", "a cell has 18 rows; this one ends early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Source source = loadAsset(c.file);
        // The size serves as "not found"; the loop overwrites it at each header, so the last
        // picture wins.
        std::size_t last = source.lines.size();
        for (std::size_t i = 0; i < source.lines.size(); ++i) {
            // rfind with position 0 tests only the start of the line, and the added space keeps a
            // longer word with the same beginning from matching.
            if (source.lines[i].rfind(std::string(c.header) + " ", 0) == 0) {
                last = i;
            }
        }
        ASSERT_LT(last, source.lines.size());
        // The cut must fall in the last picture: in an earlier one, the following header would be
        // read as a bad row instead of the end of the file.
        source.lines.resize(last + 4);  // the header and three rows
        try {
            buildAsset(c.file, source);
            FAIL() << "the cut picture was accepted";
        } catch (const SourceError& e) {
            // The rule is compared in full here, and the line is that of the header, not that of
            // the last row left.
            EXPECT_EQ(e.rule(), c.message) << e.what();
            EXPECT_EQ(e.line(), static_cast<int>(last) + 1) << e.what();
        }
    }
}

// The scroller reads the IFF image by fixed offsets, so every header field must sit where it
// expects it: a changed size is refused with the byte offset of the field.
struct BrokenIff {
    const char* name;
    // The byte to change, which may lie inside a field, while the message gives the offset where
    // the field starts.
    std::size_t offset;
    std::uint8_t value;
    const char* message;
};

// The sizes are big-endian, so one changed byte gives the number in the message: byte 7 turns
// 0x29DC into 0x29DD, 10717, and byte 46 turns 0x0300 into 0x0200, 512. PixelColour255 hits row 1,
// column 1. PixelInSpaceCell hits row 5, column 525, in cell 29; its colour 3 is a font colour, so
// only the blank-cell rule can refuse it.
const BrokenIff BrokenIffs[] = {
    {"FormSize", 7, 0xDD, "scroll font byte 4: the FORM size is 10717, not 10716"},
    {"FormType", 11, 'X', "scroll font byte 8: expected the chunk id \"PBM \""},
    {"Width", 21, 0x28, "scroll font byte 20: the width is 552, not 550"},
    {"Compression", 30, 1, "scroll font byte 30: the compression is 1, not 0"},
    {"CmapSize", 46, 0x02, "scroll font byte 44: the CMAP size is 512, not 768"},
    {"BodySize", 823, 0xAD, "scroll font byte 820: the BODY size is 9901, not 9900"},
    {"PixelColour255", 824 + 550 + 1, 255,
     "scroll font byte 1375: pixel colour 255 is not one of the font colours 0, 2, 3, 247"},
    {"PixelInSpaceCell", 824 + 550 * 5 + 18 * 29 + 3, 3,
     "the space cell and columns 540..549 must be background"},
};

void PrintTo(const BrokenIff& c, std::ostream* os) {
    *os << c.name;
}

class BrokenScrollFont : public testing::TestWithParam<BrokenIff> {};

TEST_P(BrokenScrollFont, IsRefusedWithItsOffset) {
    const BrokenIff& c = GetParam();
    // The image is built from the good source and damaged afterwards, so the check sees faults
    // that the text source could not express.
    showdata::Bytes iff = showdata::buildScrollFont(loadAsset("scroll-font.txt"));
    iff[c.offset] = c.value;
    try {
        showdata::checkScrollFont("font", iff);
        FAIL() << "the broken image was accepted";
    } catch (const SourceError& e) {
        EXPECT_NE(e.rule().find(c.message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(ShowSources, BrokenScrollFont, testing::ValuesIn(BrokenIffs),
                         [](const auto& info) { return std::string(info.param.name); });

// The header still announces 9900 body bytes, but the image ends one byte sooner, so the check
// must compare the sizes with the real length.
TEST(ShowSources, TruncatedScrollFontIsRefused) {
    showdata::Bytes iff = showdata::buildScrollFont(loadAsset("scroll-font.txt"));
    iff.pop_back();
    EXPECT_THROW(showdata::checkScrollFont("font", iff), SourceError);
}

}  // namespace
