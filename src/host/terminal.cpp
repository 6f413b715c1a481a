#include "host/terminal.hpp"

#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace host {

namespace {

struct termios savedSettings;
volatile std::sig_atomic_t settingsSaved = 0;

void restoreTerminal() {
    if (settingsSaved) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
        settingsSaved = 0;
    }
}

extern "C" void restoreAndReraise(int signal) {
    restoreTerminal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

std::optional<std::uint8_t> readTerminalKey() {
    unsigned char byte = 0;
    if (!isatty(STDIN_FILENO)) {
        return read(STDIN_FILENO, &byte, 1) == 1 ? std::optional<std::uint8_t>(byte) : std::nullopt;
    }
    if (tcgetattr(STDIN_FILENO, &savedSettings) != 0) {
        return read(STDIN_FILENO, &byte, 1) == 1 ? std::optional<std::uint8_t>(byte) : std::nullopt;
    }
    settingsSaved = 1;
    auto previousInt = std::signal(SIGINT, restoreAndReraise);
    auto previousTerm = std::signal(SIGTERM, restoreAndReraise);
    auto previousHup = std::signal(SIGHUP, restoreAndReraise);
    struct termios raw = savedSettings;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    restoreTerminal();
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    std::signal(SIGHUP, previousHup);
    return got == 1 ? std::optional<std::uint8_t>(byte) : std::nullopt;
}

}  // namespace host
