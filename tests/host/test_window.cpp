// The show in a real window: an X server of its own (Xvfb), SDL's x11 video driver and its disk
// audio driver, keys sent through the X server by xdotool. A key ends the intro, Escape held
// down ends the scroller; the run ends with status 0, the audio file holds the music and the
// screen showed the scroller's blue. Skipped only when Xvfb cannot start.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "x11_screen.hpp"

namespace {

using namespace std::chrono_literals;

std::string findWindow(const std::string& display) {
    const std::string out = testing::TempDir() + "glimsa_window_id.txt";
    hosttest::runToEnd({"xdotool", "search", "--name", "^Glimsa$"}, {"DISPLAY=" + display}, out,
                       5s);
    std::string id = hosttest::readText(out);
    id = id.substr(0, id.find('\n'));
    return id.find_first_not_of("0123456789") == std::string::npos ? id : std::string();
}

TEST(Window, ShowRunsInAnXWindowWithKeysSoundAndTheScrollerBlue) {
    // An X server of our own, on the first free display number.
    std::unique_ptr<hosttest::ChildProcess> xvfb;
    std::string display;
    std::unique_ptr<hosttest::XScreen> x;
    for (int number = 71; number < 80 && !x; ++number) {
        if (std::filesystem::exists(
                std::string("/tmp/.X11-unix/X").append(std::to_string(number)))) {
            continue;
        }
        display = std::string(":").append(std::to_string(number));
        xvfb = std::make_unique<hosttest::ChildProcess>(std::vector<std::string>{
            "Xvfb", display, "-noreset", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        if (!xvfb->started()) {
            break;
        }
        for (int tries = 0; tries < 100 && !x && xvfb->running(); ++tries) {
            std::this_thread::sleep_for(50ms);
            x = std::make_unique<hosttest::XScreen>(display);
            if (!x->connected()) {
                x.reset();
            }
        }
    }
    if (!x) {
        GTEST_SKIP() << "Xvfb cannot start here";
    }

    const std::string dir = testing::TempDir() + "glimsa_window";
    std::filesystem::create_directories(dir);
    const std::string audio = dir + "/audio.raw";
    const std::string output = dir + "/output.txt";
    std::filesystem::remove(audio);
    hosttest::ChildProcess glimsa({GLIMSA_BINARY_DIR "/glimsa", "--scale", "2"},
                                  {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11",
                                   "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio},
                                  output);
    ASSERT_TRUE(glimsa.started());

    // The window opens with the show's first graphics mode.
    std::string window;
    for (int tries = 0; tries < 100 && window.empty() && glimsa.running(); ++tries) {
        std::this_thread::sleep_for(100ms);
        window = findWindow(display);
    }
    ASSERT_FALSE(window.empty()) << hosttest::readText(output);
    const std::vector<std::string> env{"DISPLAY=" + display};
    EXPECT_EQ(hosttest::runToEnd({"xdotool", "windowfocus", "--sync", window}, env), 0);

    // A key ends the intro; the transition then turns the screen blue for the scroller.
    EXPECT_EQ(hosttest::runToEnd({"xdotool", "key", "space"}, env), 0);
    bool blue = false;
    for (int tries = 0; tries < 300 && !blue && glimsa.running(); ++tries) {
        std::this_thread::sleep_for(100ms);
        blue = x->middleIsBlue();
    }
    EXPECT_TRUE(blue) << "the scroller's blue never showed";
    x.reset();

    // Escape held down ends the scroller.
    EXPECT_EQ(hosttest::runToEnd({"xdotool", "keydown", "Escape"}, env), 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(hosttest::runToEnd({"xdotool", "keyup", "Escape"}, env), 0);
    EXPECT_EQ(glimsa.wait(10s), std::optional<int>(0)) << hosttest::readText(output);

    // The disk audio driver wrote what the sound device played: music, not silence.
    std::ifstream in(audio, std::ios::binary);
    std::vector<std::int16_t> samples(std::filesystem::file_size(audio) / 2);
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * 2));
    std::size_t loud = 0;
    for (const std::int16_t s : samples) {
        loud += (s > 1000 || s < -1000) ? 1 : 0;
    }
    // More than a second of the played sound is well away from silence.
    EXPECT_GT(loud, 88200u) << samples.size() << " samples";
}

}  // namespace
