// Starting a host program (ffmpeg, or a command started by a benchmark): the argument vector as
// given, never seen by a shell.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace host {

// A descriptor the program starts with: this process's `from` as its `fd`, or /dev/null when
// `from` is kDevNull (opened for reading as descriptor 0, for writing as any other).
struct ChildFd {
    int fd;
    int from;
};
inline constexpr int kDevNull = -1;

// Whether the program shares this process's group (Ctrl+C at the terminal reaches both) or gets
// one of its own (it does not see Ctrl+C).
enum class ProcessGroup { shared, own };

// The strings as exec takes them (an argument vector, an environment): pointers into `strings`,
// valid while they are, then a null pointer.
std::vector<char*> execStrings(std::vector<std::string>& strings);

// Starts the program at `path` with `args` (args[0] the name it is given), its descriptors set up
// in the order `fds` lists them (the others as this process has them, unless close-on-exec) and
// SIGPIPE at its default action, whatever this process does with it. 0 with `pid` set, or
// posix_spawn's error number.
int spawnProgram(const std::string& path, std::vector<std::string> args,
                 std::initializer_list<ChildFd> fds, ProcessGroup group, pid_t& pid);

}  // namespace host
