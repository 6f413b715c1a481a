// The window and sound library (libglimsa-sdl.so and SDL2 behind it) is loaded only when a
// window or a sound device is wanted: the dynamic loader's own log of the files it opens says
// which libraries a run loaded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "child_process.hpp"

namespace {

std::string loaderLog(std::vector<std::string> command, const std::string& audioDriver,
                      int expectedStatus = 0) {
    const std::string out =
        testing::TempDir() + std::to_string(getpid()) + "_glimsa_loader_log.txt";
    const int status = hosttest::runToEnd(
        std::move(command), {"LD_DEBUG=files", "SDL_AUDIODRIVER=" + audioDriver}, out);
    EXPECT_EQ(status, expectedStatus);
    return hosttest::readText(out);
}

TEST(MediaLoading, OnlyARunWithASoundDeviceOrWindowLoadsTheWindowAndSoundLibraries) {
    const std::string play = GLIMSA_BINARY_DIR "/glimsa-play";
    const std::string module = GLIMSA_BINARY_DIR "/glimsa.mod";
    const std::string headless =
        loaderLog({play, "--headless", "--seconds", "1", module}, "none-such");
    EXPECT_NE(headless.find("libc.so"), std::string::npos) << headless;  // the log is there
    EXPECT_EQ(headless.find("libglimsa-sdl"), std::string::npos) << headless;
    EXPECT_EQ(headless.find("libSDL2"), std::string::npos) << headless;
    // The show's command headless, ended at its no-card prompt by an "n" (status 110).
    const std::string show = loaderLog(
        {GLIMSA_BINARY_DIR "/glimsa", "--headless", "--no-gus", "--key", "0:n"}, "none-such", 110);
    EXPECT_NE(show.find("libc.so"), std::string::npos) << show;
    EXPECT_EQ(show.find("libSDL2"), std::string::npos) << show;

    // Without --headless the player asks for the sound device (here a driver that is not
    // there, so it then plays headless): the library is loaded for that.
    const std::string withSound = loaderLog({play, "--seconds", "1", module}, "none-such");
    EXPECT_NE(withSound.find("libglimsa-sdl.so"), std::string::npos) << withSound;
    EXPECT_NE(withSound.find("libSDL2"), std::string::npos) << withSound;
}

}  // namespace
