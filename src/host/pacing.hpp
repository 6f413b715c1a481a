// Real-time pacing of the emulated PC. The machine runs in virtual time as fast as the host can;
// at every vertical retrace the front end hands the pacer the audio made since the last one. With
// a sound device, the device's queue is the master clock: the audio is queued, and the pacer
// waits while more than the queue's upper bound is waiting to be played, so the machine runs
// just ahead of the listener. Without one, the wall clock is: the pacer waits until the wall time
// since the start has caught up with the virtual time.
//
// It also decides which composed frames are presented: at most one per display refresh, the
// newest one, so that a 60 Hz display shows 60 of the 70 frames a second and a display at 70 Hz
// or faster shows every one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "machine/host_audio_rate.hpp"

namespace host {

// Wall time, in ns from any fixed origin.
class WallClock {
  public:
    virtual ~WallClock() = default;
    virtual std::uint64_t nowNs() = 0;
    virtual void sleepUntilNs(std::uint64_t ns) = 0;
};

// A sound device's play queue of 44,100 Hz stereo frames.
class AudioQueue {
  public:
    virtual ~AudioQueue() = default;
    // Frames queued and not yet played.
    virtual std::size_t queuedFrames() = 0;
    // Interleaved left/right samples.
    virtual void enqueue(std::span<const std::int16_t> samples) = 0;
};

// The host's steady clock and sleep.
class SteadyWallClock final : public WallClock {
  public:
    std::uint64_t nowNs() override;
    void sleepUntilNs(std::uint64_t ns) override;
};

struct PacingStats {
    std::uint64_t underruns = 0;  // the sound queue ran dry while the machine was running
    std::uint64_t resyncs = 0;    // without sound: the wall clock got far ahead and was reset
    std::uint64_t framesPresented = 0;
};

class Pacer {
  public:
    // The queue is filled up to 40 ms (in frames of 44,100 Hz); as one frame of the machine adds
    // 14.3 ms, it holds between about 26 and 40 ms, plus the block the device is playing.
    static constexpr std::size_t kQueueHighFrames = 1764;
    // Without sound: this far behind the wall clock, the machine gives up catching up.
    static constexpr std::uint64_t kMaxLagNs = 200'000'000;

    // `audio` may be null: paced by the wall clock. `refreshHz` is the display's refresh rate
    // (0: present every frame).
    Pacer(WallClock& clock, AudioQueue* audio, unsigned refreshHz);

    // At a retrace, after the machine reached virtual time `virtualNs`: queues `samples` (a
    // whole number of stereo frames) and waits as long as the machine is ahead.
    void step(std::uint64_t virtualNs, std::span<const std::int16_t> samples);

    // Whether the frame composed now goes to the display: true once per display refresh.
    bool presentNow();

    // Starts pacing afresh from here (after a wait of the host the machine did not see).
    void restart() { started_ = false; }
    // The display's refresh rate changed (0: present every frame).
    void setRefreshHz(unsigned refreshHz);

    const PacingStats& stats() const { return stats_; }

  private:
    WallClock& clock_;
    AudioQueue* audio_;
    std::uint64_t refreshNs_;
    bool started_ = false;
    std::uint64_t wallStartNs_ = 0;
    std::uint64_t virtualStartNs_ = 0;
    bool presentedOnce_ = false;
    std::uint64_t lastRefresh_ = 0;
    std::uint64_t refreshOriginNs_ = 0;
    PacingStats stats_;
};

}  // namespace host
