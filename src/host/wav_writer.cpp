#include "host/wav_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace host {

namespace {
constexpr unsigned kChannels = 2;
constexpr unsigned kBytesPerFrame = kChannels * 2;
constexpr std::uint32_t kHeaderBytes = 44;
// The RIFF sizes are 32-bit: a longer capture is cut at the last whole frame that fits.
// The sizes of a stream's header: as long as the stream lasts.
constexpr std::uint32_t kStreamingSize = 0xFFFFFFFF;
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

WavWriter::WavWriter(const OutputTarget& target, unsigned rateHz) : file_(target), rateHz_(rateHz) {
    if (!file_.open() || file_.stream() == nullptr) {
        throw std::runtime_error(target.path() + ": " + file_.error());
    }
    out_ = file_.stream();
    streaming_ = target.standardOutput();
    if (!streaming_) {
        // Large writes, on the file just opened: a second of sound is 176,400 bytes. (Without a
        // buffer of its own, stdio keeps its default size.)
        constexpr std::size_t kBufferBytes = std::size_t{1} << 18;
        buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
        std::setvbuf(out_, buffer_.get(), _IOFBF, kBufferBytes);
    }
    if (streaming_) {
        writeHeader(kStreamingSize, kStreamingSize);
    } else {
        writeHeader(kHeaderBytes - 8, 0);
    }
}

WavWriter::~WavWriter() {
    close();
}

void WavWriter::put(const void* bytes, std::size_t count) {
    if (std::fwrite(bytes, 1, count, out_) != count) {
        file_.fail(std::string("cannot write this file (") + std::strerror(errno) + ")");
    }
}

void WavWriter::writeHeader(std::uint32_t riffBytes, std::uint32_t dataBytes) {
    std::array<std::uint8_t, kHeaderBytes> header{};
    std::uint8_t* at = header.data();
    putTag(at, "RIFF");
    put32(at, riffBytes);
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
    if (!streaming_ && std::fseek(out_, 0, SEEK_SET) != 0) {
        file_.fail(std::string("cannot write this file (") + std::strerror(errno) + ")");
        return;
    }
    put(header.data(), header.size());
}

void WavWriter::write(std::span<const std::int16_t> samples) {
    if (out_ == nullptr || file_.failed()) {
        return;
    }
    std::uint64_t frames = samples.size() / kChannels;
    frames = std::min(frames, kMaxDataBytes / kBytesPerFrame - frames_);
    const std::size_t values = static_cast<std::size_t>(frames) * kChannels;
    if (values == 0) {
        return;  // an empty block may come without any storage behind it
    }
    if constexpr (std::endian::native == std::endian::little) {
        // The file's byte order: the samples go out as they are, in one call.
        put(samples.data(), values * sizeof(std::int16_t));
    } else {
        std::array<std::uint8_t, 1 << 14> bytes{};
        for (std::size_t i = 0; i < values;) {
            std::size_t filled = 0;
            for (; i < values && filled < bytes.size(); ++i) {
                const auto value = static_cast<std::uint16_t>(samples[i]);
                bytes[filled++] = static_cast<std::uint8_t>(value);
                bytes[filled++] = static_cast<std::uint8_t>(value >> 8);
            }
            put(bytes.data(), filled);
        }
    }
    frames_ += frames;
}

void WavWriter::abandon() {
    file_.fail("not written");
    out_ = nullptr;
    file_.commit();
}

bool WavWriter::close() {
    if (out_ == nullptr) {
        return !file_.failed();
    }
    if (!streaming_ && !file_.failed()) {
        const auto dataBytes = static_cast<std::uint32_t>(frames_ * kBytesPerFrame);
        writeHeader(kHeaderBytes - 8 + dataBytes, dataBytes);
    }
    out_ = nullptr;
    return file_.commit();
}

}  // namespace host
