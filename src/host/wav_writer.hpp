// A 16-bit stereo PCM WAV file written as the run goes. The header is written when the file is
// opened (sizes 0) and corrected by close(), which the destructor also calls, so the file is
// valid however the run ended, even with no audio at all. On standard output ("-") the WAV is a
// stream: its header's sizes are 0xFFFFFFFF, "as long as the stream lasts", and never corrected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "host/output_file.hpp"

namespace host {

class WavWriter {
  public:
    // Opens the target for writing; throws std::runtime_error when it cannot be written.
    WavWriter(const OutputTarget& target, unsigned rateHz);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Interleaved left/right frames.
    void write(std::span<const std::int16_t> samples);
    // Finishes the header and puts the file in place. Further writes are ignored. False when the
    // WAV could not be written completely; error() says why.
    bool close();
    // Gives the WAV up before the run: the file is not put in place.
    void abandon();
    // A write has failed (the run may stop early).
    bool failed() { return file_.failed(); }
    const std::string& error() const { return file_.error(); }
    const OutputTarget& target() const { return file_.target(); }
    std::uint64_t framesWritten() const { return frames_; }

  private:
    void writeHeader(std::uint32_t riffBytes, std::uint32_t dataBytes);
    void put(const void* bytes, std::size_t count);

    // The file's stdio buffer: declared before the file, so it outlives the stream.
    std::unique_ptr<char[]> buffer_;
    OutputFile file_;
    std::FILE* out_ = nullptr;
    bool streaming_ = false;
    unsigned rateHz_;
    std::uint64_t frames_ = 0;
};

}  // namespace host
