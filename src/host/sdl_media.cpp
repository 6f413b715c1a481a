// The window and sound library's entry: SDL2's window, sound device and events behind the front
// ends' interface. Built as libglimsa-sdl.so, the only part of Glimsa that links SDL.
#include <SDL.h>

#include "host/audio_output.hpp"
#include "host/key_mapping.hpp"
#include "host/media.hpp"
#include "host/sdl_window.hpp"

namespace host {

namespace {

// Holds no state of its own: video setup and events go straight to SDL, and the window and sound
// device it makes belong to the caller.
class SdlMedia final : public Media {
  public:
    bool initVideo(std::string& why) override { return host::initVideo(why); }
    void quitVideo() override { host::quitVideo(); }
    std::unique_ptr<Window> makeWindow(const WindowOptions& options) override {
        // Only stores the options; no window exists on screen until the caller's open succeeds.
        return std::make_unique<SdlWindow>(options);
    }
    std::unique_ptr<SoundDevice> makeSoundDevice() override {
        return std::make_unique<AudioOutput>();
    }

    bool pollEvent(WindowEvent& out) override {
        SDL_Event event;
        // Events of no interest are dropped within the same call, so false means SDL's queue is
        // empty, not that one event was skipped.
        while (SDL_PollEvent(&event) != 0) {
            switch (event.type) {
                case SDL_QUIT:
                    // A request to quit or to close the window is reported as a
                    // default-constructed event.
                    out = {};
                    return true;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                        out = {};
                        return true;
                    }
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    const SDL_Keysym& sym = event.key.keysym;
                    out.kind = event.type == SDL_KEYDOWN ? WindowEvent::Kind::KeyDown
                                                         : WindowEvent::Kind::KeyUp;
                    out.scancode = sym.scancode;
                    out.repeat = event.key.repeat != 0;
                    out.mapped = mapKey(sym.scancode, sym.sym, sym.mod);
                    return true;
                }
                default:
                    break;
            }
        }
        return false;
    }
};

}  // namespace

}  // namespace host

extern "C" host::Media* glimsaMedia() {
    // Made on the first call and kept until the process ends, so callers share one object and must
    // not delete it.
    static host::SdlMedia media;
    return &media;
}
