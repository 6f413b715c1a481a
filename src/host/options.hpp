// Command-line options shared by the front ends: the option structs, their registration with
// CLI11, and the parsers of their values. The run they describe is a Session (host/session.hpp).
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/keyboard.hpp"

namespace host {

// A bad option value: one line for standard error; the command exits with status 2.
struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct MachineOptions {
    std::string gusPort = "220";
    bool noGus = false;
    unsigned gusMemoryKb = 1024;
    unsigned gusAddressBits = 20;
    std::string traceFile;
    std::vector<std::string> keys;   // N:NAME
    std::vector<std::string> holds;  // N:M:NAME
    bool headless = false;
    std::string dosDirectory;  // the program's current directory; empty: the host's
    std::string moduleFile;    // served as glimsa.mod
    unsigned dosMemoryKb = 600;
    std::string wavFile;                   // the card's output from power-on, 44,100 Hz stereo
    std::string gusRate = "card";          // card: the card's own rate, resampled; fixed: 44,100 Hz
    std::vector<std::string> screenshots;  // N:FILE, a PNG of frame N
    std::string framesDir;                 // every frame as DIR/frame-NNNNN.png
    // Resample and write the WAV, and write the trace, on the emulation thread all the same
    // (the path a front end's sound takes): the same bytes, for comparing the two paths.
    bool singleThread = false;
};

// The machine and its captures: the options the show and the player-only command share.
void addMachineOptions(CLI::App& app, MachineOptions& options);
// The show's own: its folder and module, scheduled keys, picture captures.
void addShowOptions(CLI::App& app, MachineOptions& options);

// A key scheduled by retrace numbers: down at the start of retrace `down`, up at `up`.
struct ScheduledKey {
    std::uint64_t down = 0;
    std::uint64_t up = 0;
    machine::Key key;
};

// Why a path that is not a regular file is not a `what` file: "no such file", "a folder, not a
// module file", ...
std::string notAFile(std::filesystem::file_type type, const std::string& what);

std::uint16_t parseCardBase(const std::string& text);
ScheduledKey parseKeyOption(const std::string& text);   // N:NAME, released one retrace later
ScheduledKey parseHoldOption(const std::string& text);  // N:M:NAME

// Parses the command line: --help and --version end the command with status 0, a bad option
// with one line on standard error and status 2. Returns the exit status to end with, or -1 to
// go on.
int parseCommandLine(CLI::App& app, int argc, char** argv);

}  // namespace host
