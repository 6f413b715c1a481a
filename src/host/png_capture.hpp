// Picture captures of the show: single frames (--screenshot N:FILE) and every frame into a folder
// (--frames DIR, as frame-00001.png, frame-00002.png, ...), 320 x 400 8-bit palette PNG files.
//
// Frame N is the picture scanned out after retrace N; it is complete at the start of retrace
// N + 1 and composed then. The frame after the last retrace (the display as the program left it)
// is composed when the run has ended. A frame whose picture has not changed is neither composed
// nor encoded again: its file gets the bytes of the one before. The frames folder's files are
// encoded and written on a pool of threads while the machine runs on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/output_file.hpp"
#include "host/png_encoder.hpp"
#include "host/retrace_tap.hpp"
#include "machine/machine.hpp"

namespace host {

// A capture option that cannot work: its one-line explanation.
struct CaptureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FrameCapture final : public TapConsumer {
  public:
    // Checks every option before anything runs, creating nothing: frame numbers from 1, the
    // files can be written, the frames folder exists or can be made. Throws CaptureError.
    FrameCapture(const std::vector<std::string>& screenshots, const std::string& framesDir);

    bool active() const { return !screenshots_.empty() || !framesDir_.empty(); }
    // The screenshot files, for telling them apart from the run's other files.
    std::vector<OutputTarget> targets() const;
    // Makes the frames folder if needed (throws CaptureError when it cannot), then writes the
    // wanted frames as the tap hands them over.
    void attach(RetraceTap& tap);
    void onRetrace(std::uint64_t retrace, RetraceTap& tap) override;
    // After the run: the last frame, and a warning for each screenshot the run never reached.
    // False when a file could not be written.
    bool finish(RetraceTap& tap);

  private:
    void capture(RetraceTap& tap, std::uint64_t frame);
    // Ends the run when a file of the frames folder could not be written.
    void checkFrames();

    std::multimap<std::uint64_t, OutputTarget> screenshots_;
    std::string framesDir_;
    std::shared_ptr<const PngPicture> encoded_;  // the latest picture and its PNG
    std::unique_ptr<PngWriterPool> pool_;        // for the frames folder
    bool reported_ = false;                      // a frame file's failure was told
    std::uint64_t lastCaptured_ = 0;
    std::uint64_t lastRetrace_ = 0;  // the number of the latest retrace the run reached
};

}  // namespace host
