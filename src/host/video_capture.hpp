// Video capture: the composed frames and the sound, in step, written to a video file by the
// ffmpeg program. Frames (320 x 400, shown at 4:3) and audio (44,100 Hz stereo) go to it through
// two pipes; the file name is one of its arguments, never seen by a shell.
//
// Frame k of the file is the picture scanned out from the top of the k-th frame after power-on,
// at k x 359,200 / 25,175,000 s, the moment the machine starts scanning it; the sound starts at
// power-on. The frames go to ffmpeg as 8-bit palette PNG images, encoded on a pool of threads a
// few frames ahead (a picture that has not changed is not encoded again). Matroska, AVI and NUT
// files keep them as they are (lossless PNG video, the palette in every frame) with FLAC sound;
// MP4, MOV and MPEG-TS files get H.264 at CRF 12 in 4:4:4 with AAC. ffmpeg's input queues are kept
// short, so it needs little memory whatever the length of the run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/output_file.hpp"
#include "host/png_encoder.hpp"
#include "machine/vga.hpp"

namespace host {

// Where `name` is found on the PATH, or nullopt.
std::optional<std::string> findProgram(const std::string& name);

// The container a video file's name asks for: ffmpeg's name for it, and whether it gets the
// lossless codecs. nullopt for a name that ends in none of the known extensions.
struct VideoContainer {
    const char* extension;  // ".mkv"
    const char* muxer;      // "matroska"
    bool lossless;
};
std::optional<VideoContainer> videoContainerFor(const std::string& path);
// What to say about a name whose container is unknown.
std::string unknownVideoContainer();
// Whether the ffmpeg at `ffmpeg` can write `muxer`; false with `error` set.
bool ffmpegKnowsMuxer(const std::string& ffmpeg, const std::string& muxer, std::string& error);
// "glimsa.mkv" numbered: "glimsa.mkv" for 0, "glimsa-1.mkv" for 1, ...
std::string numberedFileName(const std::string& path, unsigned number);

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

    // Starts ffmpeg writing the target (checked: its container is known), into a temporary file
    // put in place when complete (see OutputFile). With `numberedFrom` ("glimsa.mkv"), an
    // existing file is never replaced: when the target's name has been taken meanwhile, the video
    // takes the next free numbered name (numberedFileName). False with error() set when it cannot
    // start.
    bool open(const OutputTarget& target, const std::string& numberedFrom = {});
    bool isOpen() const { return pid_ > 0; }
    // ffmpeg stopped taking the streams: the run should end.
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    // The file's name: after close(), the one it was put under.
    const std::string& path() const { return path_; }

    // The next frame. The picture of the frame before (the same object) is not encoded again.
    void writeFrame(std::shared_ptr<const PngPicture> picture);
    void writeAudio(std::span<const std::int16_t> samples);

    // Ends both streams, waits for ffmpeg to finish the file and puts it in place. False when
    // the video is not complete (error() says why; no file is left behind).
    bool close();

  private:
    bool writeAll(int fd, const void* data, std::size_t bytes);
    // Hands ffmpeg the oldest waiting frame.
    void sendFrame();

    pid_t pid_ = -1;
    int videoFd_ = -1;
    int audioFd_ = -1;
    bool failed_ = false;
    std::string numberedFrom_;
    std::unique_ptr<PngWriterPool> encoders_;
    std::deque<std::shared_ptr<const PngPicture>> waiting_;  // encoding, in frame order
    std::unique_ptr<OutputFile> file_;
    std::string path_;
    std::string error_;
};

}  // namespace host
