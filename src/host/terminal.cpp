#include "host/terminal.hpp"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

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
    // The stop signals' handlers do not restart the read: a stop ends the wait at once.
    {
        const RawTerminal raw;
        do {
            got = read(STDIN_FILENO, &byte, 1);
        } while (got < 0 && errno == EINTR && stopSignalStatus() == 0);
    }
    if (const int status = stopSignalStatus(); status != 0) {
        throw machine::HostStop{status};
    }
    return got == 1 ? std::optional<std::uint8_t>(byte) : std::nullopt;
}

}  // namespace host
