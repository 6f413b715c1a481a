// Stop signals in the middle of a run, for both commands: the status says which signal, and the
// WAV being written is complete and consistent (its header's sizes match what follows).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "host/process_setup.hpp"

namespace {

namespace fs = std::filesystem;

// Waits (for the event, with a generous limit) until the WAV being written in `dir` (under its
// temporary name) holds sound.
bool waitForSound(const fs::path& dir) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir, error)) {
            if (entry.path().filename().string().starts_with(".glimsa-") &&
                entry.file_size(error) > 4096) {
                return true;
            }
        }
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(StopSignals, EndTheRunWithTheSignalsStatusAndACompleteWav) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after the command; the WAV is added
        const char* waitFor;            // on the output, before the signal
        int signal;
        int status;
        bool sound;  // the WAV holds sound (the prompt comes before any)
    };
    const std::string module = GLIMSA_BINARY_DIR "/glimsa.mod";
    const std::string play = GLIMSA_BINARY_DIR "/glimsa-play";
    const std::string show = GLIMSA_BINARY_DIR "/glimsa";
    // The player runs for hours of virtual time, the show waits at the not-found prompt.
    const std::vector<std::string> playing = {play,   module,      "--headless", "--loops",
                                              "1000", "--seconds", "36000"};
    const std::vector<std::string> waiting = {show, "--no-gus", "--headless"};
    const Case cases[] = {
        {"glimsa-play, Ctrl+C", playing, "song length", SIGINT, 130, true},
        {"glimsa-play, SIGTERM", playing, "song length", SIGTERM, 130, true},
        {"glimsa-play, SIGHUP", playing, "song length", SIGHUP, 129, true},
        {"glimsa at the prompt, Ctrl+C", waiting, "(Y/N) ", SIGINT, 130, false},
        {"glimsa at the prompt, SIGHUP", waiting, "(Y/N) ", SIGHUP, 129, false},
    };
    const fs::path dir = fs::temp_directory_path() / ("glimsa-signals-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string wav = (dir / "run.wav").string();
        const std::string out = (dir / "out.txt").string();
        fs::remove(wav);
        std::vector<std::string> argv = c.args;
        argv.insert(argv.end(), {"--wav", wav});
        hosttest::ChildProcess child(argv, hosttest::ChildStreams{true, out, {}, {}});
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(hosttest::waitForText(out, c.waitFor)) << hosttest::readText(out);
        if (c.sound) {
            ASSERT_TRUE(waitForSound(dir));
        }
        child.signal(c.signal);
        EXPECT_EQ(child.wait(std::chrono::seconds(30)), c.status) << hosttest::readText(out);

        const std::string bytes = hosttest::readText(wav);
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(36, 4), "data");
        EXPECT_EQ(hosttest::littleEndian32(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(hosttest::littleEndian32(bytes, 40), bytes.size() - 44);
        EXPECT_EQ((bytes.size() - 44) % 4, 0u);
        EXPECT_EQ(bytes.size() > 44, c.sound);
    }
    fs::remove_all(dir);
}

// A stop signal sent to the process reaches a thread that does not block it. Worker threads block
// them, so a key wait on the main thread is always the one woken; the caller's own mask is kept.
TEST(StopSignals, WorkerThreadsLeaveThemToTheMainThread) {
    sigset_t callerBefore;
    pthread_sigmask(SIG_SETMASK, nullptr, &callerBefore);
    std::vector<int> blockedInWorker;
    std::thread worker = host::startWorkerThread([&blockedInWorker] {
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
            blockedInWorker.push_back(sigismember(&mask, number));
        }
    });
    worker.join();
    EXPECT_EQ(blockedInWorker, (std::vector<int>{1, 1, 1}));

    sigset_t callerAfter;
    pthread_sigmask(SIG_SETMASK, nullptr, &callerAfter);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EQ(sigismember(&callerAfter, number), sigismember(&callerBefore, number)) << number;
    }
}

}  // namespace
