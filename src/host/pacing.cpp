#include "host/pacing.hpp"

#include <chrono>
#include <thread>

namespace host {

std::uint64_t SteadyWallClock::nowNs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

void SteadyWallClock::sleepUntilNs(std::uint64_t ns) {
    const std::uint64_t now = nowNs();
    if (ns > now) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(ns - now));
    }
}

Pacer::Pacer(WallClock& clock, AudioQueue* audio, unsigned refreshHz)
    : clock_(clock), audio_(audio), refreshNs_(refreshHz == 0 ? 0 : 1'000'000'000ull / refreshHz) {}

void Pacer::setRefreshHz(unsigned refreshHz) {
    refreshNs_ = refreshHz == 0 ? 0 : 1'000'000'000ull / refreshHz;
    presentedOnce_ = false;
}

void Pacer::step(std::uint64_t virtualNs, std::span<const std::int16_t> samples) {
    if (audio_ != nullptr) {
        // An empty queue between two steps means the device played everything: a gap was heard.
        // The first step only fills the queue.
        if (started_ && audio_->queuedFrames() == 0) {
            ++stats_.underruns;
        }
        started_ = true;
        audio_->enqueue(samples);
        for (;;) {
            const std::size_t queued = audio_->queuedFrames();
            if (queued <= kQueueHighFrames) {
                return;
            }
            // Sleep until the excess has been played, then look again: the device's pace is the
            // truth, not this estimate.
            const std::uint64_t excessNs =
                (queued - kQueueHighFrames) * 1'000'000'000ull / machine::kHostAudioRateHz;
            clock_.sleepUntilNs(clock_.nowNs() + excessNs);
        }
    }
    const std::uint64_t now = clock_.nowNs();
    if (!started_) {
        started_ = true;
        wallStartNs_ = now;
        virtualStartNs_ = virtualNs;
        return;
    }
    const std::uint64_t due = wallStartNs_ + (virtualNs - virtualStartNs_);
    if (now > due + kMaxLagNs) {
        // The host could not keep up (or was stopped): go on from here rather than race.
        ++stats_.resyncs;
        wallStartNs_ = now;
        virtualStartNs_ = virtualNs;
        return;
    }
    if (due > now) {
        clock_.sleepUntilNs(due);
    }
}

bool Pacer::presentNow() {
    const std::uint64_t now = clock_.nowNs();
    if (refreshNs_ == 0) {
        ++stats_.framesPresented;
        return true;
    }
    if (!presentedOnce_) {
        presentedOnce_ = true;
        refreshOriginNs_ = now;
        lastRefresh_ = 0;
        ++stats_.framesPresented;
        return true;
    }
    const std::uint64_t refresh = (now - refreshOriginNs_) / refreshNs_;
    if (refresh == lastRefresh_) {
        return false;  // this refresh already has its frame
    }
    lastRefresh_ = refresh;
    ++stats_.framesPresented;
    return true;
}

}  // namespace host
