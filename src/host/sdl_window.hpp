// The show's window (SDL2): the composed 320 x 400 frame shown at 4:3 (the PC's pixels are not
// square), letterboxed in whatever size the window has. Nearest-neighbour at the largest whole
// multiple of 320 x 240 that fits, or smooth (linear) scaling filling the window at 4:3.
#pragma once

#include <SDL.h>

#include <span>
#include <string>

#include "host/media.hpp"
#include "machine/vga.hpp"

namespace host {

// A display mode as the window's choice of a 70 Hz mode sees it.
struct DisplayModeSize {
    int width = 0;
    int height = 0;
    int refreshHz = 0;
};

// The mode to switch to for the show's 70 Hz in fullscreen, among the modes the display lists
// (largest first): the desktop's size at 70 Hz, else the largest 70 Hz mode. -1 for none.
int pickSeventyHzMode(std::span<const DisplayModeSize> modes, int desktopWidth, int desktopHeight);

// Initialises SDL's video. False when no display can be opened; `why` says what SDL said.
bool initVideo(std::string& why);
void quitVideo();

class SdlWindow final : public Window {
  public:
    explicit SdlWindow(WindowOptions options) : options_(options) {}
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Opens the window titled "Glimsa". False with error() set on failure.
    bool open() override;
    bool isOpen() const { return window_ != nullptr; }
    void close();
    const std::string& error() const override { return error_; }
    // A note for the user about the display mode (empty when there is none to give).
    const std::string& note() const override { return note_; }

    void present(const machine::Frame& frame) override;
    void toggleFullscreen() override;
    // The refresh rate of the mode the window is shown in (0: unknown).
    unsigned refreshHz() const override;
    Uint32 windowId() const { return window_ == nullptr ? 0 : SDL_GetWindowID(window_); }

  private:
    bool enterFullscreen();
    SDL_Rect destination() const;

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    machine::PictureStamp shown_;  // the picture in the texture
    bool fullscreen_ = false;
    std::string error_;
    std::string note_;
};

}  // namespace host
