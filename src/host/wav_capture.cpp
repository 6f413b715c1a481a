#include "host/wav_capture.hpp"

#include <algorithm>
#include <vector>

namespace host {

WavCapture::WavCapture(const OutputTarget& target)
    : writer_(target, machine::Machine::kAudioRateHz) {}

// A block written late (on the sound worker) still falls on the right side of the start: every
// frame before it has an index below the start frame.
void WavCapture::hold() {
    const std::lock_guard lock(windowMutex_);
    held_ = true;
}

void WavCapture::start(std::uint64_t ns) {
    const std::lock_guard lock(windowMutex_);
    held_ = false;
    startFrame_ = machine::scaleFloor(ns, machine::Machine::kAudioRateHz, machine::kNsPerSecond);
}

void WavCapture::limit(std::uint64_t frames) {
    const std::lock_guard lock(windowMutex_);
    limit_ = frames;
}

void WavCapture::onSound(std::span<const std::int16_t> block) {
    // The frames of this block, counted from power-on: [first, end).
    const std::uint64_t first = streamFrame_;
    const std::uint64_t end = first + block.size() / 2;
    streamFrame_ = end;
    const std::lock_guard lock(windowMutex_);
    if (held_) {
        return;
    }
    const std::uint64_t from = std::max(first, startFrame_);
    std::uint64_t to = end;
    if (limit_) {
        to = std::min(to, startFrame_ + *limit_);
    }
    if (from < to) {
        writer_.write(block.subspan(2 * static_cast<std::size_t>(from - first),
                                    2 * static_cast<std::size_t>(to - from)));
    }
    if (writer_.failed()) {
        failing_.store(true);
    }
}

bool WavCapture::close() {
    if (limit_ && fillToLimit_ && writer_.framesWritten() < *limit_) {
        writer_.write(std::vector<std::int16_t>(2 * (*limit_ - writer_.framesWritten())));
    }
    return writer_.close();
}

}  // namespace host
