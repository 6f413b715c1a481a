// The show recorded to a video file (--video, or the no-display recording): the tap's frames and
// sound handed to a VideoCapture, with the checks before the run and the report after it.
#pragma once

#include <optional>
#include <string>

#include "host/output_file.hpp"
#include "host/retrace_tap.hpp"
#include "host/video_capture.hpp"

namespace host {

class VideoRecording final : public TapConsumer {
  public:
    // `file`: the video to write; `numbered`: it is the no-display recording, whose name
    // (NoDisplayRecording) is never one an existing file has, even should it be taken meanwhile.
    VideoRecording(std::string file, bool numbered);

    // The no-display recording's name: glimsa.mkv, else glimsa-1.mkv, glimsa-2.mkv, ...
    static std::string freeRecordingName();

    // What can be known before the run: ffmpeg is there and knows the container, and the file
    // can be written. False with the reason said on standard error.
    bool check();
    const OutputTarget& target() const { return *target_; }
    // Starts ffmpeg and takes the tap's frames and sound. Throws OutputRefused when ffmpeg
    // cannot start (said on standard error).
    void start(RetraceTap& tap);

    Sound sound() const override { return Sound::emulationThread; }
    void onSound(std::span<const std::int16_t> block) override { capture_.writeAudio(block); }
    // The frame of this retrace; ends the run (status 1) once ffmpeg has stopped.
    void onRetrace(std::uint64_t retrace, RetraceTap& tap) override;

    // After the run (the tap has handed on all the sound): completes the file and puts it in
    // place, naming the no-display recording. False when the video is not complete (said).
    bool finish();

  private:
    std::string file_;
    bool numbered_;
    std::optional<OutputTarget> target_;
    VideoCapture capture_;
};

}  // namespace host
