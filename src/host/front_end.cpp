#include "host/front_end.hpp"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace host {

namespace {

// The no-display recording's name, numbered when it exists.
constexpr const char* kRecordingName = "glimsa.mkv";

double cpuSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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

FrontEnd::~FrontEnd() {
    windowRun_.reset();
    capture_.close();
    if (videoReady_) {
        media_->quitVideo();
    }
}

int FrontEnd::prepare() {
    wallStartNs_ = wallClock_.nowNs();
    if (!headless_) {
        std::string why;
        media_ = loadMedia(why);
        if (media_ != nullptr && media_->initVideo(why)) {
            videoReady_ = true;
            realTime_ = true;
        } else if (options_.videoFile.empty()) {
            // Never over an earlier recording: glimsa.mkv, else glimsa-1.mkv, glimsa-2.mkv, ...
            std::string name;
            for (unsigned number = 0; name.empty(); ++number) {
                const std::string candidate = numberedFileName(kRecordingName, number);
                struct stat info {};
                if (lstat(candidate.c_str(), &info) != 0 && errno == ENOENT) {
                    name = candidate;
                }
            }
            std::fprintf(stderr,
                         "glimsa: no display can be opened (%s); recording the show to %s "
                         "instead\n",
                         why.c_str(), name.c_str());
            options_.videoFile = name;
            recordingInstead_ = true;
        } else {
            std::fprintf(stderr, "glimsa: no display can be opened (%s); recording to %s only\n",
                         why.c_str(), options_.videoFile.c_str());
        }
    }
    if (!options_.videoFile.empty()) {
        // What can be known before the run: ffmpeg is there and knows the container, and the
        // file can be written.
        const auto ffmpeg = findProgram("ffmpeg");
        if (!ffmpeg) {
            std::fprintf(stderr, "glimsa: %s\n", kFfmpegMissing);
            return 2;
        }
        const std::string& file = options_.videoFile;
        const auto container = videoContainerFor(file);
        std::string why;
        if (!container) {
            std::fprintf(stderr, "glimsa: --video %s: %s\n", file.c_str(),
                         unknownVideoContainer().c_str());
            return 2;
        }
        if (!ffmpegKnowsMuxer(*ffmpeg, container->muxer, why)) {
            std::fprintf(stderr, "glimsa: --video %s: %s\n", file.c_str(), why.c_str());
            return 2;
        }
        try {
            videoTarget_ = OutputTarget::check("--video", file, {});
        } catch (const OutputRefused& e) {
            std::fprintf(stderr, "glimsa: %s\n", e.what());
            return 2;
        }
    }
    if (realTime_) {
        WindowOptions windowOptions;
        windowOptions.fullscreen = options_.fullscreen;
        windowOptions.scale = options_.scale;
        windowOptions.smooth = options_.smooth;
        windowOptions.refresh = refreshMode(options_.refresh);
        windowRun_ = std::make_unique<WindowRun>(*media_, windowOptions, wallClock_);
    }
    return -1;
}

void FrontEnd::attach(machine::Machine& machine) {
    machine_ = &machine;
    if (videoTarget_ &&
        !capture_.open(*videoTarget_, recordingInstead_ ? kRecordingName : std::string{})) {
        std::fprintf(stderr, "glimsa: --video %s: %s\n", options_.videoFile.c_str(),
                     capture_.error().c_str());
        throw OutputRefused("--video " + options_.videoFile + ": " + capture_.error());
    }
    if (capture_.isOpen()) {
        // The capture hears every block the machine hands out, whoever takes it, from power-on:
        // the stream's leading latency is dropped so that sound and picture stay in step.
        captureSkipFrames_ = machine.audioLatencyFrames();
        machine.addAudioListener([this](std::span<const std::int16_t> block) {
            const std::size_t frames = block.size() / 2;
            const auto skip =
                static_cast<std::size_t>(std::min<std::uint64_t>(captureSkipFrames_, frames));
            captureSkipFrames_ -= skip;
            capture_.writeAudio(block.subspan(2 * skip));
        });
    }
    machine.addRetraceListener([this](std::uint64_t retrace) { onRetrace(retrace); });
    if (windowRun_) {
        windowRun_->attach(machine);
    }
    machine.addVideoModeListener([this](std::uint8_t mode) {
        if (windowRun_) {
            windowRun_->onVideoMode(mode);
        }
    });
}

void FrontEnd::onRetrace(std::uint64_t retrace) {
    machine::Machine& machine = *machine_;
    if (windowRun_) {
        windowRun_->releaseKeys();
    }

    if (takesSound()) {
        samples_.clear();
        machine.takeAudio(samples_);
    }
    // Frames are composed only when the VGA's picture changed since the buffer was made.
    if (capture_.isOpen()) {
        machine.vga().refreshFrame(videoFrame_);
        capture_.writeFrame(videoFrame_);
    }
    if (capture_.failed()) {
        // ffmpeg has stopped: the video cannot be completed (finish() says why).
        throw machine::HostStop{1};
    }
    if (!windowRun_) {
        return;  // headless, or no display
    }
    windowRun_->onRetrace(retrace, samples_, capture_.isOpen() ? &videoFrame_ : nullptr);
}

int FrontEnd::finish(int status) {
    if (windowRun_) {
        windowRun_->close();
    }
    const bool hadCapture = capture_.isOpen();
    if (hadCapture && machine_ != nullptr) {
        // The sound up to the end of the run.
        samples_.clear();
        machine_->takeAudio(samples_);
    }
    if (hadCapture && !capture_.close()) {
        std::fprintf(stderr, "glimsa: --video %s: %s\n", options_.videoFile.c_str(),
                     capture_.error().c_str());
        status = 1;
    } else if (hadCapture && recordingInstead_) {
        std::error_code error;
        const auto where = std::filesystem::absolute(capture_.path(), error);
        std::fprintf(stderr, "glimsa: the show was recorded to %s\n",
                     error ? options_.videoFile.c_str() : where.c_str());
    }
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
