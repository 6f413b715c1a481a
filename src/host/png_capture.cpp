/*
 * Turns the retraces a tap reports into PNG files, either single frames under names of their own
 * or numbered files in a folder. The constructor checks the options, attach prepares the folder
 * and registers with the tap, onRetrace captures each wanted frame once it is complete, and finish
 * takes the last one. Screenshots are written on the calling thread, folder frames through the
 * pool. A failed write ends the run as HostStop{1}, which finish turns into its false result.
 */
#include "host/png_capture.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace host {

namespace {

// The whole text must be digits: "12x" stops from_chars before its end, a sign or a space matches
// nothing, and a number beyond 64 bits sets error.
std::uint64_t parseFrameNumber(const std::string& text, const std::string& option) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value == 0) {
        throw CaptureError(option + ": '" + text + "' is not a frame number (1, 2, ...)");
    }
    return value;
}

bool writableFolder(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error) && ::access(folder.c_str(), W_OK) == 0;
}

// A folder that exists and can be written, or that can be made: its nearest existing ancestor
// is a folder that can be written.
bool folderCanBeMade(const std::filesystem::path& folder) {
    // Made absolute so that the walk up passes through the current folder: for out/a under /home/u
    // it tries /home/u/out/a, /home/u/out, then /home/u.
    std::filesystem::path at = std::filesystem::absolute(folder);
    std::error_code error;
    while (!std::filesystem::exists(at, error)) {
        // The root is its own parent, so without this test the loop would never end there.
        if (!at.has_relative_path()) {
            return false;
        }
        at = at.parent_path();
    }
    return writableFolder(at);
}

}  // namespace

FrameCapture::FrameCapture(const std::vector<std::string>& screenshots,
                           const std::string& framesDir)
    : framesDir_(framesDir) {
    for (const std::string& text : screenshots) {
        const std::string option = "--screenshot " + text;
        // Split at the first colon, so the file name may hold more of them: 12:a:b.png is frame 12
        // and file a:b.png. An empty number passes here and is refused by parseFrameNumber.
        const auto colon = text.find(':');
        if (colon == std::string::npos || colon + 1 == text.size()) {
            throw CaptureError(option + ": expected N:FILE");
        }
        const std::uint64_t frame = parseFrameNumber(text.substr(0, colon), option);
        const std::string file = text.substr(colon + 1);
        try {
            // A multimap, as one frame may be asked for under several file names.
            screenshots_.emplace(frame, OutputTarget::check("--screenshot", file, {}));
        } catch (const OutputRefused& e) {
            throw CaptureError(e.what());
        }
    }
    if (!framesDir_.empty() && !folderCanBeMade(framesDir_)) {
        throw CaptureError("--frames " + framesDir_ + ": cannot make or write this folder");
    }
}

std::vector<OutputTarget> FrameCapture::targets() const {
    std::vector<OutputTarget> targets;
    for (const auto& [frame, target] : screenshots_) {
        targets.push_back(target);
    }
    return targets;
}

void FrameCapture::attach(RetraceTap& tap) {
    if (!active()) {
        return;
    }
    // The error of create_directories is not looked at: the check after it decides, and also
    // covers a folder that changed since the constructor ran.
    if (!framesDir_.empty()) {
        std::error_code error;
        std::filesystem::create_directories(framesDir_, error);
        if (!writableFolder(framesDir_)) {
            throw CaptureError("--frames " + framesDir_ + ": cannot make or write this folder");
        }
        pool_ = std::make_unique<PngWriterPool>();
    }
    tap.add(*this);
}

void FrameCapture::onRetrace(std::uint64_t retrace, RetraceTap& tap) {
    lastRetrace_ = retrace;
    // Retrace 1 completes no frame; retrace 5 captures frame 4.
    if (retrace >= 2) {
        capture(tap, retrace - 1);
    }
}

void FrameCapture::capture(RetraceTap& tap, std::uint64_t frame) {
    // Looked up before the tap is asked for a picture, so unwanted frames cost nothing here.
    const auto [first, last] = screenshots_.equal_range(frame);
    if (first == last && framesDir_.empty()) {
        return;
    }
    lastCaptured_ = frame;
    // A picture that has not changed keeps its PNG bytes: they are encoded once.
    encoded_ = tap.picture();
    for (auto it = first; it != last; ++it) {
        std::string error;
        if (!writeFileBytes(it->second, encoded_->bytes(), error)) {
            std::fprintf(stderr, "%s: --screenshot %s: %s\n", program_invocation_short_name,
                         it->second.path().c_str(), error.c_str());
            throw machine::HostStop{1};
        }
    }
    if (!framesDir_.empty()) {
        // A worker's failure shows up here, at a later frame than the one that failed.
        checkFrames();
        char name[32];
        // Five digits are a minimum: frame 123456 gives frame-123456.png. The longest 64-bit
        // number needs 31 bytes with the terminator.
        std::snprintf(name, sizeof name, "frame-%05llu.png",
                      static_cast<unsigned long long>(frame));
        pool_->write(encoded_, (std::filesystem::path(framesDir_) / name).string());
    }
}

void FrameCapture::checkFrames() {
    const std::string failed = pool_->failure();
    if (!failed.empty()) {
        // Throws on every call but prints once, since finish asks again after a run that already
        // stopped for this.
        if (!reported_) {
            std::fprintf(stderr, "%s: --frames: cannot write %s\n", program_invocation_short_name,
                         failed.c_str());
            reported_ = true;
        }
        throw machine::HostStop{1};
    }
}

bool FrameCapture::finish(RetraceTap& tap) {
    if (!active()) {
        return true;
    }
    const std::uint64_t last = lastRetrace_;
    bool written = true;
    // onRetrace stays one frame behind, so the frame of the last retrace is still due here.
    if (last >= 1 && last > lastCaptured_) {
        try {
            capture(tap, last);
        } catch (const machine::HostStop&) {
            // The run is over, so the stop is only noted and the pool is still waited for below.
            written = false;
        }
    }
    if (pool_) {
        // Every file queued is finished (or has failed) before the capture reports.
        pool_->wait();
        try {
            checkFrames();
        } catch (const machine::HostStop&) {
            written = false;
        }
    }
    if (!written) {
        return false;
    }
    // Frame numbers equal to last were captured above; a later one only warns and leaves the
    // result true.
    for (const auto& [frame, target] : screenshots_) {
        if (frame > last) {
            std::fprintf(stderr,
                         "%s: --screenshot %llu:%s: the run ended at frame %llu; not written\n",
                         program_invocation_short_name, static_cast<unsigned long long>(frame),
                         target.path().c_str(), static_cast<unsigned long long>(last));
        }
    }
    return true;
}

}  // namespace host
