#include "host/terminal.hpp"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "machine/machine.hpp"

namespace host {

namespace {

constexpr int kSignalStatus = 130;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void onStopSignalWhileWaiting(int) {
    stopRequested = 1;
}

// While the key is awaited, a stop signal interrupts the read (no automatic restart) instead of
// ending the process, so the run can end cleanly: the terminal restored, captures closed.
class StopSignalsInterruptRead {
  public:
    StopSignalsInterruptRead() {
        stopRequested = 0;
        struct sigaction action {};
        action.sa_handler = onStopSignalWhileWaiting;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
            sigaction(kStopSignals[i], &action, &previous_[i]);
        }
    }
    ~StopSignalsInterruptRead() {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
            sigaction(kStopSignals[i], &previous_[i], nullptr);
        }
    }
    StopSignalsInterruptRead(const StopSignalsInterruptRead&) = delete;
    StopSignalsInterruptRead& operator=(const StopSignalsInterruptRead&) = delete;

  private:
    struct sigaction previous_[std::size(kStopSignals)]{};
};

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
        const StopSignalsInterruptRead signals;
        const RawTerminal raw;
        do {
            got = read(STDIN_FILENO, &byte, 1);
        } while (got < 0 && errno == EINTR && !stopRequested);
    }
    if (stopRequested) {
        throw machine::HostStop{kSignalStatus};
    }
    return got == 1 ? std::optional<std::uint8_t>(byte) : std::nullopt;
}

}  // namespace host
