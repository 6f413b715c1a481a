// Command-line options shared by the front ends, and the machine they configure.
#pragma once

#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/audio_worker.hpp"
#include "host/output_file.hpp"
#include "host/png_capture.hpp"
#include "host/trace_worker.hpp"
#include "host/wav_writer.hpp"
#include "machine/keyboard.hpp"
#include "machine/machine.hpp"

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
    // A front end takes the sound on the emulation thread (a sound device, a video capture);
    // the WAV then hears that stream. Otherwise the sound is the session's alone: resampled and
    // written on a worker thread for the WAV, or not kept at all without one.
    bool frontEndTakesSound = false;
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

// Validates every option before anything runs, then makes the machine and opens the captures.
// Every capture is written safely (see OutputFile); one that could not be written completely is
// reported on standard error and the run ends with status 1.
class Session {
  public:
    // `otherOutputs`: files the front end writes (the video), kept apart from the session's own.
    explicit Session(const MachineOptions& options,
                     const std::vector<OutputTarget>& otherOutputs = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    machine::Machine& machine() { return *machine_; }
    int run(const std::function<void()>& code);
    // The run will not happen after all: the WAV and the trace are not put in place.
    void abandonCaptures();

    // The WAV starts at power-on. After holdWav (before run) it writes nothing until startWav,
    // and then starts with the frame of time `ns`: what came before is dropped.
    void holdWav();
    void startWav(std::uint64_t ns);
    std::uint64_t wavStartFrame() const { return wavStartFrame_; }
    // From then on at most `frames` frames.
    void limitWav(std::uint64_t frames);
    // The run has played up to the limit: the WAV holds exactly the frames of the limit, the
    // end filled with silence should the resampler's last block come a frame short.
    void fillWavToLimit() { wavFillToLimit_ = true; }

  private:
    bool finishAudioWorker();
    void finishTraceWorker();
    void pullAudio();
    void writeWav(std::span<const std::int16_t> block);
    // Closes the WAV and the trace and puts them in place. False when one was not complete.
    bool finishCaptures();

    std::unique_ptr<machine::Machine> machine_;
    std::unique_ptr<OutputFile> trace_;
    std::unique_ptr<WavWriter> wav_;
    std::unique_ptr<FrameCapture> capture_;
    std::vector<std::int16_t> audio_;
    std::uint64_t wavSkipFrames_ = 0;       // the resampler's latency, dropped from the front
    std::uint64_t wavStreamFrame_ = 0;      // frames of the stream seen so far, from power-on
    std::atomic<bool> wavFailing_ = false;  // the WAV could not be written (worker path)
    std::mutex wavWindowMutex_;             // guards the window: held, start, limit
    bool wavHeld_ = false;
    std::uint64_t wavStartFrame_ = 0;
    std::optional<std::uint64_t> wavFrameLimit_;
    bool wavFillToLimit_ = false;
    std::uint64_t previousRetraceNs_ = 0;
    // Resamples for the WAV and writes it on a thread of its own (declared last: it stops
    // first, before the WAV it writes to).
    std::unique_ptr<AudioWorker> audioWorker_;
    std::unique_ptr<TraceWorker> traceWorker_;
};

// Parses the command line: --help and --version end the command with status 0, a bad option
// with one line on standard error and status 2. Returns the exit status to end with, or -1 to
// go on.
int parseCommandLine(CLI::App& app, int argc, char** argv);

}  // namespace host
