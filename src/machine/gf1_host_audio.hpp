// The card's output at the host rate: card-rate runs in, 44,100 Hz stereo frames out. In card
// mode the runs are resampled with libsoxr (one resampler per output rate; 14 voices run at
// exactly 44,100 Hz and pass straight through); in fixed mode the card already runs at 44,100 Hz.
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
    // How far the host stream runs behind the card in card mode (23.2 ms): more than the
    // resampler ever holds back (its delay plus its block buffering, at most about 950 frames,
    // at 32 voices).
    static constexpr unsigned kResamplerLatencyFrames = 1'024;

    explicit Gf1HostAudio(Gf1OutputRate rate);
    ~Gf1HostAudio();
    Gf1HostAudio(const Gf1HostAudio&) = delete;
    Gf1HostAudio& operator=(const Gf1HostAudio&) = delete;

    unsigned latencyFrames() const { return latency_; }
    // Card output, in time order.
    void feed(const Gf1OutputRun& run);
    // Appends exactly `frames` frames. Should the resampler ever hold back more than the
    // latency, the gap is filled with silence and as many later frames are dropped, so the
    // stream keeps its place in time.
    void take(std::vector<std::int16_t>& out, std::size_t frames);
    // Flushes the resampler and appends everything not yet taken; returns the frames appended.
    std::size_t drain(std::vector<std::int16_t>& out);

  private:
    struct Resampler;
    void flushResampler();
    void append(const std::int16_t* samples, std::size_t frames);

    unsigned latency_ = 0;
    std::unique_ptr<Resampler> resampler_;
    std::vector<std::int16_t> stream_;  // frames not yet taken, from readFrame_ on
    std::size_t readFrame_ = 0;
    std::uint64_t deficit_ = 0;  // frames handed out as silence, to drop from what comes next
};

}  // namespace machine
