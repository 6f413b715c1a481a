// Running host programs from a test: argument vectors (no shell), extra environment variables,
// standard output and error collected in files, and reading those files back.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/spawn_program.hpp"

extern char** environ;

namespace hosttest {

// Where a child's standard streams go.
struct ChildStreams {
    bool inputPipe = false;   // standard input: a pipe kept open and silent; else /dev/null
    std::string output;       // standard output: this file; empty: /dev/null
    std::string errors;       // standard error: this file; empty: with the output
    std::vector<int> closed;  // descriptors (0, 1, 2) closed in the child instead
};

class ChildProcess {
  public:
    // Starts `argv[0]` (searched on the PATH) with `extraEnv` applied to the environment, in
    // `directory` (or the current one); its standard output and error go to `outputFile` (or
    // /dev/null when empty), standard input reads /dev/null.
    ChildProcess(std::vector<std::string> argv, std::vector<std::string> extraEnv = {},
                 const std::string& outputFile = {}, const std::string& directory = {})
        : ChildProcess(std::move(argv), ChildStreams{false, outputFile, {}, {}},
                       std::move(extraEnv), directory) {}

    ChildProcess(std::vector<std::string> argv, const ChildStreams& streams,
                 std::vector<std::string> extraEnv = {}, const std::string& directory = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        for (const std::string& extra : extraEnv) {
            // "NAME=value" sets a variable, a bare "NAME" removes it.
            const bool unset = extra.find('=') == std::string::npos;
            const std::string name = unset ? extra + "=" : extra.substr(0, extra.find('=') + 1);
            std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
            if (!unset) {
                env.push_back(extra);
            }
        }
        std::vector<char*> args = host::execStrings(argv);
        std::vector<char*> envp = host::execStrings(env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (streams.inputPipe && pipe2(input_, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, input_[0], 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        }
        const std::string out = streams.output.empty() ? "/dev/null" : streams.output;
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (streams.errors.empty()) {
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, streams.errors.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        for (const int fd : streams.closed) {
            posix_spawn_file_actions_addclose(&actions, fd);
        }
        if (!directory.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        }
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (input_[0] >= 0) {
            close(input_[0]);
        }
    }
    ~ChildProcess() {
        // Asked to end first, so that an X server removes its socket and lock file.
        if (running()) {
            kill(pid_, SIGTERM);
            if (!wait(std::chrono::seconds(3))) {
                kill(pid_, SIGKILL);
                wait(std::chrono::seconds(3));
            }
        }
        if (input_[1] >= 0) {
            close(input_[1]);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() {
        if (pid_ <= 0 || status_) {
            return false;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            return false;
        }
        return true;
    }
    // The exit status (128 + signal number when a signal ended it), or nullopt when it was
    // still running after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (running()) {
            if (std::chrono::steady_clock::now() > end) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!status_) {
            return std::nullopt;
        }
        return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
    }
    void signal(int number) {
        if (running()) {
            kill(pid_, number);
        }
    }

  private:
    int input_[2] = {-1, -1};
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a command to its end (at most `limit`); returns its status, or -1.
inline int runToEnd(std::vector<std::string> argv, std::vector<std::string> extraEnv = {},
                    const std::string& outputFile = {},
                    std::chrono::milliseconds limit = std::chrono::seconds(60),
                    const std::string& directory = {}) {
    ChildProcess child(std::move(argv), std::move(extraEnv), outputFile, directory);
    if (!child.started()) {
        return -1;
    }
    return child.wait(limit).value_or(-1);
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits (for the event, with a generous limit) until `text` is in the file.
inline bool waitForText(const std::string& file, const std::string& text) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readText(file).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The little-endian 32-bit number at `at` of a file's bytes (a WAV header's sizes).
inline std::uint32_t littleEndian32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

}  // namespace hosttest
