// The host's default sound device (SDL2 audio), played from a queue of 44,100 Hz stereo 16-bit
// frames. Used by the show's window front end and by the player-only command.
#pragma once

#include <SDL_audio.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "host/media.hpp"

namespace host {

class AudioOutput final : public SoundDevice {
  public:
    AudioOutput() = default;
    ~AudioOutput() override;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the default device, paused until the first frames are queued. False when there is
    // no sound device; error() then says why.
    bool open() override;
    bool isOpen() const override { return device_ != 0; }
    const std::string& error() const override { return error_; }

    std::size_t queuedFrames() override;
    void enqueue(std::span<const std::int16_t> samples) override;

    // Waits (sleeping) until everything queued has been played.
    void drain() override;
    void close() override;

  private:
    SDL_AudioDeviceID device_ = 0;
    bool playing_ = false;
    bool initialised_ = false;
    std::string error_;
};

}  // namespace host
