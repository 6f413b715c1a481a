#include "host/terminal.hpp"

#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "host/process_setup.hpp"
#include "machine/machine.hpp"

namespace host {

namespace {

// Raw mode for one key (no line editing, no echo), restored when the read is over.
class RawTerminal {
  public:
    RawTerminal() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) {
            return;
        }
        active_ = true;
        struct termios raw = saved_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    ~RawTerminal() {
        if (active_) {
            tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        }
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

  private:
    struct termios saved_ {};
    bool active_ = false;
};

}  // namespace

std::optional<std::uint8_t> readTerminalKey() {
    unsigned char byte = 0;
    ssize_t got = 0;
    {
        const RawTerminal raw;
        // A stop signal ends the wait at once, also one that comes just before it: the stop
        // signals are held back from the check until the wait, which lets them in.
        const sigset_t stops = stopSignalSet();
        sigset_t before;
        pthread_sigmask(SIG_BLOCK, &stops, &before);
        while (stopSignalStatus() == 0) {
            struct pollfd input {
                STDIN_FILENO, POLLIN, 0
            };
            if (ppoll(&input, 1, nullptr, &before) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            do {
                got = read(STDIN_FILENO, &byte, 1);
            } while (got < 0 && errno == EINTR && stopSignalStatus() == 0);
            break;
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    if (const int status = stopSignalStatus(); status != 0) {
        throw machine::HostStop{status};
    }
    return got == 1 ? std::optional<std::uint8_t>(byte) : std::nullopt;
}

}  // namespace host
