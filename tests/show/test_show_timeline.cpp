// The whole show without keys, as one table of frames checked in the composed pictures: the dark
// pause, the title picture, each word of the script, the fade, the wipe, the hold, the blue ramp,
// the scroller's palette and scrolling, text mode at the end.
#include <gtest/gtest.h>

#include <vector>

#include "program/show/show_data.hpp"
#include "show_run.hpp"

namespace {

using namespace showtest;

// The picture of the intro screen at a frame: dark (colours 5-255 black) or the title palette
// dimmed by `dim` levels, and the words on screen (indices into introWords()).
struct IntroFrame {
    std::uint64_t frame;
    bool dark;
    unsigned dim;
    std::vector<unsigned> words;
};

const std::vector<IntroFrame>& introFrames() {
    static const std::vector<IntroFrame> table = {
        {1, true, 0, {}},
        {529, true, 0, {}},
        {530, false, 0, {}},  // the picture's palette comes on after 530 retraces
        {1340, false, 0, {}},
        {1341, false, 1, {}},  // Fade: one level every 4 frames
        {1344, false, 1, {}},
        {1345, false, 2, {}},
        {1397, false, 15, {}},
        {1400, false, 15, {}},
        {1401, false, 15, {0}},  // first line, row 73, a word every 34 frames
        {1434, false, 15, {0}},
        {1435, false, 15, {0, 1}},
        {1469, false, 15, {0, 1, 2}},
        {1503, false, 15, {0, 1, 2, 3}},
        {1537, false, 15, {0, 1, 2, 3, 4}},
        {1570, false, 15, {0, 1, 2, 3, 4}},
        {1571, false, 15, {0, 1, 2, 3, 4, 5}},  // second line, row 103
        {1605, false, 15, {0, 1, 2, 3, 4, 5, 6}},
        {1639, false, 15, {0, 1, 2, 3, 4, 5, 6, 7}},
        {1668, false, 15, {0, 1, 2, 3, 4, 5, 6, 7}},
        {1669, false, 15, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {1674, false, 15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {1840, false, 15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {1841, false, 15, {10}},  // ClearRedraw: text gone, picture as dim as before
        {1851, false, 15, {10}},
        {1852, false, 15, {10, 11}},
        {1872, false, 15, {10, 11, 12}},
        {1892, false, 15, {10, 11, 12, 13}},
        {1910, false, 15, {10, 11, 12, 13, 14}},
        {1935, false, 15, {10, 11, 12, 13, 14}},
        {1936, false, 15, {10, 11, 12, 13, 14, 15}},  // row 103 from column 117
        {2135, false, 15, {10, 11, 12, 13, 14, 15}},  // the end of the 150-frame hold
    };
    return table;
}

// Blue ramp frames: the whole screen one colour, blue 0..50 at 4 frames a level.
struct RampFrame {
    std::uint64_t frame;
    std::uint32_t rgb;
};
constexpr RampFrame kRampFrames[] = {
    {2136, 0x000000},  // mode 13h set after the hold: black
    {2137, 0x000000}, {2140, 0x000000}, {2141, 0x000004},
    {2144, 0x000004}, {2145, 0x000008}, {2336, 0x0000C7},  // level 49
    {2337, 0x0000CB},                                      // level 50, held for the last 3 frames
    {2339, 0x0000CB},
};

// Scroller frames: frame 2339 + p follows pass p. 2339: the set-up, all background; 2340: the
// empty first line; 2341: the first text line at the bottom; 2738-2741: the start address wraps
// from 31,920 to 0; 4355, after pass 2,016: pixel line 17 of the last row (at 1904) at the
// bottom, as the scroller stops with the next pass.
constexpr std::uint64_t kScrollerFrames[] = {2339, 2340, 2341, 2357, 2358, 2359,
                                             2738, 2739, 2740, 2741, 3339, 4355};

class ShowTimeline : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::set<std::uint64_t> frames;
        for (const IntroFrame& f : introFrames()) {
            frames.insert(f.frame);
        }
        for (const RampFrame& f : kRampFrames) {
            frames.insert(f.frame);
        }
        for (std::uint64_t f : kScrollerFrames) {
            frames.insert(f);
        }
        run_ = new ShowRun(runShow(frames, {1402, 2341}));
    }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    static const machine::Frame& frame(std::uint64_t n) { return run_->frames.at(n); }
    static ShowRun* run_;
};
ShowRun* ShowTimeline::run_ = nullptr;

TEST_F(ShowTimeline, EndsInTextModeWithStatus0AfterAllItsFrames) {
    EXPECT_EQ(run_->status, 0);
    EXPECT_EQ(kShowFrames, 4356u);  // 1,986 + 150 + 203 + 2,017 retrace waits
    EXPECT_EQ(run_->retraces, kShowFrames);
    EXPECT_EQ(firstDifference(run_->last, machine::Frame{}), "");
    EXPECT_FALSE(run_->keyLeft.has_value());
}

TEST_F(ShowTimeline, IntroFramesShowPictureWordsFadeAndWipe) {
    for (const IntroFrame& f : introFrames()) {
        EXPECT_EQ(firstDifference(frame(f.frame), introPicture(f.dark, f.dim, f.words)), "")
            << "frame " << f.frame;
    }
}

TEST_F(ShowTimeline, PictureCoversRows60To132AndTheLettersSitInTheirRows) {
    // Rows y are lines 2y and 2y + 1. The picture has colours other than black in its first and
    // last full rows; rows 59 and 133 are black; row 132 is black right of column 159.
    const machine::Frame& f = frame(530);
    auto rowLit = [&](unsigned row, unsigned from, unsigned to) {
        for (unsigned x = from; x < to; ++x) {
            if (f.at(x, 2 * row) != 0 || f.at(x, 2 * row + 1) != 0) {
                return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(rowLit(59, 0, 320));
    EXPECT_FALSE(rowLit(133, 0, 320));
    EXPECT_FALSE(rowLit(132, 160, 320));
    // White (colour 3) only in the letter rows 73-88 and 103-118 once the words are there.
    const machine::Frame& words = frame(1840);
    for (unsigned line = 0; line < 400; ++line) {
        const unsigned row = line / 2;
        const bool textRow = (row >= 73 && row <= 88) || (row >= 103 && row <= 118);
        bool white = false;
        for (unsigned x = 0; x < 320; ++x) {
            white = white || words.at(x, line) == 0xFFFFFF;
        }
        if (row == 73 || row == 103) {
            EXPECT_TRUE(white) << "row " << row;
        }
        if (!textRow) {
            EXPECT_FALSE(white) << "row " << row;
        }
    }
}

TEST_F(ShowTimeline, FadeLowersColours5To250AndKeepsTheOthers) {
    const auto& dac = run_->dacAtRetrace.at(1402);
    for (unsigned i = 0; i < 12; ++i) {
        EXPECT_EQ(dac[i], show::IntroColours[i]) << "component " << i;
    }
    // Colour 4 keeps the default palette's dark red.
    EXPECT_EQ(dac[12], 42);
    EXPECT_EQ(dac[13], 0);
    EXPECT_EQ(dac[14], 0);
    for (unsigned i = 5 * 3; i < 251 * 3; ++i) {
        const unsigned v = show::TitlePalette[i];
        EXPECT_EQ(dac[i], v > 15 ? v - 15 : 0) << "component " << i;
    }
    for (unsigned i = 251 * 3; i < 768; ++i) {
        EXPECT_EQ(dac[i], show::TitlePalette[i]) << "component " << i;
    }
}

TEST_F(ShowTimeline, BlueRampRaisesColour0OneLevelEvery4Frames) {
    for (const RampFrame& f : kRampFrames) {
        machine::Frame want;
        want.pixels.assign(want.pixels.size(), f.rgb);
        EXPECT_EQ(firstDifference(frame(f.frame), want), "") << "frame " << f.frame;
    }
}

TEST_F(ShowTimeline, ScrollerPaletteComesFromTheFontColourMapWithout255) {
    const auto& dac = run_->dacAtRetrace.at(2341);
    for (unsigned i = 0; i < 255 * 3; ++i) {
        EXPECT_EQ(dac[i], show::ScrollFont[48 + i] >> 2) << "component " << i;
    }
    // Colour 255 as the mode set left it: black.
    EXPECT_EQ(dac[765], 0);
    EXPECT_EQ(dac[766], 0);
    EXPECT_EQ(dac[767], 0);
    // The background: (0, 0, 203) shifted to (0, 0, 50).
    EXPECT_EQ(dac[2], 50);
}

TEST_F(ShowTimeline, EveryScrollerFrameShowsTheLatest400LinesNewestAtTheBottom) {
    for (std::uint64_t f : kScrollerFrames) {
        EXPECT_EQ(firstDifference(frame(f), scrollerPicture(f - 2339)), "") << "frame " << f;
    }
}

TEST(ShowWithTheCard, KeepsItsFramesWhileThePlayerRuns) {
    // The player lives in the timer interrupt through the whole show; the show's pace and
    // pictures stay the same.
    const ShowRun run = runShow({529, 530, 1841, 4355}, {}, {}, true);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.retraces, kShowFrames);
    EXPECT_EQ(firstDifference(run.frames.at(529), introPicture(true, 0, {})), "");
    EXPECT_EQ(firstDifference(run.frames.at(530), introPicture(false, 0, {})), "");
    EXPECT_EQ(firstDifference(run.frames.at(1841), introPicture(false, 15, {10})), "");
    EXPECT_EQ(firstDifference(run.frames.at(4355), scrollerPicture(2016)), "");
}

}  // namespace
