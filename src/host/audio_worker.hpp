// The card's sound resampled to 44,100 Hz and handed to its takers on threads of their own, so
// the emulation thread only steps the machine and the voice engine. Once a retrace the emulation
// thread passes over the card-rate output (Machine::takeCardAudio) in one block; the worker
// resamples the left channel and a second thread the right one, each with a resampler of its
// own and at its own pace, and the worker hands every host-rate block, interleaved again and in
// order, to the sink. The calls into each resampler are the ones Machine::takeAudio makes for
// the same blocks, and the resampler treats each channel on its own, so the stream is the same,
// sample for sample.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "host/block_queue.hpp"
#include "machine/gf1_host_audio.hpp"
#include "machine/machine.hpp"

namespace host {

class AudioWorker {
  public:
    // Called on the worker thread with each block of interleaved left/right frames.
    using Sink = std::function<void(std::span<const std::int16_t>)>;

    // `rate`: the card's output rate; nullopt for a machine without the card (silence).
    AudioWorker(std::optional<machine::Gf1OutputRate> rate, Sink sink);
    // Finishes when finish() was not called (an error path); errors are dropped then.
    ~AudioWorker();
    AudioWorker(const AudioWorker&) = delete;
    AudioWorker& operator=(const AudioWorker&) = delete;

    // From the emulation thread, in time order. Waits when the worker is far behind.
    void push(machine::Machine::CardAudio audio);
    // The end of the run: what the resampler still holds goes to the sink too, and the worker
    // ends. Rethrows an error the worker met (a resampler or sink failure).
    void finish();

  private:
    // Several retraces' output at a time, so the threads hand over seldom. Both channels'
    // threads read it.
    struct Block {
        std::vector<machine::Machine::CardAudio> retraces;
        bool last = false;
    };
    using SharedBlock = std::shared_ptr<const Block>;
    // One channel of a block at the host rate: every retrace's samples one after another, then
    // (for the last block) what the resampler still held, `drained` samples.
    struct Channel {
        std::vector<std::int16_t> samples;
        std::size_t drained = 0;
        std::exception_ptr error;
    };
    void send(Block block);
    void run();
    void runRight();
    void handle(const Block& block);
    // What Machine::takeAudio and, at the end, Machine::drainAudio make of the block's output.
    static void resample(machine::Gf1HostAudio& resampler, const Block& block, Channel& channel);

    std::unique_ptr<machine::Gf1HostAudio> left_;   // none without the card
    std::unique_ptr<machine::Gf1HostAudio> right_;  // the right channel's thread's
    Sink sink_;
    Block pending_;                       // filled by the emulation thread
    BlockQueue<SharedBlock> queue_;       // to the worker
    BlockQueue<SharedBlock> rightQueue_;  // to the right channel's thread
    BlockQueue<Channel> rightDone_;       // from it to the worker, in block order
    Channel leftChannel_;                 // the worker's, reused
    std::vector<std::int16_t> out_;
    std::exception_ptr error_;
    std::thread rightThread_;
    std::thread thread_;
    bool finished_ = false;
};

}  // namespace host
