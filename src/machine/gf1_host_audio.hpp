// The card's output at the host rate: card-rate runs in, 44,100 Hz stereo frames out. In card
// mode the runs are resampled with libsoxr (one resampler per output rate; 14 voices run at
// exactly 44,100 Hz and pass straight through); in fixed mode the card already runs at 44,100 Hz.
// One channel can be taken alone: libsoxr resamples each channel on its own, so a left and a
// right Gf1HostAudio fed the same runs give, sample for sample, the stereo one's two channels
// (two threads can then share the work).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/gf1.hpp"
#include "machine/host_audio_rate.hpp"

namespace machine {

class Gf1HostAudio {
  public:
    // What is handed out: interleaved left/right frames, or one channel's samples.
    enum class Channels { stereo, left, right };

    // How far the host stream runs behind the card in card mode (23.2 ms): more than the
    // resampler ever holds back (its delay plus its block buffering, at most about 950 frames,
    // at 32 voices).
    static constexpr unsigned kResamplerLatencyFrames = 1'024;

    explicit Gf1HostAudio(Gf1OutputRate rate, Channels channels = Channels::stereo);
    ~Gf1HostAudio();
    Gf1HostAudio(const Gf1HostAudio&) = delete;
    Gf1HostAudio& operator=(const Gf1HostAudio&) = delete;

    unsigned latencyFrames() const { return latency_; }
    // Card output (stereo), in time order.
    void feed(const Gf1OutputRun& run);
    // Appends exactly `frames` frames (one sample each for a single channel). Should the resampler
    // ever hold back more than the latency, the gap is filled with silence and as many later frames
    // are dropped, so the stream keeps its place in time.
    void take(std::vector<std::int16_t>& out, std::size_t frames);
    // Flushes the resampler and appends everything not yet taken; returns the frames appended.
    std::size_t drain(std::vector<std::int16_t>& out);

  private:
    struct Resampler;
    void flushResampler();
    void append(const std::int16_t* samples, std::size_t frames);

    unsigned latency_ = 0;
    std::size_t width_ = 2;             // samples a frame: 2, or 1 for a single channel
    std::size_t channel_ = 0;           // the channel taken alone: 0 left, 1 right
    std::vector<std::int16_t> single_;  // a run's one channel
    std::unique_ptr<Resampler> resampler_;
    std::vector<std::int16_t> stream_;  // frames not yet taken, from readFrame_ on
    std::size_t readFrame_ = 0;
    std::uint64_t deficit_ = 0;  // frames handed out as silence, to drop from what comes next
};

}  // namespace machine
