// The host's standard input as the source of key presses for the BIOS key wait.
#pragma once

#include <cstdint>
#include <optional>

namespace host {

// One key from standard input: on a terminal, one key press read in raw mode without echo (the
// terminal's settings are restored at once); from a pipe or file, one byte. nullopt at the end
// of the input. A stop signal while it waits (see installStopSignals) ends the run with the
// signal's status (it throws machine::HostStop, so the captures are closed properly).
std::optional<std::uint8_t> readTerminalKey();

}  // namespace host
