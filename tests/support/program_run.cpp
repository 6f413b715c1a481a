/*
 * Gives tests a quiet machine configuration and runs the program, or a given function, on a new
 * machine. runProgram starts the trace before prepare and the code, then copies status, console
 * and trace into a result that outlives the machine.
 */
#include "support/program_run.hpp"

#include <filesystem>
#include <memory>

#include "host/builtin_module.hpp"

#include "program/startup/run_sequence.hpp"

namespace testsupport {

machine::MachineConfig testConfig(std::string keys) {
    machine::MachineConfig config;
    config.console = [](std::string_view) {};
    // Made once per process and shared by later configurations, so tests must leave the folder
    // empty.
    static const std::filesystem::path empty = [] {
        const auto path = std::filesystem::temp_directory_path() / "glimsa-tests-empty-folder";
        std::filesystem::create_directories(path);
        return path;
    }();
    config.dos.directory = empty;
    config.dos.builtinModule = host::builtinModule();
    // Copies of the callback share this one string, so a key taken through one copy is gone for
    // the others.
    auto remaining = std::make_shared<std::string>(std::move(keys));
    config.hostKey = [remaining]() -> std::optional<std::uint8_t> {
        if (remaining->empty()) {
            return std::nullopt;
        }
        const auto byte = static_cast<std::uint8_t>(remaining->front());
        remaining->erase(remaining->begin());
        return byte;
    };
    return config;
}

ProgramRun runProgram(machine::MachineConfig config, const std::function<void()>& code,
                      const std::function<void(machine::Machine&)>& prepare) {
    machine::Machine m(std::move(config));
    m.trace().collect();
    if (prepare) {
        prepare(m);
    }
    ProgramRun run;
    run.status = m.run(code ? code : std::function<void()>(startup::glimsaMain));
    run.console = m.consoleText();
    run.trace = m.trace().text();
    return run;
}

}  // namespace testsupport
