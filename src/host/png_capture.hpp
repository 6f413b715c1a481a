// Picture captures of the show: single frames (--screenshot N:FILE) and every frame into a folder
// (--frames DIR, as frame-00001.png, frame-00002.png, ...), 320 x 400 RGB PNG files.
//
// Frame N is the picture scanned out after retrace N; it is complete at the start of retrace
// N + 1 and composed then. The frame after the last retrace (the display as the program left it)
// is composed when the run has ended.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/machine.hpp"

namespace host {

// A capture option that cannot work: its one-line explanation.
struct CaptureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes `frame` as an 8-bit RGB PNG; `fast` favours speed over size. False when the file
// cannot be written.
bool writePng(const std::string& path, const machine::Frame& frame, bool fast = false);

class FrameCapture {
  public:
    // Checks every option before anything runs: frame numbers from 1, the folders of the files
    // exist and can be written, the frames folder is made if needed. Throws CaptureError.
    FrameCapture(const std::vector<std::string>& screenshots, const std::string& framesDir);

    bool active() const { return !screenshots_.empty() || !framesDir_.empty(); }
    // Composes and writes the wanted frames as the machine reaches them.
    void attach(machine::Machine& m);
    // After the run: the last frame, and a warning for each screenshot the run never reached.
    // False when a file could not be written.
    bool finish(machine::Machine& m);

  private:
    void capture(machine::Machine& m, std::uint64_t frame);

    std::multimap<std::uint64_t, std::string> screenshots_;
    std::string framesDir_;
    machine::Frame picture_;
    std::uint64_t lastCaptured_ = 0;
    std::uint64_t lastRetrace_ = 0;  // the number of the latest retrace the run reached
};

}  // namespace host
