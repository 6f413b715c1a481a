// The show data linked into the program has the layout the intro and the scroller read it by:
// glyph offsets, script bytes and timing, the IFF header, the colours and the text rows.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

#include "program/show/show_data.hpp"

namespace {

TEST(ShowData, GlyphOffsetsFollowTheWidthClasses) {
    // A..Z, full stop, exclamation mark.
    const std::array<int, 28> offsets{0,    176,  352,  528,  704,  880,  1056, 1232, 1408, 1488,
                                      1664, 1840, 2016, 2288, 2464, 2640, 2816, 2992, 3168, 3344,
                                      3520, 3696, 3872, 4144, 4320, 4496, 4672, 4752};
    for (int i = 0; i < 28; ++i) {
        // Low byte first; the shift binds tighter than the OR, so M's 2016 is read as 0xE0 | 0x07
        // << 8.
        int got = show::GlyphTable[2 * i] | show::GlyphTable[2 * i + 1] << 8;
        EXPECT_EQ(got, offsets[i]) << "entry " << i;
    }
}

TEST(ShowData, GlyphPixelsAreTransparentOrGrey) {
    // The pixels start at byte 56, after 28 two-byte offsets.
    for (std::size_t i = 56; i < sizeof show::GlyphTable; ++i) {
        ASSERT_LE(show::GlyphTable[i], 3) << "glyph byte " << i - 56;
    }
}

TEST(ShowData, IntroColoursAreBlackAndThreeGreys) {
    const std::uint8_t want[12] = {0, 0, 0, 20, 20, 20, 41, 41, 41, 63, 63, 63};
    EXPECT_EQ(std::memcmp(show::IntroColours, want, 12), 0);
}

TEST(ShowData, ScriptCommandsSitAtTheirBytes) {
    const std::uint8_t* s = show::IntroScript;
    // Locate (0xFE) with a two-byte screen offset, then wait (0x20) with its count, 195.
    const std::uint8_t firstLocate[] = {0xFE, 0x00, 0x00, 0x20, 195};
    EXPECT_EQ(std::memcmp(s, firstLocate, 5), 0);
    EXPECT_EQ(s[25], 0xFA);  // Fade
    // Locate's operand is row * 320 + column, high byte first: 73 * 320 = 23360 = 0x5B40.
    const std::uint8_t row73[] = {0xFE, 0x5B, 0x40};
    const std::uint8_t row103[] = {0xFE, 0x80, 0xC0};
    // The second offset, 0x8128 = 33064, is 103 * 320 + 104: row 103, column 104.
    const std::uint8_t lastLocates[] = {0xFE, 0x00, 0x00, 0xFE, 0x81, 0x28};
    EXPECT_EQ(std::memcmp(s + 26, row73, 3), 0);
    EXPECT_EQ(std::memcmp(s + 57, row103, 3), 0);
    EXPECT_EQ(s[87], 0xFD);  // ClearRedraw
    EXPECT_EQ(std::memcmp(s + 88, row73, 3), 0);
    EXPECT_EQ(std::memcmp(s + 91, "...", 3), 0);
    EXPECT_EQ(std::memcmp(s + 123, lastLocates, 6), 0);
    EXPECT_EQ(s[133], '!');
    EXPECT_EQ(s[134], 0x20);
    EXPECT_EQ(s[135], 50);
    EXPECT_EQ(s[136], 0xFF);  // End
}

TEST(ShowData, ScriptStorageHoldsEveryEightBitPositionAndEndsInEnd) {
    // The interpreter's position is 8 bits wide, operands included: all 256 positions must lie
    // inside the storage, and everything after the script's own End must be End too.
    ASSERT_EQ(sizeof show::IntroScript, 256u);
    // The script's own End is byte 136, so the filler starts at 137.
    for (std::size_t i = 137; i < sizeof show::IntroScript; ++i) {
        EXPECT_EQ(show::IntroScript[i], 0xFF) << "byte " << i;
    }
}

// Walks the commands as an interpreter would and adds up their time. The waits must come to 1396,
// since the dark pause takes 530 retraces and the fade 60 (15 levels of 4 frames).
TEST(ShowData, ScriptTakes1986RetracesWithTheDarkPause) {
    long retraces = 530;
    int fades = 0;
    std::size_t pos = 0;
    while (show::IntroScript[pos] != 0xFF) {
        std::uint8_t b = show::IntroScript[pos];
        if (b == 0x20) {
            retraces += show::IntroScript[pos + 1];
            pos += 2;
        } else if (b == 0xFE) {
            // Both operand bytes are skipped, so an offset byte is never taken for a command or
            // for End.
            pos += 3;
        } else {
            ASSERT_TRUE(b == 0xFA || b == 0xFD || (b >= 'A' && b <= 'Z') || b == '.' || b == '!')
                << "byte " << pos;
            fades += b == 0xFA;
            ++pos;
        }
        // Stops the walk before the loop condition can read on into the filler, where any 0xFF
        // would look like a proper End.
        ASSERT_LT(pos, 137u);
    }
    EXPECT_EQ(pos, 136u);
    EXPECT_EQ(fades, 1);
    EXPECT_EQ(retraces + 60 * fades, 1986);
}

TEST(ShowData, ScrollFontHeaderIsByteExact) {
    const std::uint8_t header[48] = {'F',  'O',  'R',  'M',  0x00, 0x00, 0x29, 0xDC, 'P',  'B',
                                     'M',  ' ',  'B',  'M',  'H',  'D',  0x00, 0x00, 0x00, 0x14,
                                     0x02, 0x26, 0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 8,    0,
                                     0,    0,    0x00, 0x00, 1,    1,    0x02, 0x80, 0x01, 0xE0,
                                     'C',  'M',  'A',  'P',  0x00, 0x00, 0x03, 0x00};
    // The sizes are big-endian and must agree: 0x0226 x 0x12 is 550 x 18 = 9900 pixels, and the
    // FORM size 0x29DC = 10716 is the whole image of 10724 bytes less the first 8.
    EXPECT_EQ(std::memcmp(show::ScrollFont, header, 48), 0);
    const std::uint8_t body[8] = {'B', 'O', 'D', 'Y', 0x00, 0x00, 0x26, 0xAC};
    // The colour map fills bytes 48 to 815, so BODY's header is at 816 and the pixels start at
    // 824.
    EXPECT_EQ(std::memcmp(show::ScrollFont + 816, body, 8), 0);
}

TEST(ShowData, ScrollFontColours) {
    const std::uint8_t* cmap = show::ScrollFont + 48;
    EXPECT_EQ(cmap[0], 0);
    EXPECT_EQ(cmap[1], 0);
    // Any blue from 200 to 203 gives the same 6-bit level, 50, once shifted right by two.
    EXPECT_GE(cmap[2], 200);
    EXPECT_LE(cmap[2], 203);
    const std::uint8_t greys[9] = {83, 83, 83, 167, 167, 167, 255, 255, 255};
    EXPECT_EQ(std::memcmp(cmap + 3, greys, 9), 0);
    const std::uint8_t edge[3] = {47, 43, 199};
    EXPECT_EQ(std::memcmp(cmap + 3 * 247, edge, 3), 0);
    std::set<int> used(show::ScrollFont + 824, show::ScrollFont + 824 + 9900);
    // Set equality works both ways: no other colour may appear, and each of these four must be
    // used at least once.
    EXPECT_EQ(used, (std::set<int>{0, 2, 3, 247}));
    // Rows 0 and 17 of every cell are background.
    for (int x = 0; x < 550; ++x) {
        EXPECT_EQ(show::ScrollFont[824 + x], 0) << "row 0, column " << x;
        EXPECT_EQ(show::ScrollFont[824 + 17 * 550 + x], 0) << "row 17, column " << x;
    }
}

TEST(ShowData, TitlePictureColoursAndHalfRow) {
    for (std::size_t i = 0; i < sizeof show::TitlePicture; ++i) {
        int c = show::TitlePicture[i];
        // Colours 0 to 3 belong to the letters, and the fade lowers only 5 to 250, so a picture
        // pixel elsewhere would change with the letters or stay bright.
        ASSERT_TRUE(c == 0 || (c >= 5 && c <= 250)) << "pixel " << i << " colour " << c;
        // After 72 full rows of 320 pixels comes the half row, which must be black.
        if (i >= 72 * 320) {
            ASSERT_EQ(c, 0) << "half row pixel " << i - 72 * 320;
        }
    }
    for (std::uint8_t v : show::TitlePalette) {
        ASSERT_LE(v, 63);
    }
}

TEST(ShowData, ScrollTextCharactersAndBlankTail) {
    const std::string allowed = " !.:abcdefghijklmnopqrstuvwxyz";
    for (std::size_t i = 0; i < sizeof show::ScrollText; ++i) {
        ASSERT_NE(allowed.find(static_cast<char>(show::ScrollText[i])), std::string::npos)
            << "position " << i;
    }
    // Rows are 17 characters wide; from row 89, position 1513, the text is blank.
    for (std::size_t i = 89 * 17; i < sizeof show::ScrollText; ++i) {
        ASSERT_EQ(show::ScrollText[i], ' ') << "position " << i;
    }
    EXPECT_EQ(show::ScrollText[11 * 17 + 7], ':');  // "credits:" heading
}

}  // namespace
