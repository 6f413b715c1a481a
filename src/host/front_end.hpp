// The show's front end: how `glimsa` presents the emulated PC to the user. In real time, the
// window run (host/window_run.hpp: window, sound device and pacing, the host keyboard);
// headless, as fast as possible with only the captures asked for; and, for either, a video
// capture through ffmpeg.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/media.hpp"
#include "host/pacing.hpp"
#include "host/video_capture.hpp"
#include "host/window_run.hpp"
#include "machine/machine.hpp"

namespace host {

struct FrontEndOptions {
    std::string videoFile;
    bool fullscreen = false;
    unsigned scale = 3;
    bool smooth = false;
    std::string refresh = "auto";
    bool stats = false;
};

void addFrontEndOptions(CLI::App& app, FrontEndOptions& options);

class FrontEnd {
  public:
    FrontEnd(FrontEndOptions options, bool headless);
    ~FrontEnd();
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // Before anything runs: picks the window or the no-display recording, checks for ffmpeg and
    // starts the capture. Returns an exit status to end with at once, or -1 to go on.
    int prepare();
    // The files the front end will write (the video), for the session to keep apart from its own.
    std::vector<OutputTarget> outputs() const {
        return videoTarget_ ? std::vector<OutputTarget>{*videoTarget_}
                            : std::vector<OutputTarget>{};
    }
    // Hooks the front end onto the machine (retraces and video-mode sets) and starts the video
    // (throws OutputRefused when ffmpeg cannot start).
    void attach(machine::Machine& machine);
    // After the run: closes the window and the capture, prints the statistics. Returns the
    // status to exit with: 1 when the video could not be completed.
    int finish(int status);
    // Whether the front end takes the sound itself (a sound device or a video capture), known
    // once prepare() has run.
    bool takesSound() const { return realTime_ || !options_.videoFile.empty(); }

  private:
    void onRetrace(std::uint64_t retrace);

    FrontEndOptions options_;
    bool headless_;
    bool realTime_ = false;  // a display is there: window, sound device, pacing
    bool videoReady_ = false;
    bool recordingInstead_ = false;
    machine::Machine* machine_ = nullptr;
    Media* media_ = nullptr;  // loaded only for a window and sound
    SteadyWallClock wallClock_;
    std::unique_ptr<WindowRun> windowRun_;  // when real time
    std::optional<OutputTarget> videoTarget_;
    VideoCapture capture_;
    std::vector<std::int16_t> samples_;
    std::uint64_t captureSkipFrames_ = 0;
    machine::IndexedFrame videoFrame_;  // the latest picture, for the video capture

    std::uint64_t wallStartNs_ = 0;
};

}  // namespace host
