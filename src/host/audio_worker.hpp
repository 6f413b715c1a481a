// The card's sound resampled to 44,100 Hz and handed to its takers on a thread of its own, so the
// emulation thread only steps the machine and the voice engine. Once a retrace the emulation
// thread passes over the card-rate output (Machine::takeCardAudio) in one block; the worker feeds
// it to a resampler of its own and hands every host-rate block, in order, to the sink. The calls
// into the resampler are the ones Machine::takeAudio makes for the same blocks, so the stream is
// the same, sample for sample.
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
    // Several retraces' output at a time, so the threads hand over seldom.
    struct Block {
        std::vector<machine::Machine::CardAudio> retraces;
        bool last = false;
    };
    void run();
    void handle(Block& block);
    void handle(const machine::Machine::CardAudio& audio);

    std::unique_ptr<machine::Gf1HostAudio> resampler_;  // none without the card
    Sink sink_;
    BlockQueue<Block> queue_;
    Block pending_;  // filled by the emulation thread
    std::vector<std::int16_t> out_;
    std::exception_ptr error_;
    std::thread thread_;
    bool finished_ = false;
};

}  // namespace host
