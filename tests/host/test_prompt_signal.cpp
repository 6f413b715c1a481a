// A stop signal while the not-found prompt waits for its key: the run ends with 130, cleanly,
// and the WAV being written is closed with a correct header.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "child_process.hpp"

namespace {

namespace fs = std::filesystem;

TEST(PromptSignal, SigtermWhileTheKeyIsAwaitedEndsWith130AndClosesTheWav) {
    const fs::path dir = fs::temp_directory_path() / ("glimsa-prompt-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string wav = (dir / "run.wav").string();
    const std::string out = (dir / "out.txt").string();

    // Standard input is a pipe that stays open and silent: the prompt waits for ever.
    hosttest::ChildProcess child(
        {GLIMSA_BINARY_DIR "/glimsa", "--no-gus", "--headless", "--wav", wav},
        hosttest::ChildStreams{true, out, {}, {}});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(hosttest::waitForText(out, "(Y/N) ")) << hosttest::readText(out);
    child.signal(SIGTERM);
    // A signal that ended it counts as 128 + its number, SIGTERM 143.
    EXPECT_EQ(child.wait(std::chrono::seconds(30)), 130) << hosttest::readText(out);

    const std::string bytes = hosttest::readText(wav);
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(hosttest::littleEndian32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(hosttest::littleEndian32(bytes, 40), bytes.size() - 44);
    fs::remove_all(dir);
}

}  // namespace
