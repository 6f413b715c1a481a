/*
 * Turns runs of card output, each at its own rate, into one continuous stream at the host rate,
 * handed out in pieces of any size. Runs enter through feed, which copies them or sends them
 * through a resampler; both paths end in append, which extends the queue that take reads from the
 * front. Runs must be fed in time order, because a change of rate closes one resampler before the
 * next opens. Gf1's methods at the end render up to now, feed the result and then take or drain.
 */
#include "machine/gf1_host_audio.hpp"

#include <soxr.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace machine {

// One libsoxr stream at one input rate, of one or two channels. High quality (20-bit, linear
// phase), one thread, no dither: the same input gives the same output on a given host. The DFT
// blocks are kept to 2^10 points, which holds back at most about 950 output frames (32 voices)
// instead of 2,100.
struct Gf1HostAudio::Resampler {
    std::uint32_t unitsPerSecond = 0;
    std::uint32_t unitsPerFrame = 0;
    soxr_t soxr = nullptr;
    std::size_t width = 2;  // channels
    std::vector<std::int16_t> buffer;

    Resampler(std::uint32_t units, std::uint32_t perFrame, std::size_t channels)
        : unitsPerSecond(units), unitsPerFrame(perFrame), width(channels) {
        soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        io.flags |= SOXR_NO_DITHER;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        runtime.log2_large_dft_size = 10;
        soxr_error_t error = nullptr;
        // The input rate need not be whole: 32 voices give 617,400 / 32 = 19,293.75 Hz, hence the
        // double.
        soxr = soxr_create(static_cast<double>(units) / perFrame, kHostAudioRateHz,
                           static_cast<unsigned>(width), &error, &io, &quality, &runtime);
        if (error != nullptr) {
            throw std::runtime_error(std::string("resampler: ") + error);
        }
    }
    ~Resampler() { soxr_delete(soxr); }
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Processes `frames` input frames (nullptr: end of input) and hands the output to `sink`.
    template <typename Sink>
    void process(const std::int16_t* in, std::size_t frames, Sink&& sink) {
        const std::size_t capacity = 4096;
        buffer.resize(width * capacity);
        for (;;) {
            std::size_t used = 0;
            std::size_t made = 0;
            const soxr_error_t error =
                soxr_process(soxr, in, frames, &used, buffer.data(), capacity, &made);
            if (error != nullptr) {
                throw std::runtime_error(std::string("resampler: ") + error);
            }
            if (made > 0) {
                sink(buffer.data(), made);
            }
            if (in != nullptr) {
                in += width * used;
                frames -= used;
                // A full buffer may mean more output is ready, so the loop goes on with zero input
                // frames until a round comes back short. The pointer stays non-null meanwhile, as
                // null would end the stream.
                if (frames == 0 && made < capacity) {
                    return;
                }
            } else if (made == 0) {
                return;
            }
        }
    }
};

Gf1HostAudio::Gf1HostAudio(Gf1OutputRate rate, Channels channels)
    : latency_(rate == Gf1OutputRate::card ? kResamplerLatencyFrames : 0),
      width_(channels == Channels::stereo ? 2 : 1),
      channel_(channels == Channels::right ? 1 : 0) {
    // Queues the latency as silence, 1,024 frames in card mode, to cover what the resampler holds
    // back at first. Runs that pass straight through queue behind it too, so the delay does not
    // depend on the voice count.
    stream_.assign(width_ * latency_, 0);
}

Gf1HostAudio::~Gf1HostAudio() = default;

void Gf1HostAudio::append(const std::int16_t* samples, std::size_t frames) {
    // Drops frames whose place take has already filled with silence: with a deficit of 40, a block
    // of 100 loses its first 40 and the other 60 are queued.
    const auto skip = static_cast<std::size_t>(std::min<std::uint64_t>(deficit_, frames));
    deficit_ -= skip;
    stream_.insert(stream_.end(), samples + width_ * skip, samples + width_ * frames);
}

void Gf1HostAudio::flushResampler() {
    if (resampler_) {
        resampler_->process(nullptr, 0,
                            [this](const std::int16_t* s, std::size_t n) { append(s, n); });
        resampler_.reset();
    }
}

void Gf1HostAudio::feed(const Gf1OutputRun& run) {
    const std::size_t frames = run.samples.size() / 2;
    // An empty vector's data pointer may be null, which process would take for the end of input.
    if (frames == 0) {
        return;
    }
    const std::int16_t* samples = run.samples.data();
    if (width_ == 1) {
        single_.resize(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            single_[i] = run.samples[2 * i + channel_];
        }
        samples = single_.data();
    }
    // Multiplying keeps the test in exact integers: for 14 voices, 44,100 * 14 = 617,400.
    if (run.unitsPerSecond == kHostAudioRateHz * run.unitsPerFrame) {
        flushResampler();  // the rate it ran at has ended
        append(samples, frames);
        return;
    }
    if (resampler_ && (resampler_->unitsPerSecond != run.unitsPerSecond ||
                       resampler_->unitsPerFrame != run.unitsPerFrame)) {
        // A new rate: the old stream ends here and a new one begins. (The program changes its
        // voice count while silent, at start-up; the two ends meet without a seam correction.)
        flushResampler();
    }
    if (!resampler_) {
        resampler_ = std::make_unique<Resampler>(run.unitsPerSecond, run.unitsPerFrame, width_);
    }
    resampler_->process(samples, frames,
                        [this](const std::int16_t* s, std::size_t n) { append(s, n); });
}

void Gf1HostAudio::take(std::vector<std::int16_t>& out, std::size_t frames) {
    const std::size_t available = stream_.size() / width_ - readFrame_;
    const std::size_t given = std::min(available, frames);
    const auto from = stream_.begin() + static_cast<std::ptrdiff_t>(width_ * readFrame_);
    out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(width_ * given));
    readFrame_ += given;
    if (given < frames) {
        out.insert(out.end(), width_ * (frames - given), 0);
        deficit_ += frames - given;
    }
    // Erasing shifts whatever remains, so it waits until over 65,536 read frames have piled up, or
    // until everything is read and nothing has to move.
    if (readFrame_ > 65'536 || readFrame_ * width_ == stream_.size()) {
        stream_.erase(stream_.begin(),
                      stream_.begin() + static_cast<std::ptrdiff_t>(width_ * readFrame_));
        readFrame_ = 0;
    }
}

std::size_t Gf1HostAudio::drain(std::vector<std::int16_t>& out) {
    // Must come before the count, since the flushed tail lands in stream_. take is then asked for
    // exactly what is there and adds no silence.
    flushResampler();
    const std::size_t frames = stream_.size() / width_ - readFrame_;
    take(out, frames);
    return frames;
}

// --- The card's side ---------------------------------------------------------------------------

void Gf1::takeHostAudio(std::vector<std::int16_t>& out, std::size_t frames) {
    // Called directly rather than through syncOutput, so renderAudio is not consulted here.
    catchUp();
    for (const Gf1OutputRun& run : takeOutput()) {
        hostAudio_->feed(run);
    }
    hostAudio_->take(out, frames);
}

std::size_t Gf1::drainHostAudio(std::vector<std::int16_t>& out) {
    catchUp();
    for (const Gf1OutputRun& run : takeOutput()) {
        hostAudio_->feed(run);
    }
    return hostAudio_->drain(out);
}

unsigned Gf1::hostLatencyFrames() const {
    return hostAudio_->latencyFrames();
}

}  // namespace machine
