// A digest of a run's pictures, one text line per block of frames, for a golden file: any pixel
// that changes in any frame changes its block's line.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace testsupport {

class FrameDigest {
  public:
    static constexpr std::uint64_t kFramesPerLine = 64;

    // Frames must come in order, numbered from 1 without gaps: a missing frame fails the
    // comparison too. `rgb` holds 0xRRGGBB pixels.
    void add(std::uint64_t frame, std::span<const std::uint32_t> rgb);
    // "frames 1-64 0123456789abcdef" lines, the last block as far as it goes.
    std::string text() const;

  private:
    void closeLine();

    std::string text_;
    std::uint64_t first_ = 1;
    std::uint64_t next_ = 1;
    std::uint64_t hash_ = kOffset;
    static constexpr std::uint64_t kOffset = 0xcbf29ce484222325ull;
};

}  // namespace testsupport
