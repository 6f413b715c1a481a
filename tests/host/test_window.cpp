// The show in a real window: an X server of its own (Xvfb), SDL's x11 video driver and its disk
// audio driver, keys sent through the X server by xdotool. A key ends the intro, Escape held
// down ends the scroller; the run ends with status 0, the audio file holds the music and the
// screen showed the scroller's blue. Skipped only when Xvfb cannot start.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "x11_screen.hpp"

namespace {

using namespace std::chrono_literals;

std::string findWindow(const std::string& display) {
    const std::string out =
        testing::TempDir() + "glimsa_window_id_" + std::to_string(getpid()) + ".txt";
    hosttest::runToEnd({"xdotool", "search", "--name", "^Glimsa$"}, {"DISPLAY=" + display}, out,
                       5s);
    std::string id = hosttest::readText(out);
    id = id.substr(0, id.find('\n'));
    return id.find_first_not_of("0123456789") == std::string::npos ? id : std::string();
}

class WindowTest : public testing::Test {
  protected:
    void SetUp() override {
        // An X server of our own, on a display number it picks itself (and writes to its
        // standard output), so that tests running side by side never share one.
        const std::string numberFile =
            testing::TempDir() + "glimsa_xvfb_display_" + std::to_string(getpid()) + ".txt";
        std::filesystem::remove(numberFile);
        xvfb_ = std::make_unique<hosttest::ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp",
                                     "-screen", "0", "1024x768x24"},
            std::vector<std::string>{}, numberFile);
        for (int tries = 0; tries < 100 && !x_ && xvfb_->started() && xvfb_->running(); ++tries) {
            std::this_thread::sleep_for(50ms);
            // Its messages share the file: the display number is the line of digits alone.
            std::istringstream lines(hosttest::readText(numberFile));
            std::string number;
            for (std::string line; std::getline(lines, line);) {
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
                    number = line;
                }
            }
            if (number.empty()) {
                continue;
            }
            display_ = std::string(":").append(number);
            x_ = std::make_unique<hosttest::XScreen>(display_);
            if (!x_->connected()) {
                x_.reset();
            }
        }
        if (!x_) {
            GTEST_SKIP() << "Xvfb cannot start here";
        }
        dir_ = testing::TempDir() + "glimsa_window_" + std::to_string(getpid());
        std::filesystem::create_directories(dir_);
        audio_ = dir_ + "/audio.raw";
        output_ = dir_ + "/output.txt";
        std::filesystem::remove(audio_);
    }

    void TearDown() override {
        glimsa_.reset();
        x_.reset();
        xvfb_.reset();
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_);
        }
    }

    // Starts the show and waits for its window; returns the window's id.
    std::string startShow() {
        // In a sanitizer build, the X11, D-Bus and SDL libraries hold allocations to the end of
        // the process, which the leak checker would report as the show's: it is off for this
        // child (the show's own code is leak-checked by the in-process tests).
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asanOptions = std::string("ASAN_OPTIONS=") +
                                        (asan != nullptr ? std::string(asan) + ":" : "") +
                                        "detect_leaks=0";
        glimsa_ = std::make_unique<hosttest::ChildProcess>(
            std::vector<std::string>{GLIMSA_BINARY_DIR "/glimsa", "--scale", "2"},
            std::vector<std::string>{"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11",
                                     "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio_,
                                     asanOptions},
            output_);
        std::string window;
        // (Thirty seconds only guard against a hang.)
        for (int tries = 0; tries < 300 && window.empty() && glimsa_->running(); ++tries) {
            std::this_thread::sleep_for(100ms);
            window = findWindow(display_);
        }
        return window;
    }

    std::vector<std::string> env() const { return {"DISPLAY=" + display_}; }

    std::unique_ptr<hosttest::ChildProcess> xvfb_;
    std::unique_ptr<hosttest::XScreen> x_;
    std::unique_ptr<hosttest::ChildProcess> glimsa_;
    std::string display_;
    std::string dir_;
    std::string audio_;
    std::string output_;
};

TEST_F(WindowTest, ShowRunsWithKeysSoundAndTheScrollerBlue) {
    // The window opens with the show's first graphics mode.
    const std::string window = startShow();
    ASSERT_FALSE(window.empty()) << hosttest::readText(output_);
    EXPECT_EQ(hosttest::runToEnd({"xdotool", "windowfocus", "--sync", window}, env()), 0);

    // A key ends the intro; the transition then turns the screen blue for the scroller.
    EXPECT_EQ(hosttest::runToEnd({"xdotool", "key", "space"}, env()), 0);
    bool blue = false;
    // (Two minutes only guard against a hang: what counts is the show's own time below.)
    for (int tries = 0; tries < 1200 && !blue && glimsa_->running(); ++tries) {
        std::this_thread::sleep_for(100ms);
        blue = x_->middleIsBlue();
    }
    ASSERT_TRUE(blue) << "the scroller's blue never showed";
    // With the key the blue comes some 11 s into the show, without it after more than 28 s. The
    // sound the device has played so far tells how far into the show the blue came, however
    // busy the host: it plays the show's sound at the show's pace.
    const double playedSeconds =
        static_cast<double>(std::filesystem::file_size(audio_)) / (4 * 44100.0);
    EXPECT_LT(playedSeconds, 20.0) << "the key did not end the intro";

    // Escape held down ends the scroller.
    EXPECT_EQ(hosttest::runToEnd({"xdotool", "keydown", "Escape"}, env()), 0);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(hosttest::runToEnd({"xdotool", "keyup", "Escape"}, env()), 0);
    EXPECT_EQ(glimsa_->wait(30s), std::optional<int>(0)) << hosttest::readText(output_);

    // The disk audio driver wrote what the sound device played: music, not silence.
    std::ifstream in(audio_, std::ios::binary);
    std::vector<std::int16_t> samples(std::filesystem::file_size(audio_) / 2);
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * 2));
    std::size_t loud = 0;
    for (const std::int16_t s : samples) {
        loud += (s > 1000 || s < -1000) ? 1 : 0;
    }
    // More than a second of the played sound is well away from silence.
    EXPECT_GT(loud, 88200u) << samples.size() << " samples";
}

TEST_F(WindowTest, ClosingTheWindowEndsTheRunAtOnceWithStatusZero) {
    const std::string window = startShow();
    ASSERT_FALSE(window.empty()) << hosttest::readText(output_);
    // What a window manager sends when the user closes the window.
    ASSERT_TRUE(x_->askToClose(std::stoul(window)));
    EXPECT_EQ(glimsa_->wait(30s), std::optional<int>(0)) << hosttest::readText(output_);
}

TEST_F(WindowTest, SigtermEndsTheRunWithStatus130) {
    ASSERT_FALSE(startShow().empty()) << hosttest::readText(output_);
    glimsa_->signal(SIGTERM);
    EXPECT_EQ(glimsa_->wait(30s), std::optional<int>(130)) << hosttest::readText(output_);
}

}  // namespace
