/*
 * Turns the options into one run: a configured machine, a tap that feeds its sound and pictures to
 * the captures, and a trace written directly or through a worker thread. The constructor collects
 * the output paths and compares them with each other and with the module files before it builds
 * the machine and opens the trace and the WAV. A retrace listener stops the run on a signal or a
 * failed capture. Both run and the destructor end in finishCaptures, which drops each capture it
 * has closed, so the second call finds nothing left to do.
 */
#include "host/session.hpp"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "host/builtin_module.hpp"
#include "host/process_setup.hpp"
#include "host/terminal.hpp"

namespace host {

namespace {

machine::DosConfig dosConfig(const MachineOptions& options) {
    machine::DosConfig dos;
    if (!options.dosDirectory.empty()) {
        std::error_code error;
        // With an error code passed in, a missing or unreadable folder gives false instead of a
        // filesystem exception, so the user gets the option error.
        if (!std::filesystem::is_directory(options.dosDirectory, error)) {
            throw OptionError("--dir " + options.dosDirectory + ": not an existing folder");
        }
        dos.directory = options.dosDirectory;
    }
    // A --module file that is missing is no option error: the program then finds no glimsa.mod.
    // Something else under that name (a folder, a named pipe) is.
    if (!options.moduleFile.empty()) {
        std::error_code error;
        // Links are followed, so a link to a regular file passes. A status that cannot be read is
        // neither not_found nor regular and is refused too.
        const auto type = std::filesystem::status(options.moduleFile, error).type();
        if (type != std::filesystem::file_type::not_found &&
            type != std::filesystem::file_type::regular) {
            throw OptionError("--module " + options.moduleFile + ": " + notAFile(type, "module"));
        }
        dos.moduleFile = options.moduleFile;
    }
    if (options.dosMemoryKb > machine::Dos::kMaxFreeMemoryKb) {
        throw OptionError("--dos-memory " + std::to_string(options.dosMemoryKb) +
                          ": more than the " + std::to_string(machine::Dos::kMaxFreeMemoryKb) +
                          " KB of conventional memory above the program");
    }
    dos.freeMemoryKb = options.dosMemoryKb;
    dos.builtinModule = builtinModule();
    // A glimsa.mod in the folder that cannot be played is named before the built-in one plays.
    dos.notice = [](std::string_view text) {
        // The text is a string_view and need not end in a null, hence the explicit length.
        std::fprintf(stderr, "%s: %.*s\n", program_invocation_short_name,
                     static_cast<int>(text.size()), text.data());
    };
    return dos;
}

// Retraces count from 1; 0 stands for power-on and maps to time 0 without asking the timing code.
std::uint64_t retraceNs(std::uint64_t retrace) {
    return retrace == 0 ? 0 : machine::vga_timing::retraceStartNs(retrace);
}

// The files the program reads: the --module file, else every glimsa.mod of its folder.
std::vector<std::pair<std::string, struct stat>> inputFiles(const MachineOptions& options) {
    std::vector<std::pair<std::string, struct stat>> inputs;
    const auto add = [&](const std::string& path) {
        struct stat info {};
        // Paths that cannot be read or are not regular files are left out. stat follows links, so
        // the device and inode kept are those of the file really read.
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            inputs.emplace_back(path, info);
        }
    };
    if (!options.moduleFile.empty()) {
        add(options.moduleFile);
        return inputs;
    }
    std::error_code error;
    const std::string folder = options.dosDirectory.empty() ? "." : options.dosDirectory;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        // Case is ignored, so GLIMSA.MOD and Glimsa.mod side by side are both protected. The
        // unsigned char parameter matters: tolower is undefined for negative values.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "glimsa.mod") {
            add(entry.path().string());
        }
    }
    return inputs;
}

// No output may overwrite what the run reads or what another output writes.
void checkOutputsApart(const MachineOptions& options, const std::vector<OutputTarget>& outputs) {
    const auto inputs = inputFiles(options);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const OutputTarget& output = outputs[i];
        for (const auto& [path, info] : inputs) {
            // Compared by device and inode, so another spelling of the path or a hard link to the
            // module is caught as well.
            if (output.isFile(info.st_dev, info.st_ino)) {
                throw OptionError(output.option() + " " + output.path() +
                                  ": the same file as the module " + path);
            }
        }
        // Looks only at earlier outputs, so each pair is compared once: for three outputs, 1 with
        // 0, then 2 with 0 and 2 with 1.
        for (std::size_t j = 0; j < i; ++j) {
            if (output.sameFileAs(outputs[j])) {
                throw OptionError(output.option() + " " + output.path() + ": the same file as " +
                                  outputs[j].option() + " " + outputs[j].path());
            }
        }
    }
}

}  // namespace

// If this throws, the destructor does not run and finishCaptures is not called; only the members
// built so far are destroyed.
Session::Session(const MachineOptions& options, const std::vector<OutputTarget>& otherOutputs) {
    // Every option is checked, and every output path, before any file is made.
    machine::MachineConfig config;
    if (options.noGus) {
        config.gf1.reset();
    } else {
        config.gf1 = machine::Gf1Config{parseCardBase(options.gusPort), options.gusMemoryKb,
                                        options.gusAddressBits};
        if (options.gusRate != "card" && options.gusRate != "fixed") {
            throw OptionError("--gus-rate " + options.gusRate + ": expected card or fixed");
        }
        config.gf1->outputRate = options.gusRate == "fixed" ? machine::Gf1OutputRate::fixed
                                                            : machine::Gf1OutputRate::card;
    }
    std::vector<ScheduledKey> keys;
    for (const std::string& text : options.keys) {
        keys.push_back(parseKeyOption(text));
    }
    for (const std::string& text : options.holds) {
        keys.push_back(parseHoldOption(text));
    }
    config.hostKey = readTerminalKey;
    config.dos = dosConfig(options);
    std::vector<OutputTarget> outputs = otherOutputs;
    std::optional<OutputTarget> traceTarget;
    std::optional<OutputTarget> wavTarget;
    // A refused path can surface as either exception type; both become OptionError, so the caller
    // has one kind to handle for bad options.
    try {
        if (!options.traceFile.empty()) {
            traceTarget =
                OutputTarget::check("--trace", options.traceFile, {.standardOutput = true});
            outputs.push_back(*traceTarget);
        }
        if (!options.wavFile.empty()) {
            wavTarget = OutputTarget::check("--wav", options.wavFile,
                                            {.seek = true, .standardOutput = true});
            outputs.push_back(*wavTarget);
        }
        capture_ = std::make_unique<FrameCapture>(options.screenshots, options.framesDir);
    } catch (const OutputRefused& e) {
        throw OptionError(e.what());
    } catch (const CaptureError& e) {
        throw OptionError(e.what());
    }
    const std::vector<OutputTarget> screenshots = capture_->targets();
    outputs.insert(outputs.end(), screenshots.begin(), screenshots.end());
    checkOutputsApart(options, outputs);

    machine_ = std::make_unique<machine::Machine>(std::move(config));
    // A stop signal ends the run at the next retrace, the captures then closed as after any run;
    // so does a capture that can no longer be written.
    machine_->addRetraceListener([this](std::uint64_t) {
        // The members are looked up at each retrace, so captures opened further down, or given up
        // later, are seen as they stand; a missing one counts as no failure.
        if (const int status = stopSignalStatus(); status != 0) {
            throw machine::HostStop{status};
        }
        // (The trace worker's file is the worker's to look at until it finishes.)
        const bool traceFailed =
            traceWorker_ ? traceWorker_->failing() : trace_ && trace_->failed();
        if (traceFailed || (wav_ && wav_->failing())) {
            throw machine::HostStop{1};
        }
    });
    tap_ = std::make_unique<RetraceTap>(*machine_, options.singleThread);
    if (traceTarget) {
        trace_ = std::make_unique<OutputFile>(*traceTarget);
        if (!trace_->open() || trace_->stream() == nullptr) {
            throw OptionError("--trace " + options.traceFile + ": " + trace_->error());
        }
    }
    if (wavTarget) {
        try {
            wav_ = std::make_unique<WavCapture>(*wavTarget);
        } catch (const std::runtime_error& e) {
            throw OptionError(std::string("--wav ") + e.what());
        }
        // Must happen before the run starts, since the tap refuses consumers after that.
        tap_->add(*wav_);
    }
    try {
        capture_->attach(*tap_);
    } catch (const CaptureError& e) {
        throw OptionError(e.what());
    }
    if (trace_ && options.singleThread) {
        machine_->trace().writeTo(trace_->stream());
    } else if (trace_) {
        // The lines are formatted and written on a thread of their own.
        traceWorker_ = std::make_unique<TraceWorker>(trace_->stream());
        // The callback uses traceWorker_ unchecked, so the trace must be detached before the
        // worker is released; finishTraceWorker keeps that order.
        machine_->trace().sendTo([this](std::vector<machine::TraceEvent>&& events) {
            traceWorker_->push(std::move(events));
        });
    }
    for (const ScheduledKey& key : keys) {
        machine_->keyboard().schedulePress(retraceNs(key.down), key.key);
        machine_->keyboard().scheduleRelease(retraceNs(key.up), key.key);
    }
}

Session::~Session() {
    // Not run, or left by an exception: the captures are still finished and kept.
    machine_.reset();
    // With the machine gone, finishCaptures and finishTraceWorker skip their flushes, and the tap
    // is used only for close, which needs the worker but not the machine. Failures are still
    // printed, though no status can be returned.
    finishCaptures();
}

// A stop signal's status replaces the one from the machine, and an incomplete capture replaces
// both: a signal status of 130 with a failed screenshot returns 1. Run a session once only,
// because finishing destroys the WAV while the tap still lists it.
int Session::run(const std::function<void()>& code) {
    // Without this, a run that ends before its first retrace would leave the tap unstarted, and
    // takeRest would return without handing on any sound.
    tap_->start();
    int status = machine_->run(code);
    if (const int signalStatus = stopSignalStatus(); signalStatus != 0) {
        status = signalStatus;
    }
    if (!capture_->finish(*tap_)) {
        status = 1;
    }
    // Everything up to the end of the run, including what the resampler still holds.
    tap_->takeRest();
    if (!finishCaptures()) {
        status = 1;
    }
    return status;
}

// The order matters: flush passes on the events still held, detaching stops new ones, and only
// then is the worker finished and released. Does nothing when the trace is written directly.
void Session::finishTraceWorker() {
    if (traceWorker_) {
        if (machine_) {
            machine_->trace().flush();
            machine_->trace().writeTo(nullptr);  // nothing more goes to the worker
        }
        traceWorker_->finish();
        // The error is copied to the output file before the worker that holds it is released, so
        // the commit that follows can take it into account.
        if (traceWorker_->failed() && trace_) {
            trace_->fail(traceWorker_->error());
        }
        traceWorker_.reset();
    }
}

void Session::abandonCaptures() {
    if (wav_) {
        // The tap keeps a plain pointer, so the WAV has to leave its lists before it is destroyed.
        tap_->remove(*wav_);
        wav_->abandon();
        wav_.reset();
    }
    if (trace_) {
        // Detached before finishTraceWorker flushes, so that flush sends the worker nothing more
        // for a trace that is being given up.
        machine_->trace().writeTo(nullptr);
        finishTraceWorker();
        // Marked as failed before the commit, whose result is ignored: giving up is intended and
        // prints no message. With trace_ then empty, the destructor has no trace to finish.
        trace_->fail("not written");
        trace_->commit();
        trace_.reset();
    }
}

// Each step reports its own failure and the later ones still go ahead, so a broken WAV does not
// cost the trace.
bool Session::finishCaptures() {
    bool complete = true;
    const auto report = [&](const OutputTarget& target, const std::string& error) {
        std::fprintf(stderr, "%s: %s %s: %s\n", program_invocation_short_name,
                     target.option().c_str(), target.path().c_str(), error.c_str());
        complete = false;
    };
    // A run left early too: the sound worker hands on what it was given before the WAV closes.
    try {
        // close rethrows what the sound worker met. It is caught here because the destructor also
        // comes this way, and an exception leaving a destructor ends the process.
        tap_->close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: --wav: %s\n", program_invocation_short_name, e.what());
        complete = false;
    }
    if (wav_) {
        if (!wav_->close()) {
            report(wav_->target(), wav_->error());
        }
        wav_.reset();
    }
    if (trace_) {
        if (machine_) {
            // Needed for a trace written directly, where finishTraceWorker does nothing; the last
            // lines must reach the stream before the commit.
            machine_->trace().flush();
        }
        finishTraceWorker();
        if (!trace_->commit()) {
            report(trace_->target(), trace_->error());
        }
        trace_.reset();
    }
    return complete;
}

void Session::holdWav() {
    if (wav_) {
        wav_->hold();
    }
}

void Session::startWav(std::uint64_t ns) {
    // Rounded down to a whole frame: at 44,100 Hz a start at 1,000,000 ns lies 44.1 frames in and
    // gives frame 44.
    wavStartFrame_ = machine::scaleFloor(ns, machine::Machine::kAudioRateHz, machine::kNsPerSecond);
    if (wav_) {
        wav_->start(ns);
    }
}

void Session::limitWav(std::uint64_t frames) {
    if (wav_) {
        wav_->limit(frames);
    }
}

// Has to be called before the captures are finished: once run has returned, wav_ is empty and this
// does nothing.
void Session::fillWavToLimit() {
    if (wav_) {
        wav_->fillToLimit();
    }
}

}  // namespace host
