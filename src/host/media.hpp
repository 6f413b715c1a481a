// The window, the sound device and the window's events, as the front ends use them, free of the
// libraries behind them. Those (SDL2 and all it pulls in) live in a shared library of their own,
// libglimsa-sdl.so beside the executable, loaded only when a window or a sound device is wanted:
// a headless run never loads them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/pacing.hpp"
#include "host/pc_keys.hpp"
#include "machine/vga.hpp"

namespace host {

enum class RefreshMode {
    Auto,     // fullscreen: a 70 Hz display mode when the display has one; else the desktop's
    Desktop,  // the desktop's own mode and refresh
    Hz70,     // fullscreen in a 70 Hz display mode (the desktop's when there is none)
};

struct WindowOptions {
    bool fullscreen = false;
    unsigned scale = 3;  // the window starts at scale x 320 by scale x 240
    bool smooth = false;
    RefreshMode refresh = RefreshMode::Auto;
};

// The show's window, titled "Glimsa": the composed frame at 4:3, letterboxed.
class Window {
  public:
    virtual ~Window() = default;
    // False with error() set on failure.
    virtual bool open() = 0;
    virtual const std::string& error() const = 0;
    // A note for the user about the display mode (empty when there is none to give).
    virtual const std::string& note() const = 0;
    virtual void present(const machine::Frame& frame) = 0;
    virtual void toggleFullscreen() = 0;
    // The refresh rate of the mode the window is shown in (0: unknown).
    virtual unsigned refreshHz() const = 0;
};

// The host's default sound device, played from a queue of 44,100 Hz stereo 16-bit frames.
class SoundDevice : public AudioQueue {
  public:
    // Opens the device, paused until the first frames are queued. False when there is no sound
    // device; error() then says why.
    virtual bool open() = 0;
    virtual bool isOpen() const = 0;
    virtual const std::string& error() const = 0;
    // Waits (sleeping) until everything queued has been played.
    virtual void drain() = 0;
    virtual void close() = 0;
};

// One event of the window: closed, or a key down or up (`scancode` names the physical key as a
// USB HID usage, `repeat` marks a held key's repeats).
struct WindowEvent {
    enum class Kind { Quit, KeyDown, KeyUp };
    Kind kind = Kind::Quit;
    int scancode = 0;
    bool repeat = false;
    MappedKey mapped;
};

class Media {
  public:
    virtual ~Media() = default;
    // Initialises the video side. False when no display can be opened; `why` says why.
    virtual bool initVideo(std::string& why) = 0;
    virtual void quitVideo() = 0;
    virtual std::unique_ptr<Window> makeWindow(const WindowOptions& options) = 0;
    virtual std::unique_ptr<SoundDevice> makeSoundDevice() = 0;
    // The next window event, false when there is none waiting.
    virtual bool pollEvent(WindowEvent& event) = 0;
};

// The window and sound library, loaded on the first call. Null when it cannot be loaded (`why`
// then says why).
Media* loadMedia(std::string& why);

}  // namespace host

// The entry point the library exports.
extern "C" host::Media* glimsaMedia();
