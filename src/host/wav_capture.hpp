// The --wav capture: the sound from power-on written to a WAV file, through a window the run may
// set (held until a start, then at most a number of frames). It hears the sound on whichever
// thread the tap hands it on (RetraceTap), so the window is kept under a lock: it is set on the
// emulation thread and read where the WAV is written.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "host/retrace_tap.hpp"
#include "host/wav_writer.hpp"

namespace host {

class WavCapture final : public TapConsumer {
  public:
    // Opens the target; throws std::runtime_error when it cannot be written.
    explicit WavCapture(const OutputTarget& target);

    Sound sound() const override { return Sound::anyThread; }
    void onSound(std::span<const std::int16_t> block) override;

    // After hold(), nothing is written until start(ns); the WAV then starts with the frame of
    // time `ns`, what came before dropped.
    void hold();
    void start(std::uint64_t ns);
    // From then on at most `frames` frames.
    void limit(std::uint64_t frames);
    // The run has played up to the limit: the WAV holds exactly the frames of the limit, the
    // end filled with silence should the resampler's last block come a frame short.
    void fillToLimit() { fillToLimit_ = true; }

    // A write has failed: the run should stop.
    bool failing() const { return failing_.load(); }
    // Once the sound has ended: the silence to the limit, the header, the file put in place.
    // False when the WAV could not be written completely (error() says why).
    bool close();
    // Gives the WAV up before the run: the file is not put in place.
    void abandon() { writer_.abandon(); }
    const std::string& error() const { return writer_.error(); }
    const OutputTarget& target() const { return writer_.target(); }

  private:
    WavWriter writer_;
    std::atomic<bool> failing_ = false;
    std::uint64_t streamFrame_ = 0;  // frames of the stream seen so far, from power-on
    std::mutex windowMutex_;         // guards the window: held, start, limit
    bool held_ = false;
    std::uint64_t startFrame_ = 0;
    std::optional<std::uint64_t> limit_;
    bool fillToLimit_ = false;
};

}  // namespace host
