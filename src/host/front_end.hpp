// The show's front end: how `glimsa` presents the emulated PC to the user. In real time, the
// window run (host/window_run.hpp: window, sound device and pacing, the host keyboard);
// headless, as fast as possible with only the captures asked for; and, for either, a video
// recording (host/video_recording.hpp). With no display it records the show instead.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/media.hpp"
#include "host/pacing.hpp"
#include "host/retrace_tap.hpp"
#include "host/video_recording.hpp"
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

    // Before anything runs: picks the window or the no-display recording and checks the video
    // can be made. Returns an exit status to end with at once, or -1 to go on.
    int prepare();
    // The files the front end will write (the video), for the session to keep apart from its own.
    std::vector<OutputTarget> outputs() const {
        return video_ ? std::vector<OutputTarget>{video_->target()} : std::vector<OutputTarget>{};
    }
    // Takes the machine's frames and sound from the tap and starts the video (throws
    // OutputRefused when ffmpeg cannot start).
    void attach(machine::Machine& machine, RetraceTap& tap);
    // After the run: closes the window and the video, prints the statistics. Returns the
    // status to exit with: 1 when the video could not be completed.
    int finish(int status);

  private:
    FrontEndOptions options_;
    bool headless_;
    bool videoReady_ = false;  // the media library's video is up (a display is there)
    machine::Machine* machine_ = nullptr;
    Media* media_ = nullptr;  // loaded only for a window and sound
    SteadyWallClock wallClock_;
    std::unique_ptr<WindowRun> windowRun_;   // in real time
    std::unique_ptr<VideoRecording> video_;  // when recording
    std::uint64_t wallStartNs_ = 0;
};

}  // namespace host
