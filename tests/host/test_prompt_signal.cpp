// A stop signal while the not-found prompt waits for its key: the run ends with 130, cleanly,
// and the WAV being written is closed with a correct header.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::uint32_t littleEndian32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

TEST(PromptSignal, SigtermWhileTheKeyIsAwaitedEndsWith130AndClosesTheWav) {
    const fs::path dir = fs::temp_directory_path() / ("glimsa-prompt-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string wav = (dir / "run.wav").string();
    const std::string out = (dir / "out.txt").string();

    // Standard input is a pipe that stays open and silent: the prompt waits for ever.
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv = {GLIMSA_BINARY_DIR "/glimsa", "--no-gus", "--headless", "--wav",
                                     wav};
    std::vector<char*> args;
    for (std::string& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);

    // Wait (for an event, with a generous limit) until the warning is out.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (hosttest::readText(out).find("(Y/N) ") == std::string::npos &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(input[1]);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);

    const std::string bytes = hosttest::readText(wav);
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(littleEndian32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(littleEndian32(bytes, 40), bytes.size() - 44);
    fs::remove_all(dir);
}

}  // namespace
