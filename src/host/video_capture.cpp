/*
 * Streams PNG pictures and sound samples to an ffmpeg child process through two pipes, then gives
 * the finished file its final name. open starts the child and keeps the write ends; writeFrame
 * queues pictures for a pool to encode while sendFrame writes the oldest, and writeAudio writes at
 * once. The first failed write sets failed_ and error_, after which both write methods do nothing.
 * close comes last: it sends the waiting frames, ends both pipes, waits for ffmpeg and only then
 * commits the file.
 */
#include "host/video_capture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/spawn_program.hpp"
#include "machine/host_audio_rate.hpp"

namespace host {

namespace {

// Only `text` is lowered, so `suffix` must be lower case already: "A.MKV" ends with ".mkv". The
// size check comes first because the subtraction would wrap for a shorter text.
bool endsWith(std::string text, const std::string& suffix) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The pipe ends ffmpeg reads, as numbered in its own process.
constexpr int kVideoInputFd = 3;
constexpr int kAudioInputFd = 4;
// Frames encoded ahead of the one ffmpeg gets next: enough to keep every encoder busy.
constexpr std::size_t kFramesAhead = 24;
// Packets ffmpeg queues for each input: a second of PNG frames, under 16 MB even when every
// frame is a new picture.
constexpr const char* kInputQueue = "64";

}  // namespace

std::optional<std::string> findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return std::nullopt;
    }
    const std::string_view all(path);
    std::size_t start = 0;
    // `<=` lets an empty last entry count as the current folder. With "/bin:" (5 characters) the
    // first round looks in "/bin" and sets start to 5, the second sees an empty entry, and start
    // becomes 6, which ends the loop.
    while (start <= all.size()) {
        const std::size_t end = std::min(all.find(':', start), all.size());
        const std::string_view dir = all.substr(start, end - start);
        const std::filesystem::path candidate =
            (dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir)) / name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        start = end + 1;
    }
    return std::nullopt;
}

namespace {

// Extensions are in lower case, as endsWith needs. `lossless` decides in open whether the PNG
// frames are copied or encoded again.
constexpr VideoContainer kContainers[] = {
    {".mkv", "matroska", true}, {".avi", "avi", true},  {".nut", "nut", true},
    {".mp4", "mp4", false},     {".mov", "mov", false}, {".ts", "mpegts", false},
};

}  // namespace

std::optional<VideoContainer> videoContainerFor(const std::string& path) {
    for (const VideoContainer& container : kContainers) {
        if (endsWith(path, container.extension)) {
            return container;
        }
    }
    return std::nullopt;
}

std::string unknownVideoContainer() {
    std::string known;
    for (const VideoContainer& container : kContainers) {
        known += (known.empty() ? "" : ", ") + std::string(container.extension);
    }
    return "not a video file name the capture knows (" + known + ")";
}

// The answer is judged by the text ffmpeg prints, not by its exit status, which is collected but
// not looked at.
bool ffmpegKnowsMuxer(const std::string& ffmpeg, const std::string& muxer, std::string& error) {
    // "ffmpeg -h muxer=NAME" describes the muxer ("Muxer NAME [...]:") or says it is unknown.
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    pid_t pid = -1;
    const int spawned =
        spawnProgram(ffmpeg, {"ffmpeg", "-hide_banner", "-h", "muxer=" + muxer},
                     {{STDOUT_FILENO, out[1]}, {STDIN_FILENO, kDevNull}, {STDERR_FILENO, kDevNull}},
                     ProcessGroup::shared, pid);
    ::close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[4096];
        ssize_t got = 0;
        // With this process's write end closed, read returns 0 once ffmpeg has ended its output.
        // Everything is read before waitpid, because a child blocked on a full pipe would never
        // exit.
        while ((got = ::read(out[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0) {
                text.append(buffer, static_cast<std::size_t>(got));
            }
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(out[0]);
    if (spawned != 0) {
        error = std::string("cannot start ffmpeg: ") + std::strerror(spawned);
        return false;
    }
    // The space after the name keeps a longer muxer name with the same beginning from matching.
    if (text.rfind("Muxer " + muxer + " ", 0) != 0) {
        error = "this ffmpeg cannot write " + muxer + " files";
        return false;
    }
    return true;
}

// The number goes before the last extension and the folder is kept: "out/a.b.mkv" with 2 gives
// "out/a.b-2.mkv".
std::string numberedFileName(const std::string& path, unsigned number) {
    if (number == 0) {
        return path;
    }
    const std::filesystem::path name(path);
    std::filesystem::path numbered = name;
    numbered.replace_filename(name.stem().string() + "-" + std::to_string(number) +
                              name.extension().string());
    return numbered.string();
}

VideoCapture::~VideoCapture() {
    close();
}

bool VideoCapture::open(const OutputTarget& target, const std::string& numberedFrom) {
    const auto ffmpeg = findProgram("ffmpeg");
    if (!ffmpeg) {
        error_ = kFfmpegMissing;
        return false;
    }
    const auto container = videoContainerFor(target.path());
    if (!container) {
        error_ = unknownVideoContainer();
        return false;
    }
    path_ = target.path();
    numberedFrom_ = numberedFrom;
    // Made for an in-place target as well, since close() commits through it in both cases.
    file_ = std::make_unique<OutputFile>(target);
    if (!target.inPlace() && !file_->open()) {
        error_ = file_->error();
        file_.reset();
        return false;
    }
    // ffmpeg writes the file by its name: the temporary one, or the target itself in place.
    file_->handOver();
    const std::string writePath = target.inPlace() ? target.path() : file_->writePath();
    int video[2];
    int audio[2];
    // Close-on-exec keeps the write ends out of ffmpeg. If it held one itself, it would never see
    // the end of that input.
    if (pipe2(video, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        return false;
    }
    if (pipe2(audio, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        ::close(video[0]);
        ::close(video[1]);
        return false;
    }
    // Room for some frames in the pipe, so ffmpeg and the machine overlap.
    fcntl(video[1], F_SETPIPE_SZ, 1 << 20);
    // A megabyte of 16-bit stereo at 44,100 Hz (176,400 bytes a second) is nearly 6 seconds of
    // sound. The result is not checked: if the system refuses, the pipe keeps its former size and
    // only the overlap is smaller.
    fcntl(audio[1], F_SETPIPE_SZ, 1 << 20);
    // A write to a pipe whose reader died must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    // The rate is passed as an exact fraction, about 70.086 frames a second, so rounding cannot
    // make picture and sound drift apart.
    const std::string rate =
        std::to_string(kRateNumerator) + "/" + std::to_string(kRateDenominator);
    const std::string size =
        std::to_string(machine::Frame::kWidth) + "x" + std::to_string(machine::Frame::kHeight);
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel",
                                     "error",  "-nostdin",     "-y"};
    // Each stream through its pipe, its format given: a short queue and no probing.
    const auto addInput = [&args](std::initializer_list<std::string> format, int fd) {
        // ffmpeg applies these options to the next -i, so they must come before it.
        args.insert(args.end(), {"-thread_queue_size", kInputQueue, "-probesize", "32",
                                 "-analyzeduration", "0"});
        args.insert(args.end(), format);
        args.insert(args.end(), {"-i", "pipe:" + std::to_string(fd)});
    };
    // The order of these two calls numbers the inputs: the picture is 0 and the sound 1, as the
    // -map options below expect.
    addInput({"-f", "png_pipe", "-video_size", size, "-framerate", rate}, kVideoInputFd);
    addInput({"-f", "s16le", "-ar", std::to_string(machine::kHostAudioRateHz), "-ac", "2"},
             kAudioInputFd);
    args.insert(args.end(), {"-map", "0:v", "-map", "1:a", "-aspect", "4:3"});
    if (container->lossless) {
        args.insert(args.end(), {"-c:v", "copy", "-c:a", "flac"});
    } else {
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "fast", "-crf", "12", "-pix_fmt",
                                 "yuv444p", "-c:a", "aac", "-b:a", "256k"});
    }
    // The container by name: the temporary file's name says nothing. A name starting with '-'
    // would read as an option.
    std::string output = writePath;
    if (!output.empty() && output.front() == '-') {
        output.insert(0, "./");
    }
    args.insert(args.end(), {"-f", container->muxer, output});

    // ffmpeg must finish the file even when Ctrl+C reaches this process's group: in a group of
    // its own it never sees Ctrl+C, and ends when its inputs end.
    const int spawned = spawnProgram(
        *ffmpeg, std::move(args),
        {{kVideoInputFd, video[0]}, {kAudioInputFd, audio[0]}, {STDIN_FILENO, kDevNull}},
        ProcessGroup::own, pid_);
    ::close(video[0]);
    ::close(audio[0]);
    if (spawned != 0) {
        // pid_ may hold anything after a failed spawn, and isOpen() and close() take a positive
        // value for a running ffmpeg.
        pid_ = -1;
        error_ = std::string("cannot start ffmpeg: ") + std::strerror(spawned);
        ::close(video[1]);
        ::close(audio[1]);
        file_.reset();
        return false;
    }
    videoFd_ = video[1];
    audioFd_ = audio[1];
    encoders_ = std::make_unique<PngWriterPool>();
    return true;
}

// A pipe may take only part of the data: of 100,000 bytes it might accept 65,536, and the next
// round offers the other 34,464. A full pipe blocks the caller until ffmpeg reads. With SIGPIPE
// ignored, a reader that has gone shows up as false here.
bool VideoCapture::writeAll(int fd, const void* data, std::size_t bytes) {
    const auto* at = static_cast<const std::uint8_t*>(data);
    while (bytes > 0) {
        const ssize_t wrote = ::write(fd, at, bytes);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        at += wrote;
        bytes -= static_cast<std::size_t>(wrote);
    }
    return true;
}

void VideoCapture::writeFrame(std::shared_ptr<const PngPicture> picture) {
    if (videoFd_ < 0 || failed_) {
        return;
    }
    // Pictures are compared by address, not by content. Up to 24 frames stay in waiting_ between
    // calls, so its back is the previous frame.
    if (waiting_.empty() || waiting_.back() != picture) {
        encoders_->encode(picture);  // a picture not seen before
    }
    // A repeated picture is queued again even though it is not encoded again, because ffmpeg needs
    // one image for each frame to keep time.
    waiting_.push_back(std::move(picture));
    // The first 24 calls only fill the queue; the 25th sends frame 0.
    while (waiting_.size() > kFramesAhead && !failed_) {
        sendFrame();
    }
}

void VideoCapture::sendFrame() {
    // The span does not own the bytes, so the picture stays in waiting_ until they are written.
    const std::span<const std::uint8_t> bytes = waiting_.front()->bytes();
    if (!writeAll(videoFd_, bytes.data(), bytes.size())) {
        failed_ = true;
        error_ = "ffmpeg stopped reading the picture";
        waiting_.clear();
        return;
    }
    waiting_.pop_front();
}

void VideoCapture::writeAudio(std::span<const std::int16_t> samples) {
    if (audioFd_ < 0 || failed_ || samples.empty()) {
        return;
    }
    // Samples go out in this machine's byte order, which has to be little-endian to match the
    // s16le format given to ffmpeg.
    if (!writeAll(audioFd_, samples.data(), samples.size_bytes())) {
        failed_ = true;
        error_ = "ffmpeg stopped reading the sound";
    }
}

bool VideoCapture::close() {
    // Up to 24 frames are still waiting here, and they must go out before the encoders and the
    // pipe are gone.
    while (!waiting_.empty() && videoFd_ >= 0 && !failed_) {
        sendFrame();
    }
    waiting_.clear();
    encoders_.reset();
    // Both pipes are closed before the wait below: ffmpeg ends when its inputs end, so an open one
    // would leave waitpid waiting forever.
    if (videoFd_ >= 0) {
        ::close(videoFd_);
        videoFd_ = -1;
    }
    if (audioFd_ >= 0) {
        ::close(audioFd_);
        audioFd_ = -1;
    }
    // Either ffmpeg was never started or an earlier close() has done the work, as when the
    // destructor follows it.
    if (pid_ <= 0) {
        return !failed_;
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error_.empty()) {
            error_ = "ffmpeg failed to write the file";
        }
        // The status is added to an earlier reason, as in "ffmpeg stopped reading the picture
        // (ffmpeg ended with status 1)".
        error_ += WIFEXITED(status)
                      ? " (ffmpeg ended with status " + std::to_string(WEXITSTATUS(status)) + ")"
                      : " (ffmpeg was ended by signal " + std::to_string(WTERMSIG(status)) + ")";
        failed_ = true;
    }
    if (failed_) {
        file_->fail(error_);
    }
    bool placed = false;
    if (numberedFrom_.empty()) {
        placed = file_->commit();
    } else {
        // The name chosen if it is still free, else the next free number.
        const std::filesystem::path folder =
            std::filesystem::path(file_->target().finalPath()).parent_path();
        placed = file_->commitAs(file_->target().finalPath());
        // Another number is tried only when the name was taken; a different failure ends the loop
        // at once, and so does reaching 1000.
        for (unsigned number = 1; !placed && file_->existed() && number < 1000; ++number) {
            const std::string name = numberedFileName(numberedFrom_, number);
            placed = file_->commitAs((folder / std::filesystem::path(name).filename()).string());
            if (placed) {
                path_ = name;
            }
        }
    }
    // If the streams had failed already, error_ keeps that first reason.
    if (!placed && !failed_) {
        failed_ = true;
        error_ = file_->error();
    }
    file_.reset();
    return !failed_;
}

}  // namespace host
