// Running the program, or a piece of it, on a fresh emulated PC inside a test.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "machine/machine.hpp"

namespace testsupport {

struct ProgramRun {
    int status = 0;
    std::string console;
    std::string trace;
};

// A machine configuration for tests: console output collected (not printed), host keys taken
// from `keys` one byte at a time (then end of input), and a current directory that holds
// nothing, so glimsa.mod is the module built into the binary.
machine::MachineConfig testConfig(std::string keys = {});

// Runs `code` (by default the whole program) on a machine built from `config`, with the trace
// collected. `prepare` may schedule keys or attach listeners first.
ProgramRun runProgram(machine::MachineConfig config, const std::function<void()>& code = {},
                      const std::function<void(machine::Machine&)>& prepare = {});

}  // namespace testsupport
