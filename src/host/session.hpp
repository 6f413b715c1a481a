// The run the options describe: the machine they configure and the captures it writes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/options.hpp"
#include "host/output_file.hpp"
#include "host/png_capture.hpp"
#include "host/retrace_tap.hpp"
#include "host/trace_worker.hpp"
#include "host/wav_capture.hpp"
#include "machine/machine.hpp"

namespace host {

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
    // Where the front end takes the sound and the frames (consumers added before run).
    RetraceTap& tap() { return *tap_; }
    int run(const std::function<void()>& code);
    // The run will not happen after all: the WAV and the trace are not put in place.
    void abandonCaptures();

    // The WAV's window (see WavCapture); without a WAV these do nothing.
    void holdWav();
    void startWav(std::uint64_t ns);
    // The frame of the start, counted from power-on (with or without a WAV).
    std::uint64_t wavStartFrame() const { return wavStartFrame_; }
    void limitWav(std::uint64_t frames);
    void fillWavToLimit();

  private:
    void finishTraceWorker();
    // Ends the sound, closes the WAV and the trace and puts them in place. False when one was
    // not complete.
    bool finishCaptures();

    std::unique_ptr<machine::Machine> machine_;
    std::unique_ptr<OutputFile> trace_;
    std::unique_ptr<WavCapture> wav_;
    std::unique_ptr<FrameCapture> capture_;
    std::unique_ptr<TraceWorker> traceWorker_;
    std::uint64_t wavStartFrame_ = 0;
    // Declared last: its sound worker stops first, before the WAV it writes to.
    std::unique_ptr<RetraceTap> tap_;
};

}  // namespace host
