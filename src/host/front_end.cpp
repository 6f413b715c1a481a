/*
 * Chooses where a run's picture and sound go: a window, a video file, both or neither. prepare()
 * opens the outputs before the machine exists, attach() connects them to the machine and its
 * retrace tap, and finish() closes them and settles the exit status. The media_ object must
 * outlive the window run, which holds a reference to it.
 */
#include "host/front_end.hpp"

#include <sys/resource.h>

#include <cstdio>

namespace host {

namespace {

// User plus system time of the whole process, all threads together, so the share of one core
// printed by finish() can exceed 100 %.
double cpuSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Any other text means Auto; the option's IsMember check has already limited the command line to
// the three names.
RefreshMode refreshMode(const std::string& text) {
    if (text == "desktop") {
        return RefreshMode::Desktop;
    }
    if (text == "70") {
        return RefreshMode::Hz70;
    }
    return RefreshMode::Auto;
}

}  // namespace

void addFrontEndOptions(CLI::App& app, FrontEndOptions& options) {
    app.add_option("--video", options.videoFile,
                   "Record picture and sound to a video file through ffmpeg (.mkv: lossless)")
        ->group("Captures");
    app.add_flag("--fullscreen", options.fullscreen, "Start in fullscreen (Alt+Enter, F11 toggle)")
        ->group("Window and sound");
    app.add_option("--scale", options.scale, "Starting window size: N x 320 by N x 240")
        ->check(CLI::Range(1u, 16u))
        ->capture_default_str()
        ->group("Window and sound");
    app.add_flag("--smooth", options.smooth,
                 "Smooth (linear) scaling instead of whole-multiple nearest-neighbour")
        ->group("Window and sound");
    app.add_option("--refresh", options.refresh,
                   "Display refresh: auto (70 Hz fullscreen mode when there is one), desktop, 70")
        ->check(CLI::IsMember({"auto", "desktop", "70"}))
        ->capture_default_str()
        ->group("Window and sound");
    app.add_flag("--stats", options.stats,
                 "Print timing statistics at the end (times, frames, audio underruns, CPU)")
        ->group("Window and sound");
}

FrontEnd::FrontEnd(FrontEndOptions options, bool headless)
    : options_(std::move(options)), headless_(headless) {}

// The window run goes first because it uses media_, and video is shut down last. After finish()
// videoReady_ is false, so quitVideo() isn't called a second time.
FrontEnd::~FrontEnd() {
    windowRun_.reset();
    video_.reset();
    if (videoReady_) {
        media_->quitVideo();
    }
}

// Returns -1 when the run may go on, otherwise the exit status to stop with. Headless runs skip
// the display but still record when a video file is named.
int FrontEnd::prepare() {
    wallStartNs_ = wallClock_.nowNs();
    bool numbered = false;
    if (!headless_) {
        std::string why;
        media_ = loadMedia(why);
        // Without a display the show is still recorded: to the file the user named, or else to a
        // free name picked here.
        if (media_ != nullptr && media_->initVideo(why)) {
            videoReady_ = true;
        } else if (options_.videoFile.empty()) {
            // Never over an earlier recording.
            options_.videoFile = VideoRecording::freeRecordingName();
            numbered = true;
            std::fprintf(stderr,
                         "glimsa: no display can be opened (%s); recording the show to %s "
                         "instead\n",
                         why.c_str(), options_.videoFile.c_str());
        } else {
            std::fprintf(stderr, "glimsa: no display can be opened (%s); recording to %s only\n",
                         why.c_str(), options_.videoFile.c_str());
        }
    }
    if (!options_.videoFile.empty()) {
        video_ = std::make_unique<VideoRecording>(options_.videoFile, numbered);
        // Checked before the run starts, so a recording that can't be made ends the program with
        // status 2.
        if (!video_->check()) {
            return 2;
        }
    }
    if (videoReady_) {
        WindowOptions windowOptions;
        windowOptions.fullscreen = options_.fullscreen;
        windowOptions.scale = options_.scale;
        windowOptions.smooth = options_.smooth;
        windowOptions.refresh = refreshMode(options_.refresh);
        windowRun_ = std::make_unique<WindowRun>(*media_, windowOptions, wallClock_);
    }
    return -1;
}

// Keeps a plain pointer for the statistics, so the machine must still exist when finish() runs.
void FrontEnd::attach(machine::Machine& machine, RetraceTap& tap) {
    machine_ = &machine;
    if (video_) {
        video_->start(tap);
    }
    if (windowRun_) {
        windowRun_->attach(machine, tap);
    }
}

// Takes the run's exit status and returns it, replaced by 1 if the recording fails to finish.
int FrontEnd::finish(int status) {
    if (windowRun_) {
        // Closed but not destroyed, as the statistics below still read its counters.
        windowRun_->close();
    }
    if (video_ && !video_->finish()) {
        status = 1;
    }
    // Skipped when attach() was never called. Wall time counts from prepare(), so it includes
    // opening the outputs. As an example of the CPU share, 3.1 s of CPU over 62 s of virtual time
    // prints 5.00 %.
    if (options_.stats && machine_ != nullptr) {
        const double wall = static_cast<double>(wallClock_.nowNs() - wallStartNs_) / 1e9;
        const double virtualSeconds = static_cast<double>(machine_->nowNs()) / 1e9;
        const double cpu = cpuSeconds();
        const std::uint64_t underruns = windowRun_ ? windowRun_->underruns() : 0;
        std::fprintf(
            stderr,
            "glimsa: virtual time %.3f s, wall time %.3f s, frames composed %llu, "
            "presented %llu, audio underruns %llu, CPU time %.3f s (%.2f %% of one core "
            "per second of show)\n",
            virtualSeconds, wall, static_cast<unsigned long long>(machine_->vga().framesComposed()),
            static_cast<unsigned long long>(windowRun_ ? windowRun_->framesPresented() : 0),
            static_cast<unsigned long long>(underruns), cpu,
            virtualSeconds > 0 ? 100.0 * cpu / virtualSeconds : 0.0);
    }
    if (videoReady_) {
        media_->quitVideo();
        videoReady_ = false;
    }
    return status;
}

}  // namespace host
