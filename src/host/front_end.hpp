// The show's front end: how `glimsa` presents the emulated PC to the user. In real time, a window
// opened when the program first sets a graphics mode, the sound device paced as the master
// clock, and the host keyboard fed to the emulated one; headless, as fast as possible with only
// the captures asked for; and, for either, a video capture through ffmpeg. Stops the run at once
// when the window is closed (status 0) or the interrupt key is pressed in it (status 130).
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/media.hpp"
#include "host/pacing.hpp"
#include "host/video_capture.hpp"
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

// The status a run ends with when the interrupt key in the window stopped it, as for Ctrl+C.
inline constexpr int kSignalStatus = 130;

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
    void pumpEvents();
    void openWindow();
    void presentDueFrame();
    machine::Frame takeSpareFrame();

    FrontEndOptions options_;
    bool headless_;
    bool realTime_ = false;  // a display is there: window, sound device, pacing
    bool videoReady_ = false;
    bool recordingInstead_ = false;
    machine::Machine* machine_ = nullptr;
    Media* media_ = nullptr;  // loaded only for a window and sound
    std::unique_ptr<Window> window_;
    std::unique_ptr<SoundDevice> audio_;
    SteadyWallClock wallClock_;
    std::unique_ptr<Pacer> pacer_;
    std::optional<OutputTarget> videoTarget_;
    VideoCapture capture_;
    std::vector<std::int16_t> samples_;
    std::uint64_t captureSkipFrames_ = 0;
    std::uint64_t smoothedBehindNs_ = 0;

    // Frames waiting for their sound to be heard: a picture is shown when the device plays the
    // audio of its time, not when the machine (running ahead) composed it.
    struct PendingFrame {
        std::uint64_t displayNs;
        machine::Frame frame;
    };
    std::deque<PendingFrame> pending_;
    std::vector<machine::Frame> spareFrames_;  // buffers of presented frames, for reuse
    machine::IndexedFrame videoFrame_;         // the latest picture, for the video capture

    std::vector<machine::Key> releaseNext_;           // released at the next retrace
    std::vector<std::pair<int, machine::Key>> held_;  // by scan code
    std::optional<int> stopStatus_;

    std::uint64_t framesPresented_ = 0;
    std::uint64_t wallStartNs_ = 0;
};

}  // namespace host
