// The run the options describe: the machine they configure and the captures it writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "host/audio_worker.hpp"
#include "host/options.hpp"
#include "host/output_file.hpp"
#include "host/png_capture.hpp"
#include "host/trace_worker.hpp"
#include "host/wav_writer.hpp"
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

}  // namespace host
