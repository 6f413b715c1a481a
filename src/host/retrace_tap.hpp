// The host's one tap on the running machine. At every retrace the sound is taken once and the
// picture composed at most once, and both are handed to every consumer: the window, the sound
// device, the WAV, the PNG captures, the video. Nobody else takes sound or frames from the
// machine.
//
// The sound goes one of three ways, chosen when the run starts from what the consumers ask:
// - nobody takes it: the card keeps none of its output (nothing is resampled);
// - only consumers that can take it on any thread (the WAV): the card-rate output goes to the
//   sound worker, which resamples it on threads of its own, a channel each, and hands the blocks
//   on there (AudioWorker), so the emulation thread only steps the machine and the voice engine;
// - otherwise it is resampled on the emulation thread and handed to every consumer there.
// The three give the same stream, sample for sample. Each consumer hears it from power-on: the
// resampler's lead (Machine::audioLatencyFrames) is dropped from the front once, here.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/audio_worker.hpp"
#include "host/png_encoder.hpp"
#include "machine/machine.hpp"

namespace host {

class RetraceTap;

class TapConsumer {
  public:
    // How a consumer takes the sound.
    enum class Sound { none, emulationThread, anyThread };

    virtual ~TapConsumer() = default;
    virtual Sound sound() const { return Sound::none; }
    // The sound in order, as 44,100 Hz interleaved left/right frames, from power-on: at every
    // retrace before onRetrace, whenever the run takes it in between (RetraceTap::takeSound),
    // and at the end. A consumer of Sound::anyThread may hear it on the tap's sound worker.
    virtual void onSound(std::span<const std::int16_t> /*block*/) {}
    // At the start of retrace `retrace` (1, 2, ...), on the emulation thread. The picture scanned
    // out since the one before is tap.frame().
    virtual void onRetrace(std::uint64_t /*retrace*/, RetraceTap& /*tap*/) {}
};

class RetraceTap {
  public:
    // `soundOnThisThread`: never use the sound worker (the same bytes, for comparing the paths).
    RetraceTap(machine::Machine& machine, bool soundOnThisThread);
    ~RetraceTap();
    RetraceTap(const RetraceTap&) = delete;
    RetraceTap& operator=(const RetraceTap&) = delete;

    // Before start(); consumers are called in the order they were added.
    void add(TapConsumer& consumer);
    // A consumer given up before the run (its capture abandoned).
    void remove(TapConsumer& consumer);
    // The run begins: the sound's way is chosen.
    void start();

    // The picture as the VGA shows it now, composed only when it changed since the tap last
    // composed it; its stamp tells consumers whether it differs from what they hold.
    const machine::IndexedFrame& frame();
    // The same picture with its PNG, encoded once by whichever thread first asks for its bytes.
    // The same object as long as the picture does not change, so consumers can tell a repeat.
    std::shared_ptr<const PngPicture> picture();

    // The sound up to the current time, to every consumer that takes it (also done at every
    // retrace): for a run that paces a sound device between retraces.
    void takeSound();
    // The run has ended: the sound up to its end, and what the resampler still holds.
    void takeRest();
    // Ends the sound worker, which first hands on what it was given. Rethrows an error it met.
    void close();

  private:
    void onRetrace(std::uint64_t retrace);
    void handOut(std::span<const std::int16_t> block);

    machine::Machine& machine_;
    bool soundOnThisThread_;
    bool started_ = false;
    std::vector<TapConsumer*> consumers_;
    std::vector<TapConsumer*> soundConsumers_;
    machine::IndexedFrame frame_;
    std::shared_ptr<const PngPicture> picture_;
    machine::PictureStamp pictureStamp_;  // of the frame picture_ was last held against
    std::vector<std::int16_t> samples_;
    std::uint64_t leadFrames_ = 0;  // still to drop from the front of the stream
    bool takesSound_ = false;
    // Declared last: stops first, while what it hands the sound to is still there.
    std::unique_ptr<AudioWorker> worker_;
};

}  // namespace host
