#include "host/sdl_window.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "host/quiet_stderr.hpp"

namespace host {

namespace {
constexpr int kAspectWidth = 320;
constexpr int kAspectHeight = 240;
}  // namespace

bool initVideo(std::string& why) {
    // The front end handles SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // No screen saver blanking the show.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    {
        const QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            why = SDL_GetError();
            return false;
        }
    }
    // Without X11 or Wayland, SDL falls back on drivers that draw nowhere; they count as a
    // display only when asked for by name.
    const std::string driver = SDL_GetCurrentVideoDriver();
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && (wanted == nullptr || driver != wanted)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        why = "no X11 or Wayland display";
        return false;
    }
    return true;
}

void quitVideo() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

SdlWindow::~SdlWindow() {
    close();
}

bool SdlWindow::open() {
    const int scale = static_cast<int>(std::max(1u, options_.scale));
    window_ = SDL_CreateWindow("Glimsa", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kAspectWidth * scale, kAspectHeight * scale,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        error_ = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, kAspectWidth, kAspectHeight);
    // No vsync: presenting never holds up the machine; the pacer presents at most one frame per
    // display refresh instead.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
        error_ = SDL_GetError();
        close();
        return false;
    }
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 machine::Frame::kWidth, machine::Frame::kHeight);
    if (texture_ == nullptr) {
        error_ = SDL_GetError();
        close();
        return false;
    }
    SDL_SetTextureScaleMode(texture_, options_.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    const bool wantsFullscreen = options_.fullscreen || options_.refresh == RefreshMode::Hz70;
    if (wantsFullscreen) {
        enterFullscreen();
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
}

void SdlWindow::close() {
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
        shown_ = {};
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
}

int pickSeventyHzMode(std::span<const DisplayModeSize> modes, int desktopWidth, int desktopHeight) {
    // Only a mode the display lists at 70 Hz will do (SDL fills in a refresh it does not know
    // with the one asked for). The desktop's size at 70 Hz, else the largest 70 Hz mode (SDL
    // lists modes from the largest down; many displays have 720 x 400 at 70 Hz).
    int chosen = -1;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const DisplayModeSize& mode = modes[i];
        if (mode.refreshHz != 70) {
            continue;
        }
        if (chosen < 0 || (mode.width == desktopWidth && mode.height == desktopHeight)) {
            chosen = static_cast<int>(i);
        }
    }
    return chosen;
}

bool SdlWindow::enterFullscreen() {
    if (options_.refresh != RefreshMode::Desktop) {
        // A real mode switch to 70 Hz, when the display has such a mode.
        const int display = SDL_GetWindowDisplayIndex(window_);
        SDL_DisplayMode desktop{};
        SDL_GetDesktopDisplayMode(display, &desktop);
        std::vector<DisplayModeSize> sizes;
        std::vector<SDL_DisplayMode> modes;
        for (int index = 0; index < SDL_GetNumDisplayModes(display); ++index) {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(display, index, &mode) == 0) {
                modes.push_back(mode);
                sizes.push_back({mode.w, mode.h, mode.refresh_rate});
            }
        }
        const int chosen = pickSeventyHzMode(sizes, desktop.w, desktop.h);
        std::optional<SDL_DisplayMode> seventy;
        if (chosen >= 0) {
            seventy = modes[static_cast<std::size_t>(chosen)];
        }
        if (seventy && SDL_SetWindowDisplayMode(window_, &*seventy) == 0 &&
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0) {
            fullscreen_ = true;
            SDL_ShowCursor(SDL_DISABLE);
            return true;
        }
        if (options_.refresh == RefreshMode::Hz70) {
            note_ = "the display has no 70 Hz mode; showing at the desktop's refresh rate";
        }
    }
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
        fullscreen_ = true;
        SDL_ShowCursor(SDL_DISABLE);
        return true;
    }
    return false;
}

void SdlWindow::toggleFullscreen() {
    if (window_ == nullptr) {
        return;
    }
    if (fullscreen_) {
        SDL_SetWindowFullscreen(window_, 0);
        fullscreen_ = false;
        SDL_ShowCursor(SDL_ENABLE);
    } else {
        enterFullscreen();
    }
}

unsigned SdlWindow::refreshHz() const {
    if (window_ == nullptr) {
        return 0;
    }
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window_, &mode) != 0 || mode.refresh_rate <= 0) {
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) {
            return 0;
        }
    }
    if (fullscreen_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) !=
                           SDL_WINDOW_FULLSCREEN_DESKTOP) {
        return static_cast<unsigned>(mode.refresh_rate);  // the switched mode
    }
    SDL_DisplayMode current{};
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &current) == 0 &&
        current.refresh_rate > 0) {
        return static_cast<unsigned>(current.refresh_rate);
    }
    return static_cast<unsigned>(mode.refresh_rate);
}

SDL_Rect SdlWindow::destination() const {
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    SDL_Rect rect{0, 0, width, height};
    if (!options_.smooth) {
        // The largest whole multiple of 320 x 240 that fits.
        const int scale = std::min(width / kAspectWidth, height / kAspectHeight);
        if (scale >= 1) {
            rect.w = kAspectWidth * scale;
            rect.h = kAspectHeight * scale;
            rect.x = (width - rect.w) / 2;
            rect.y = (height - rect.h) / 2;
            return rect;
        }
    }
    // 4:3, as large as fits.
    if (static_cast<std::int64_t>(width) * 3 > static_cast<std::int64_t>(height) * 4) {
        rect.w = height * 4 / 3;
        rect.h = height;
    } else {
        rect.w = width;
        rect.h = width * 3 / 4;
    }
    rect.x = (width - rect.w) / 2;
    rect.y = (height - rect.h) / 2;
    return rect;
}

void SdlWindow::present(const machine::Frame& frame) {
    if (window_ == nullptr) {
        return;
    }
    // A picture the texture holds already is not copied again (the VGA's picture stamp says).
    if (frame.stamp.vga == 0 || frame.stamp != shown_) {
        SDL_UpdateTexture(texture_, nullptr, frame.pixels.data(),
                          static_cast<int>(machine::Frame::kWidth * sizeof(std::uint32_t)));
        shown_ = frame.stamp;
    }
    SDL_RenderClear(renderer_);
    const SDL_Rect rect = destination();
    SDL_RenderCopy(renderer_, texture_, nullptr, &rect);
    SDL_RenderPresent(renderer_);
}

}  // namespace host
