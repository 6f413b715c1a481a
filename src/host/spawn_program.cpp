/*
 * Starts another program through one posix_spawn call and returns that call's error number.
 * spawnProgram owns its copy of the arguments, so the pointers execStrings takes into them stay
 * valid until the call returns. The descriptor actions and attributes are filled in before the
 * call and destroyed after it, whether or not it succeeded.
 */
#include "host/spawn_program.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <csignal>

extern char** environ;

namespace host {

std::vector<char*> execStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

int spawnProgram(const std::string& path, std::vector<std::string> args,
                 std::initializer_list<ChildFd> fds, ProcessGroup group, pid_t& pid) {
    std::vector<char*> argv = execStrings(args);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const ChildFd& child : fds) {
        if (child.from == kDevNull) {
            posix_spawn_file_actions_addopen(&actions, child.fd, "/dev/null",
                                             child.fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        } else {
            // The actions run in the order added, so `from` must not be a number that an earlier
            // entry has already replaced.
            posix_spawn_file_actions_adddup2(&actions, child.from, child.fd);
        }
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, and VideoCapture::open ignores SIGPIPE in this
    // process.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (group == ProcessGroup::own) {
        // Group 0 means a new group whose number is the child's own pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    } else {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    const int spawned =
        posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

}  // namespace host
