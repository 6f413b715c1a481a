#include "host/audio_worker.hpp"

#include <stdexcept>

#include "host/process_setup.hpp"

namespace host {

namespace {
// A block is 128 retraces (1.8 s of sound, up to 320 KB of card output): each hand-over wakes a
// sleeping thread, which costs the emulation thread some tens of microseconds, while what the
// workers still have to do once the run has ended grows with the block. Up to 8 blocks wait in
// each queue, enough to ride out the threads' uneven pace.
constexpr std::size_t kRetracesPerBlock = 128;
constexpr std::size_t kQueueBlocks = 8;
}  // namespace

AudioWorker::AudioWorker(std::optional<machine::Gf1OutputRate> rate, Sink sink)
    : sink_(std::move(sink)),
      queue_(kQueueBlocks),
      rightQueue_(kQueueBlocks),
      rightDone_(kQueueBlocks) {
    pending_.retraces.reserve(kRetracesPerBlock);
    if (rate) {
        left_ =
            std::make_unique<machine::Gf1HostAudio>(*rate, machine::Gf1HostAudio::Channels::left);
        right_ =
            std::make_unique<machine::Gf1HostAudio>(*rate, machine::Gf1HostAudio::Channels::right);
        rightThread_ = startWorkerThread([this] { runRight(); });
    }
    try {
        thread_ = startWorkerThread([this] { run(); });
    } catch (...) {
        rightQueue_.close();
        if (rightThread_.joinable()) {
            rightThread_.join();
        }
        throw;
    }
}

AudioWorker::~AudioWorker() {
    if (!finished_) {
        queue_.close();
        rightQueue_.close();
        rightDone_.close();
        thread_.join();
        if (rightThread_.joinable()) {
            rightThread_.join();
        }
    }
}

void AudioWorker::send(Block block) {
    auto shared = std::make_shared<const Block>(std::move(block));
    if (right_) {
        rightQueue_.put(shared);
    }
    queue_.put(std::move(shared));
}

void AudioWorker::push(machine::Machine::CardAudio audio) {
    pending_.retraces.push_back(std::move(audio));
    if (pending_.retraces.size() == kRetracesPerBlock) {
        send(std::move(pending_));
        pending_ = Block{};
        pending_.retraces.reserve(kRetracesPerBlock);
    }
}

void AudioWorker::finish() {
    if (finished_) {
        return;
    }
    pending_.last = true;
    send(std::move(pending_));
    queue_.close();
    rightQueue_.close();
    thread_.join();
    if (rightThread_.joinable()) {
        rightThread_.join();
    }
    finished_ = true;
    if (error_) {
        std::rethrow_exception(error_);
    }
}

void AudioWorker::run() {
    while (std::optional<SharedBlock> block = queue_.take()) {
        if (error_) {
            continue;  // keep taking, so the emulation thread never waits on a full queue
        }
        try {
            handle(**block);
        } catch (...) {
            error_ = std::current_exception();
            rightDone_.close();  // nor the right channel's thread on a full one
        }
    }
}

void AudioWorker::runRight() {
    bool failed = false;
    while (std::optional<SharedBlock> block = rightQueue_.take()) {
        if (failed) {
            continue;
        }
        Channel channel;
        try {
            resample(*right_, **block, channel);
        } catch (...) {
            channel.error = std::current_exception();
            failed = true;
        }
        rightDone_.put(std::move(channel));
    }
}

void AudioWorker::resample(machine::Gf1HostAudio& resampler, const Block& block, Channel& channel) {
    channel.samples.clear();
    channel.drained = 0;
    for (const machine::Machine::CardAudio& audio : block.retraces) {
        for (const machine::Gf1OutputRun& run : audio.runs) {
            resampler.feed(run);
        }
        resampler.take(channel.samples, audio.hostFrames);
    }
    if (block.last) {
        channel.drained = resampler.drain(channel.samples);
    }
}

void AudioWorker::handle(const Block& block) {
    if (!left_) {
        for (const machine::Machine::CardAudio& audio : block.retraces) {
            out_.assign(2 * audio.hostFrames, 0);
            sink_(out_);
        }
        return;
    }
    resample(*left_, block, leftChannel_);
    const std::optional<Channel> right = rightDone_.take();
    if (!right) {
        throw std::logic_error("the right channel's thread has stopped");
    }
    if (right->error) {
        std::rethrow_exception(right->error);
    }
    const std::vector<std::int16_t>& left = leftChannel_.samples;
    if (right->samples.size() != left.size() || right->drained != leftChannel_.drained) {
        throw std::logic_error("the sound's two channels came out of different lengths");
    }
    // Interleaved again, one retrace's frames at a time as the emulation thread took them.
    std::size_t at = 0;
    const auto hand = [&](std::size_t frames) {
        out_.resize(2 * frames);
        for (std::size_t i = 0; i < frames; ++i) {
            out_[2 * i] = left[at + i];
            out_[2 * i + 1] = right->samples[at + i];
        }
        at += frames;
        sink_(out_);
    };
    for (const machine::Machine::CardAudio& audio : block.retraces) {
        hand(audio.hostFrames);
    }
    // And at the end what Machine::drainAudio adds: what the resamplers still held.
    if (block.last) {
        hand(leftChannel_.drained);
    }
}

}  // namespace host
