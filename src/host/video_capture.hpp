// Video capture: the composed frames and the sound, in step, written to a video file by the
// ffmpeg program. Frames (320 x 400, shown at 4:3) and audio (44,100 Hz stereo) go to it through
// two pipes; the file name is one of its arguments, never seen by a shell.
//
// Frame k of the file is the picture scanned out from the top of the k-th frame after power-on,
// at k x 359,200 / 25,175,000 s, the moment the machine starts scanning it; the sound starts at
// power-on. The frames go to ffmpeg as 8-bit palette PNG images, encoded on a pool of threads a
// few frames ahead (a picture that has not changed is not encoded again). Matroska, AVI and NUT
// files keep them as they are (lossless PNG video, the palette in every frame) with FLAC sound;
// other names (MP4, MOV) get H.264 at CRF 12 in 4:4:4 with AAC. ffmpeg's input queues are kept
// short, so it needs little memory whatever the length of the run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/png_encoder.hpp"
#include "machine/vga.hpp"

namespace host {

// Where `name` is found on the PATH, or nullopt.
std::optional<std::string> findProgram(const std::string& name);

// What to say when ffmpeg is missing.
inline constexpr const char* kFfmpegMissing =
    "ffmpeg is not installed; video capture needs it (Debian and Ubuntu: apt install ffmpeg)";

class VideoCapture {
  public:
    // The frame rate of the 25.175 MHz modes: 25,175,000 / (800 x 449) = 125,875 / 1,796.
    static constexpr unsigned kRateNumerator = 125875;
    static constexpr unsigned kRateDenominator = 1796;

    VideoCapture() = default;
    ~VideoCapture();
    VideoCapture(const VideoCapture&) = delete;
    VideoCapture& operator=(const VideoCapture&) = delete;

    // Starts ffmpeg writing `path` (replacing it). False with error() set when it cannot start.
    bool open(const std::string& path);
    bool isOpen() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    // The next frame. A frame with the stamp of the one before is that picture again.
    void writeFrame(const machine::IndexedFrame& frame);
    void writeAudio(std::span<const std::int16_t> samples);

    // Ends both streams and waits for ffmpeg to finish the file. False when it failed.
    bool close();

    std::uint64_t framesWritten() const { return frames_; }

  private:
    bool writeAll(int fd, const void* data, std::size_t bytes);
    // Hands ffmpeg the oldest waiting frame.
    void sendFrame();

    pid_t pid_ = -1;
    int videoFd_ = -1;
    int audioFd_ = -1;
    bool failed_ = false;
    std::uint64_t frames_ = 0;
    std::unique_ptr<PngWriterPool> encoders_;
    std::deque<std::shared_ptr<const PngPicture>> waiting_;  // encoding, in frame order
    std::string path_;
    std::string error_;
};

}  // namespace host
