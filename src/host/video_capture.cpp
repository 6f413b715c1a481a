#include "host/video_capture.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

extern char** environ;

namespace host {

namespace {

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

VideoCapture::~VideoCapture() {
    close();
}

bool VideoCapture::open(const std::string& path) {
    const auto ffmpeg = findProgram("ffmpeg");
    if (!ffmpeg) {
        error_ = kFfmpegMissing;
        return false;
    }
    path_ = path;
    int video[2];
    int audio[2];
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
    fcntl(audio[1], F_SETPIPE_SZ, 1 << 20);
    // A write to a pipe whose reader died must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    const std::string rate =
        std::to_string(kRateNumerator) + "/" + std::to_string(kRateDenominator);
    const std::string size =
        std::to_string(machine::Frame::kWidth) + "x" + std::to_string(machine::Frame::kHeight);
    std::vector<std::string> args = {"ffmpeg",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-nostdin",
                                     "-y",
                                     "-thread_queue_size",
                                     kInputQueue,
                                     "-probesize",
                                     "32",
                                     "-analyzeduration",
                                     "0",
                                     "-f",
                                     "png_pipe",
                                     "-video_size",
                                     size,
                                     "-framerate",
                                     rate,
                                     "-i",
                                     "pipe:" + std::to_string(kVideoInputFd),
                                     "-thread_queue_size",
                                     kInputQueue,
                                     "-probesize",
                                     "32",
                                     "-analyzeduration",
                                     "0",
                                     "-f",
                                     "s16le",
                                     "-ar",
                                     "44100",
                                     "-ac",
                                     "2",
                                     "-i",
                                     "pipe:" + std::to_string(kAudioInputFd),
                                     "-map",
                                     "0:v",
                                     "-map",
                                     "1:a",
                                     "-aspect",
                                     "4:3"};
    const bool lossless =
        endsWith(path, ".mkv") || endsWith(path, ".avi") || endsWith(path, ".nut");
    if (lossless) {
        args.insert(args.end(), {"-c:v", "copy", "-c:a", "flac"});
    } else {
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "fast", "-crf", "12", "-pix_fmt",
                                 "yuv444p", "-c:a", "aac", "-b:a", "256k"});
    }
    // A name starting with '-' would read as an option.
    std::string output = path;
    if (!output.empty() && output.front() == '-') {
        output.insert(0, "./");
    }
    args.push_back(output);

    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, video[0], kVideoInputFd);
    posix_spawn_file_actions_adddup2(&actions, audio[0], kAudioInputFd);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // ffmpeg must finish the file even when Ctrl+C reaches the whole process group: it ignores
    // SIGINT and ends when its inputs end.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    const int spawned =
        posix_spawn(&pid_, ffmpeg->c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(video[0]);
    ::close(audio[0]);
    if (spawned != 0) {
        pid_ = -1;
        error_ = std::string("cannot start ffmpeg: ") + std::strerror(spawned);
        ::close(video[1]);
        ::close(audio[1]);
        return false;
    }
    videoFd_ = video[1];
    audioFd_ = audio[1];
    encoders_ = std::make_unique<PngWriterPool>();
    return true;
}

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

void VideoCapture::writeFrame(const machine::IndexedFrame& frame) {
    if (videoFd_ < 0 || failed_) {
        return;
    }
    const std::shared_ptr<const PngPicture>* last = waiting_.empty() ? nullptr : &waiting_.back();
    if (last != nullptr && ((*last)->frame().stamp == frame.stamp || (*last)->samePicture(frame))) {
        waiting_.push_back(*last);  // the same picture again: the same bytes
    } else {
        auto picture = std::make_shared<const PngPicture>(frame);
        encoders_->encode(picture);
        waiting_.push_back(std::move(picture));
    }
    while (waiting_.size() > kFramesAhead && !failed_) {
        sendFrame();
    }
}

void VideoCapture::sendFrame() {
    const std::span<const std::uint8_t> bytes = waiting_.front()->bytes();
    if (!writeAll(videoFd_, bytes.data(), bytes.size())) {
        failed_ = true;
        error_ = "ffmpeg stopped reading the picture";
        waiting_.clear();
        return;
    }
    waiting_.pop_front();
    ++frames_;
}

void VideoCapture::writeAudio(std::span<const std::int16_t> samples) {
    if (audioFd_ < 0 || failed_ || samples.empty()) {
        return;
    }
    if (!writeAll(audioFd_, samples.data(), samples.size_bytes())) {
        failed_ = true;
        error_ = "ffmpeg stopped reading the sound";
    }
}

bool VideoCapture::close() {
    while (!waiting_.empty() && videoFd_ >= 0 && !failed_) {
        sendFrame();
    }
    waiting_.clear();
    encoders_.reset();
    if (videoFd_ >= 0) {
        ::close(videoFd_);
        videoFd_ = -1;
    }
    if (audioFd_ >= 0) {
        ::close(audioFd_);
        audioFd_ = -1;
    }
    if (pid_ <= 0) {
        return !failed_;
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failed_ = true;
        if (error_.empty()) {
            error_ = "ffmpeg failed to write the file";
        }
    }
    return !failed_;
}

}  // namespace host
