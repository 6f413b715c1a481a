// A 16-bit stereo PCM WAV file written as the run goes. The header is written when the file is
// opened (sizes 0) and corrected by close(), which the destructor also calls, so the file is
// valid however the run ended, even with no audio at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace host {

class WavWriter {
  public:
    // Opens `path` for writing; throws std::runtime_error when it cannot be written.
    WavWriter(const std::string& path, unsigned rateHz);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Interleaved left/right frames.
    void write(std::span<const std::int16_t> samples);
    // Finishes the header. Further writes are ignored.
    void close();
    std::uint64_t framesWritten() const { return frames_; }

  private:
    void writeHeader(std::uint32_t dataBytes);

    std::FILE* file_ = nullptr;
    unsigned rateHz_;
    std::uint64_t frames_ = 0;
};

}  // namespace host
