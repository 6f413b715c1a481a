// Which display mode fullscreen switches to for the show's 70 Hz.
#include <gtest/gtest.h>

#include <vector>

#include "host/sdl_window.hpp"

namespace {

using host::DisplayModeSize;

// Feeds lists of display modes and a desktop size to host::pickSeventyHzMode and compares the
// index it returns with the expected one. The rows go from an exact size match through the
// fallbacks to lists with no answer.
TEST(SeventyHzMode, DesktopSizeAt70ElseTheLargest70ElseNone) {
    struct Case {
        const char* what;
        std::vector<DisplayModeSize> modes;  // as the display lists them, largest first
        int desktopWidth, desktopHeight;
        // An index into `modes` counted from 0, or -1 for no choice; 72 and 75 Hz do not count as
        // 70.
        int chosen;
    };
    const Case cases[] = {
        {"the desktop's size at 70 Hz",
         {{1920, 1080, 60}, {1920, 1080, 70}, {1280, 1024, 70}, {720, 400, 70}},
         1920,
         1080,
         1},
        {"the largest 70 Hz mode when the desktop's size has none",
         {{2560, 1440, 60}, {1280, 1024, 70}, {1024, 768, 70}, {720, 400, 70}},
         2560,
         1440,
         1},
        {"the VGA's own 720 x 400 when it is the only one",
         {{1920, 1080, 60}, {1920, 1080, 75}, {720, 400, 70}},
         1920,
         1080,
         2},
        {"none at 70 Hz", {{1920, 1080, 60}, {1920, 1080, 144}, {800, 600, 72}}, 1920, 1080, -1},
        {"no modes at all", {}, 1920, 1080, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::pickSeventyHzMode(c.modes, c.desktopWidth, c.desktopHeight), c.chosen)
            << c.what;
    }
}

}  // namespace
