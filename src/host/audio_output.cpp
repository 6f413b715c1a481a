/*
 * Plays sound through SDL's queue instead of a callback: open() starts the audio subsystem and a
 * paused device, enqueue() copies samples in and starts playback, and close() undoes both. The
 * caller paces itself by queuedFrames(). A zero device_ means closed, and queuedFrames(),
 * enqueue() and drain() then do nothing.
 */
#include "host/audio_output.hpp"

#include <SDL.h>

#include <chrono>
#include <thread>

#include "host/quiet_stderr.hpp"
#include "machine/host_audio_rate.hpp"

namespace host {

namespace {
constexpr std::size_t kBytesPerFrame = 4;  // two 16-bit channels
}

AudioOutput::~AudioOutput() {
    close();
}

bool AudioOutput::open() {
    const QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_ = SDL_GetError();
        return false;
    }
    // Kept apart from device_ so that close() balances SDL_InitSubSystem with exactly one quit.
    initialised_ = true;
    SDL_AudioSpec wanted{};
    wanted.freq = machine::kHostAudioRateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    // The device takes 512 frames (11.6 ms) at a time, well inside the 20-40 ms queue.
    wanted.samples = 512;
    wanted.callback = nullptr;  // queued audio
    SDL_AudioSpec got{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
    if (device_ == 0) {
        error_ = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialised_ = false;
        return false;
    }
    return true;
}

std::size_t AudioOutput::queuedFrames() {
    if (device_ == 0) {
        return 0;
    }
    // SDL counts bytes: 2048 queued bytes are 512 frames.
    return SDL_GetQueuedAudioSize(device_) / kBytesPerFrame;
}

void AudioOutput::enqueue(std::span<const std::int16_t> samples) {
    if (device_ == 0 || samples.empty()) {
        return;
    }
    SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size_bytes()));
    // The device opens paused, so the first non-empty block starts it; later blocks only extend
    // the queue.
    if (!playing_) {
        SDL_PauseAudioDevice(device_, 0);
        playing_ = true;
    }
}

void AudioOutput::drain() {
    // A paused device never empties its queue, so without the playing_ test this could wait
    // forever.
    while (device_ != 0 && playing_ && SDL_GetQueuedAudioSize(device_) > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void AudioOutput::close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (initialised_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialised_ = false;
    }
    playing_ = false;
}

}  // namespace host
