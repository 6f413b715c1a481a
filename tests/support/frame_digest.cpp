#include "support/frame_digest.hpp"

#include <cstdio>

namespace testsupport {

void FrameDigest::add(std::uint64_t frame, std::span<const std::uint32_t> rgb) {
    if (frame != next_) {
        // Out of order or a gap: recorded in the text, so the comparison fails there.
        text_ += "frame " + std::to_string(frame) + " came where frame " + std::to_string(next_) +
                 " was due\n";
        next_ = frame;
    }
    // FNV-1a over the red, green and blue bytes of every pixel.
    std::uint64_t hash = hash_;
    for (const std::uint32_t pixel : rgb) {
        for (const unsigned shift : {16u, 8u, 0u}) {
            hash = (hash ^ ((pixel >> shift) & 0xFFu)) * 0x100000001b3ull;
        }
    }
    hash_ = hash;
    ++next_;
    if (next_ - first_ == kFramesPerLine) {
        closeLine();
    }
}

void FrameDigest::closeLine() {
    char line[64];
    std::snprintf(
        line, sizeof line, "frames %llu-%llu %016llx\n", static_cast<unsigned long long>(first_),
        static_cast<unsigned long long>(next_ - 1), static_cast<unsigned long long>(hash_));
    text_ += line;
    first_ = next_;
    hash_ = kOffset;
}

std::string FrameDigest::text() const {
    FrameDigest copy = *this;
    if (copy.next_ != copy.first_) {
        copy.closeLine();
    }
    return copy.text_;
}

}  // namespace testsupport
