// Loading a module built in the test on a fresh emulated PC: card at 0x220 with 1 MB, the program
// block shrunk as at start-up, the playback set-up done, then loadModule("glimsa.mod"). The
// fixture is served as the machine's built-in module from a folder that holds no glimsa.mod.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "machine/machine.hpp"
#include "pc/pc.hpp"
#include "program/module/loaded_module.hpp"
#include "program/module/loader.hpp"
#include "program/player/playback_setup.hpp"
#include "program/startup/program_data.hpp"

namespace module_test {

// Paragraphs free after the start-up shrink with the default 600 KB.
inline constexpr unsigned kFreeParagraphs600Kb = 38400;

struct LoadOptions {
    unsigned freeMemoryKb = 600;
    bool trace = true;
    // Fill conventional memory above the program with 0xA5 first, so that memory the loader
    // leaves unwritten shows.
    bool dirtyMemory = false;
    // Without a file, glimsa.mod cannot be opened.
    bool fileExists = true;
    unsigned cardMemoryKb = 1024;
};

struct Loaded {
    std::vector<std::uint8_t> file;
    std::unique_ptr<machine::Machine> machine;
    std::uint16_t result = 0;
    mod::LoadedModule module;
    mod::LoaderState state;
    std::string loadTrace;  // from the open on

    std::uint8_t pattern(std::uint32_t offset) const {
        return machine->readMemory(static_cast<std::uint32_t>(module.patternMemory) * 16u + offset);
    }
    std::uint8_t card(std::uint32_t address) const { return machine->gf1()->peekDram(address); }
    std::uint32_t cardWriteAddress() const {
        return static_cast<std::uint32_t>(state.cardWriteAddress.high) << 16 |
               state.cardWriteAddress.low;
    }
    unsigned freeParagraphs() const { return machine->dos().largestFree(); }
    // The DOS calls of the load, as "3d00", "3f00", ...
    std::vector<std::string> dosCalls() const {
        std::vector<std::string> calls;
        std::istringstream lines(loadTrace);
        std::string time, kind, vector, ax;
        while (lines >> time >> kind) {
            if (kind == "int") {
                lines >> vector >> ax;
                calls.push_back(ax);
            } else {
                std::string rest;
                std::getline(lines, rest);
            }
        }
        return calls;
    }
    // How many reads lie between the allocation of the pattern memory and the next allocation.
    int patternReads() const {
        int reads = -1;
        for (const std::string& call : dosCalls()) {
            if (call == "4800") {
                if (reads >= 0) {
                    return reads;
                }
                reads = 0;
            } else if (call == "3f00" && reads >= 0) {
                ++reads;
            }
        }
        return reads;
    }
};

inline std::unique_ptr<Loaded> load(std::vector<std::uint8_t> file, LoadOptions options = {}) {
    auto loaded = std::make_unique<Loaded>();
    loaded->file = std::move(file);
    machine::MachineConfig config;
    config.gf1 = machine::Gf1Config{0x220, options.cardMemoryKb, 20};
    config.console = [](std::string_view) {};
    config.dos.freeMemoryKb = options.freeMemoryKb;
    config.dos.directory = GLIMSA_SOURCE_DIR "/tests/module";
    if (options.fileExists) {
        config.dos.builtinModule = loaded->file;
    }
    loaded->machine = std::make_unique<machine::Machine>(config);
    machine::Machine& m = *loaded->machine;
    if (options.dirtyMemory) {
        for (std::uint32_t at = 0x9010; at < 0xA0000; ++at) {
            m.writeMemory(at, 0xA5);
        }
    }
    if (options.trace) {
        m.trace().collect();
    }
    std::size_t mark = 0;
    m.run([&] {
        startup::resetProgramData();
        pc::dosResizeBlock(pc::programSegment(), pc::programParagraphs());
        player::setupPlayback(0x220);
        mark = m.trace().text().size();
        loaded->result = mod::loadModule("glimsa.mod", player::setChannelPans);
    });
    loaded->module = mod::loadedModule;
    loaded->state = mod::loaderState;
    loaded->loadTrace = m.trace().text().substr(mark);
    return loaded;
}

// Runs more program code on the machine of an earlier load (freeModule, ...).
inline void runOn(Loaded& loaded, const std::function<void()>& code) {
    loaded.machine->run(code);
    loaded.module = mod::loadedModule;
    loaded.state = mod::loaderState;
}

}  // namespace module_test
