#include "host/audio_worker.hpp"

#include "host/process_setup.hpp"

namespace host {

namespace {
// A block is 16 retraces (0.23 s of sound, about 28 KB of card output); up to 8 wait in the
// queue, enough to ride out the worker's uneven pace.
constexpr std::size_t kRetracesPerBlock = 16;
constexpr std::size_t kQueueBlocks = 8;
}  // namespace

AudioWorker::AudioWorker(std::optional<machine::Gf1OutputRate> rate, Sink sink)
    : sink_(std::move(sink)), queue_(kQueueBlocks) {
    if (rate) {
        resampler_ = std::make_unique<machine::Gf1HostAudio>(*rate);
    }
    thread_ = startWorkerThread([this] { run(); });
}

AudioWorker::~AudioWorker() {
    if (!finished_) {
        queue_.close();
        thread_.join();
    }
}

void AudioWorker::push(machine::Machine::CardAudio audio) {
    pending_.retraces.push_back(std::move(audio));
    if (pending_.retraces.size() == kRetracesPerBlock) {
        queue_.put(std::move(pending_));
        pending_ = Block{};
    }
}

void AudioWorker::finish() {
    if (finished_) {
        return;
    }
    pending_.last = true;
    queue_.put(std::move(pending_));
    queue_.close();
    thread_.join();
    finished_ = true;
    if (error_) {
        std::rethrow_exception(error_);
    }
}

void AudioWorker::run() {
    while (std::optional<Block> block = queue_.take()) {
        if (error_) {
            continue;  // keep taking, so the emulation thread never waits on a full queue
        }
        try {
            handle(*block);
        } catch (...) {
            error_ = std::current_exception();
        }
    }
}

void AudioWorker::handle(const machine::Machine::CardAudio& audio) {
    // What Machine::takeAudio does with the same output: feed every run, then take the host
    // frames it stands for.
    out_.clear();
    if (resampler_) {
        for (const machine::Gf1OutputRun& run : audio.runs) {
            resampler_->feed(run);
        }
        resampler_->take(out_, audio.hostFrames);
    } else {
        out_.insert(out_.end(), 2 * audio.hostFrames, 0);
    }
    sink_(out_);
}

void AudioWorker::handle(Block& block) {
    for (const machine::Machine::CardAudio& audio : block.retraces) {
        handle(audio);
    }
    // And at the end what Machine::drainAudio adds: what the resampler still holds.
    if (block.last && resampler_) {
        out_.clear();
        resampler_->drain(out_);
        sink_(out_);
    }
}

}  // namespace host
