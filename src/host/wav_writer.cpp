#include "host/wav_writer.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace host {

namespace {
constexpr unsigned kChannels = 2;
constexpr unsigned kBytesPerFrame = kChannels * 2;
constexpr std::uint32_t kHeaderBytes = 44;
// The RIFF sizes are 32-bit: a longer capture is cut at the last whole frame that fits.
constexpr std::uint64_t kMaxDataBytes =
    (std::numeric_limits<std::uint32_t>::max() - kHeaderBytes) / kBytesPerFrame * kBytesPerFrame;

void put16(std::uint8_t*& at, std::uint16_t value) {
    *at++ = static_cast<std::uint8_t>(value);
    *at++ = static_cast<std::uint8_t>(value >> 8);
}
void put32(std::uint8_t*& at, std::uint32_t value) {
    put16(at, static_cast<std::uint16_t>(value));
    put16(at, static_cast<std::uint16_t>(value >> 16));
}
void putTag(std::uint8_t*& at, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) {
        *at++ = static_cast<std::uint8_t>(tag[i]);
    }
}
}  // namespace

WavWriter::WavWriter(const std::string& path, unsigned rateHz) : rateHz_(rateHz) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        throw std::runtime_error(path + ": cannot write this file");
    }
    writeHeader(0);
}

WavWriter::~WavWriter() {
    close();
}

void WavWriter::writeHeader(std::uint32_t dataBytes) {
    std::array<std::uint8_t, kHeaderBytes> header{};
    std::uint8_t* at = header.data();
    putTag(at, "RIFF");
    put32(at, kHeaderBytes - 8 + dataBytes);
    putTag(at, "WAVE");
    putTag(at, "fmt ");
    put32(at, 16);
    put16(at, 1);  // PCM
    put16(at, kChannels);
    put32(at, rateHz_);
    put32(at, rateHz_ * kBytesPerFrame);
    put16(at, kBytesPerFrame);
    put16(at, 16);
    putTag(at, "data");
    put32(at, dataBytes);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), file_);
}

void WavWriter::write(std::span<const std::int16_t> samples) {
    if (file_ == nullptr) {
        return;
    }
    std::uint64_t frames = samples.size() / kChannels;
    frames = std::min(frames, kMaxDataBytes / kBytesPerFrame - frames_);
    std::array<std::uint8_t, 4096> bytes{};
    std::size_t filled = 0;
    for (std::size_t i = 0; i < frames * kChannels; ++i) {
        const auto value = static_cast<std::uint16_t>(samples[i]);
        bytes[filled++] = static_cast<std::uint8_t>(value);
        bytes[filled++] = static_cast<std::uint8_t>(value >> 8);
        if (filled == bytes.size()) {
            std::fwrite(bytes.data(), 1, filled, file_);
            filled = 0;
        }
    }
    std::fwrite(bytes.data(), 1, filled, file_);
    frames_ += frames;
}

void WavWriter::close() {
    if (file_ == nullptr) {
        return;
    }
    writeHeader(static_cast<std::uint32_t>(frames_ * kBytesPerFrame));
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace host
