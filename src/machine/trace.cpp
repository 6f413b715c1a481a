#include "machine/trace.hpp"

#include <cinttypes>

namespace machine {

namespace {
constexpr std::size_t kFlushBytes = 1 << 16;
constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, unsigned value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out.push_back(kHex[(value >> shift) & 0xF]);
    }
}
}  // namespace

Trace::~Trace() {
    flush();
}

void Trace::writeTo(std::FILE* file) {
    file_ = file;
    enabled_ = file != nullptr;
}

void Trace::collect() {
    file_ = nullptr;
    enabled_ = true;
}

void Trace::stamp(std::uint64_t nowNs) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%" PRIu64 ".%03u ", nowNs / 1000,
                                static_cast<unsigned>(nowNs % 1000));
    buffer_.append(text, static_cast<std::size_t>(n));
}

void Trace::endLine() {
    buffer_.push_back('\n');
    if (file_ != nullptr && buffer_.size() >= kFlushBytes) {
        flush();
    }
}

void Trace::portAccess(std::uint64_t nowNs, const char* kind, std::uint16_t port,
                       std::uint16_t value, bool word) {
    if (!enabled_) {
        return;
    }
    stamp(nowNs);
    buffer_.append(kind);
    appendHex(buffer_, port, 3);
    buffer_.push_back(' ');
    appendHex(buffer_, value, word ? 4 : 2);
    endLine();
}

void Trace::portRead(std::uint64_t nowNs, std::uint16_t port, std::uint16_t value, bool word) {
    portAccess(nowNs, word ? "in16 " : "in8 ", port, value, word);
}

void Trace::portWrite(std::uint64_t nowNs, std::uint16_t port, std::uint16_t value, bool word) {
    portAccess(nowNs, word ? "out16 " : "out8 ", port, value, word);
}

void Trace::interrupt(std::uint64_t nowNs, unsigned irq) {
    if (!enabled_) {
        return;
    }
    stamp(nowNs);
    buffer_.append("irq ");
    buffer_.append(std::to_string(irq));
    endLine();
}

void Trace::service(std::uint64_t nowNs, std::uint8_t vector, std::uint16_t ax) {
    if (!enabled_) {
        return;
    }
    stamp(nowNs);
    buffer_.append("int ");
    appendHex(buffer_, vector, 2);
    buffer_.push_back(' ');
    appendHex(buffer_, ax, 4);
    endLine();
}

void Trace::flush() {
    if (file_ != nullptr && !buffer_.empty()) {
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
        std::fflush(file_);
        buffer_.clear();
    }
}

}  // namespace machine
