// Keys during the show: any key waiting ends the intro after the current command and stays in
// the BIOS buffer; Escape held down ends the blue ramp and the scroller; a released key does not.
#include <gtest/gtest.h>

#include "show_run.hpp"

namespace {

using namespace showtest;

TEST(ShowKeys, KeyInTheDarkPauseEndsTheIntroAfterTheFirstLocate) {
    // Escape pressed and let go at retrace 100: the intro sees it once the picture is on and the
    // first command has run; the released key then neither shortens the ramp nor the scroller.
    const ShowRun run =
        runShow({679, 680}, {}, [](machine::Machine& m) { holdKey(m, 100, 101, "escape"); });
    EXPECT_EQ(run.status, 0);
    // 530 + the 150-frame hold + 203 ramp frames + 2,017 passes.
    EXPECT_EQ(run.retraces, 2900u);
    // The hold shows the undimmed picture without text; the mode set after it turns it black.
    EXPECT_EQ(firstDifference(run.frames.at(679), introPicture(false, 0, {})), "");
    EXPECT_EQ(firstDifference(run.frames.at(680), machine::Frame{}), "");
    ASSERT_TRUE(run.keyLeft.has_value());
    EXPECT_EQ(*run.keyLeft, 0x011B);  // still in the buffer
}

TEST(ShowKeys, KeyDuringAWaitIsSeenWhenTheWaitEnds) {
    // Retrace 600 is inside the Wait 195 that runs from 530 to 725.
    const ShowRun run =
        runShow({724, 874, 875}, {}, [](machine::Machine& m) { holdKey(m, 600, 601, "a"); });
    EXPECT_EQ(run.retraces, 725u + 150 + 203 + 2017);
    EXPECT_EQ(firstDifference(run.frames.at(874), introPicture(false, 0, {})), "");
    EXPECT_EQ(firstDifference(run.frames.at(875), machine::Frame{}), "");
    ASSERT_TRUE(run.keyLeft.has_value());
    EXPECT_EQ(*run.keyLeft, 0x1E61);
}

TEST(ShowKeys, AKeyOnlyAnExtendedKeyboardHasDoesNotEndTheIntro) {
    // The BIOS key test passes over F11 (and F12), as its key wait does.
    const ShowRun run = runShow({}, {}, [](machine::Machine& m) { holdKey(m, 100, 101, "f11"); });
    EXPECT_EQ(run.retraces, kShowFrames);
    EXPECT_FALSE(run.keyLeft.has_value());
}

TEST(ShowKeys, EscapeHeldAtTheRampGivesOneRampFrameAndOnePass) {
    // Down from retrace 2100 (during the hold, after the intro) until long after the end.
    const ShowRun run =
        runShow({2136, 2137}, {}, [](machine::Machine& m) { holdKey(m, 2100, 3000, "escape"); });
    EXPECT_EQ(run.status, 0);
    // The ramp's first frame at retrace 2137, one scroller pass at 2138, then text mode.
    EXPECT_EQ(run.retraces, 2138u);
    // Colour 0 jumps from the ramp's first level to the scroller's blue within frame 2137.
    machine::Frame blue;
    blue.pixels.assign(blue.pixels.size(), 0x0000CB);
    EXPECT_EQ(firstDifference(run.frames.at(2136), machine::Frame{}), "");
    EXPECT_EQ(firstDifference(run.frames.at(2137), blue), "");
    EXPECT_EQ(firstDifference(run.last, machine::Frame{}), "");
}

TEST(ShowKeys, EscapeDuringTheScrollEndsItAfterThatPass) {
    // Pass p runs at retrace 2339 + p; Escape down at the retrace of pass 100.
    const ShowRun run =
        runShow({2438}, {}, [](machine::Machine& m) { holdKey(m, 2439, 2500, "escape"); });
    EXPECT_EQ(run.retraces, 2439u);
    EXPECT_EQ(firstDifference(run.frames.at(2438), scrollerPicture(99)), "");
}

}  // namespace
