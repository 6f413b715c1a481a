// Starting a host program: its descriptors as asked, SIGPIPE back at its default action though
// this process ignores it, and the process group asked for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "host/spawn_program.hpp"

namespace {

// Everything the other end writes until it closes.
std::string readAll(int fd) {
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    return text;
}

TEST(SpawnProgram, GivesTheDescriptorsTheDefaultSigpipeAndTheGroupAsked) {
    // The capture ignores SIGPIPE in its own process; the programs it starts must not inherit that.
    const auto before = std::signal(SIGPIPE, SIG_IGN);
    for (const host::ProcessGroup group : {host::ProcessGroup::shared, host::ProcessGroup::own}) {
        SCOPED_TRACE(group == host::ProcessGroup::own ? "own group" : "shared group");
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        // The shell writes its process group (the fifth field of its stat line) to descriptor 5,
        // then sends itself SIGPIPE: an ignored one would let it write on.
        pid_t pid = -1;
        const int spawned = host::spawnProgram(
            "/bin/sh",
            {"sh", "-c", "cut -d' ' -f5 /proc/$$/stat >&5; kill -PIPE $$; echo survived >&5"},
            {{5, out[1]}, {STDIN_FILENO, host::kDevNull}}, group, pid);
        close(out[1]);
        ASSERT_EQ(spawned, 0);
        const std::string text = readAll(out[0]);
        close(out[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const pid_t expected = group == host::ProcessGroup::own ? pid : getpgrp();
        EXPECT_EQ(text, std::to_string(expected) + "\n");
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    }
    std::signal(SIGPIPE, before);
}

TEST(SpawnProgram, ReportsAProgramThatCannotStart) {
    pid_t pid = -1;
    EXPECT_EQ(
        host::spawnProgram("/nonexistent/program", {"program"}, {}, host::ProcessGroup::own, pid),
        ENOENT);
}

}  // namespace
