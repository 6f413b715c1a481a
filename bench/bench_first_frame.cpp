// Start to first frame: the wall time from starting `glimsa --headless --frames DIR` to the
// moment the first frame's file is complete (inotify sees it closed or renamed into place), with
// the process's loading, the machine's set-up, the first two retraces of virtual time and the
// encoding. The run is then stopped. The PC itself shows that frame 28.5 ms after power-on.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/spawn_program.hpp"

namespace {

constexpr const char* kFirstFrame = "frame-00001.png";

bool waitForFile(int watch) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(watch, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::strcmp(event->name, kFirstFrame) == 0) {
                return true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void BM_StartToFirstFrame(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("glimsa-first-frame-" + std::to_string(getpid()));
    std::string program = GLIMSA_BINARY_DIR "/glimsa";
    for (auto _ : state) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const int watch = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int spawned =
            host::spawnProgram(program, {program, "--headless", "--frames", folder.string()},
                               {{STDIN_FILENO, host::kDevNull}, {STDOUT_FILENO, host::kDevNull}},
                               host::ProcessGroup::shared, pid);
        if (spawned != 0) {
            state.SkipWithError("cannot start glimsa");
            close(watch);
            break;
        }
        const bool seen = waitForFile(watch);
        const auto end = std::chrono::steady_clock::now();
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        close(watch);
        if (!seen) {
            state.SkipWithError("no first frame");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
