/*
 * Connects the tap's frames and sound to a VideoCapture and reports problems on standard error.
 * check must succeed before start, because it sets the target that start opens. During the run
 * onRetrace passes on pictures and watches for failure, and finish closes the capture and names
 * the file.
 */
#include "host/video_recording.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace host {

namespace {
constexpr const char* kRecordingName = "glimsa.mkv";
}  // namespace

VideoRecording::VideoRecording(std::string file, bool numbered)
    : file_(std::move(file)), numbered_(numbered) {}

std::string VideoRecording::freeRecordingName() {
    for (unsigned number = 0;; ++number) {
        const std::string candidate = numberedFileName(kRecordingName, number);
        struct stat info {};
        // lstat also counts a dangling link as a taken name, where stat would report ENOENT.
        if (lstat(candidate.c_str(), &info) != 0 && errno == ENOENT) {
            return candidate;
        }
    }
}

bool VideoRecording::check() {
    const auto ffmpeg = findProgram("ffmpeg");
    if (!ffmpeg) {
        std::fprintf(stderr, "glimsa: %s\n", kFfmpegMissing);
        return false;
    }
    const auto container = videoContainerFor(file_);
    if (!container) {
        std::fprintf(stderr, "glimsa: --video %s: %s\n", file_.c_str(),
                     unknownVideoContainer().c_str());
        return false;
    }
    std::string why;
    if (!ffmpegKnowsMuxer(*ffmpeg, container->muxer, why)) {
        std::fprintf(stderr, "glimsa: --video %s: %s\n", file_.c_str(), why.c_str());
        return false;
    }
    try {
        target_ = OutputTarget::check("--video", file_, {});
    } catch (const OutputRefused& e) {
        std::fprintf(stderr, "glimsa: %s\n", e.what());
        return false;
    }
    return true;
}

void VideoRecording::start(RetraceTap& tap) {
    // Passing the plain name lets close() look for another number if this one is taken during the
    // run.
    if (!capture_.open(*target_, numbered_ ? kRecordingName : std::string{})) {
        std::fprintf(stderr, "glimsa: --video %s: %s\n", file_.c_str(), capture_.error().c_str());
        throw OutputRefused("--video " + file_ + ": " + capture_.error());
    }
    tap.add(*this);
}

void VideoRecording::onRetrace(std::uint64_t /*retrace*/, RetraceTap& tap) {
    capture_.writeFrame(tap.picture());
    // A failed sound write is noticed here too, since onSound only leaves it recorded in capture_.
    if (capture_.failed()) {
        throw machine::HostStop{1};  // ffmpeg has stopped: finish() says why
    }
}

bool VideoRecording::finish() {
    // A recording that never started is no failure.
    if (!capture_.isOpen()) {
        return true;
    }
    if (!capture_.close()) {
        std::fprintf(stderr, "glimsa: --video %s: %s\n", file_.c_str(), capture_.error().c_str());
        return false;
    }
    if (numbered_) {
        std::error_code error;
        // The path is read after close(), which may have changed the number.
        const auto where = std::filesystem::absolute(capture_.path(), error);
        std::fprintf(stderr, "glimsa: the show was recorded to %s\n",
                     error ? file_.c_str() : where.c_str());
    }
    return true;
}

}  // namespace host
