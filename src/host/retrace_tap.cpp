/*
 * Carries sound and pictures from the machine to the registered consumers, driven by the machine's
 * retrace listener. Each retrace makes sure the run has started, takes the sound, then calls the
 * consumers in order. The sound's way is fixed once, from the consumers added by then, and both
 * ways that keep the sound end in handOut. After the run takeRest must come before close, because
 * close gives up the worker that takeRest still pushes to.
 */
#include "host/retrace_tap.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace host {

RetraceTap::RetraceTap(machine::Machine& machine, bool soundOnThisThread)
    : machine_(machine), soundOnThisThread_(soundOnThisThread) {
    machine_.addRetraceListener([this](std::uint64_t retrace) { onRetrace(retrace); });
}

RetraceTap::~RetraceTap() = default;

void RetraceTap::add(TapConsumer& consumer) {
    if (started_) {
        // The sound's way was chosen without it.
        throw std::logic_error("a consumer was added to the tap after the run began");
    }
    consumers_.push_back(&consumer);
    if (consumer.sound() != TapConsumer::Sound::none) {
        soundConsumers_.push_back(&consumer);
    }
}

void RetraceTap::remove(TapConsumer& consumer) {
    std::erase(consumers_, &consumer);
    std::erase(soundConsumers_, &consumer);
}

void RetraceTap::start() {
    if (started_) {
        return;
    }
    started_ = true;
    leadFrames_ = machine_.audioLatencyFrames();
    takesSound_ = !soundConsumers_.empty();
    if (!takesSound_) {
        machine_.discardAudio();  // nobody takes the sound at all
        return;
    }
    const bool anyThread = std::all_of(
        soundConsumers_.begin(), soundConsumers_.end(),
        [](const TapConsumer* c) { return c->sound() == TapConsumer::Sound::anyThread; });
    if (anyThread && !soundOnThisThread_) {
        worker_ = std::make_unique<AudioWorker>(
            machine_.cardOutputRate(),
            [this](std::span<const std::int16_t> block) { handOut(block); });
    }
}

const machine::IndexedFrame& RetraceTap::frame() {
    machine_.vga().refreshFrame(frame_);
    return frame_;
}

std::shared_ptr<const PngPicture> RetraceTap::picture() {
    const machine::IndexedFrame& now = frame();
    // An equal stamp settles it at once; only a different stamp costs a comparison of the
    // pictures, and an equal picture keeps the old object and its PNG.
    if (!picture_ || (now.stamp != pictureStamp_ && !picture_->samePicture(now))) {
        picture_ = std::make_shared<const PngPicture>(now);
    }
    pictureStamp_ = now.stamp;
    return picture_;
}

void RetraceTap::handOut(std::span<const std::int16_t> block) {
    const std::size_t frames = block.size() / 2;
    // The lead can span several blocks. With 100 frames to drop, a block of 64 frames is handed on
    // empty and leaves 36; the next block of 64 loses 36 and passes on 28.
    const auto lead = static_cast<std::size_t>(std::min<std::uint64_t>(leadFrames_, frames));
    leadFrames_ -= lead;
    block = block.subspan(2 * lead);
    for (TapConsumer* consumer : soundConsumers_) {
        consumer->onSound(block);
    }
}

void RetraceTap::takeSound() {
    if (!takesSound_) {
        return;
    }
    if (worker_) {
        worker_->push(machine_.takeCardAudio());
        return;
    }
    samples_.clear();
    machine_.takeAudio(samples_);
    handOut(samples_);
}

void RetraceTap::onRetrace(std::uint64_t retrace) {
    start();
    takeSound();
    for (TapConsumer* consumer : consumers_) {
        consumer->onRetrace(retrace, *this);
    }
}

void RetraceTap::takeRest() {
    if (!started_) {
        return;  // the run never began
    }
    takeSound();
    if (takesSound_ && !worker_) {
        samples_.clear();
        machine_.drainAudio(samples_);
        handOut(samples_);
    }
}

void RetraceTap::close() {
    if (worker_) {
        // The worker adds what the resampler still holds.
        std::unique_ptr<AudioWorker> worker = std::move(worker_);
        // worker_ is already empty here, so if finish throws, the local pointer still destroys the
        // worker and a second close does nothing.
        worker->finish();
    }
}

}  // namespace host
