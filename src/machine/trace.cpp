/*
 * Turns port accesses, interrupts and service calls into trace events and passes them on by one of
 * three routes. The public recording methods return at once while tracing is off; otherwise they
 * build a TraceEvent for record(), which either queues it raw for the sink or appends its text
 * line to buffer_. flush() empties whichever store is in use, on reaching a size limit, on request
 * or at destruction, so the file or the sink's target must outlive the Trace.
 */
#include "machine/trace.hpp"

#include <cinttypes>

namespace machine {

namespace {
constexpr std::size_t kFlushBytes = 1 << 16;
constexpr std::size_t kEventsPerBlock = 1 << 14;
constexpr char kHex[] = "0123456789abcdef";

// Writes exactly `digits` digits, highest first, and drops higher bits: 0x4c with 3 digits takes
// shifts 8, 4 and 0 and gives "04c".
void appendHex(std::string& out, unsigned value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out.push_back(kHex[(value >> shift) & 0xF]);
    }
}

void stamp(std::string& out, std::uint64_t nowNs) {
    char text[32];
    // Integer division keeps full precision: 1234567 ns gives "1234.567 ". The longest 64-bit time
    // needs 22 characters, so the buffer cannot truncate it.
    const int n = std::snprintf(text, sizeof text, "%" PRIu64 ".%03u ", nowNs / 1000,
                                static_cast<unsigned>(nowNs % 1000));
    out.append(text, static_cast<std::size_t>(n));
}

void formatEvent(const TraceEvent& event, std::string& out) {
    stamp(out, event.nowNs);
    switch (event.kind) {
        case TraceEvent::Kind::in8:
        case TraceEvent::Kind::in16:
        case TraceEvent::Kind::out8:
        case TraceEvent::Kind::out16: {
            // Indexed by the enum value, so the order must match the first four members of
            // TraceEvent::Kind.
            static constexpr const char* kNames[] = {"in8 ", "in16 ", "out8 ", "out16 "};
            const bool word =
                event.kind == TraceEvent::Kind::in16 || event.kind == TraceEvent::Kind::out16;
            out.append(kNames[static_cast<int>(event.kind)]);
            appendHex(out, event.what, 3);
            out.push_back(' ');
            appendHex(out, event.value, word ? 4 : 2);
            break;
        }
        case TraceEvent::Kind::irq:
            out.append("irq ");
            out.append(std::to_string(event.what));
            break;
        case TraceEvent::Kind::service:
            out.append("int ");
            appendHex(out, event.what, 2);
            out.push_back(' ');
            appendHex(out, event.value, 4);
            break;
    }
    out.push_back('\n');
}
}  // namespace

Trace::~Trace() {
    flush();
}

void Trace::writeTo(std::FILE* file) {
    file_ = file;
    sink_ = nullptr;
    enabled_ = file != nullptr;
}

void Trace::collect() {
    file_ = nullptr;
    sink_ = nullptr;
    enabled_ = true;
}

void Trace::sendTo(EventSink sink) {
    file_ = nullptr;
    sink_ = std::move(sink);
    // An empty function turns tracing off, so record() is not reached without a destination.
    enabled_ = static_cast<bool>(sink_);
    events_.reserve(kEventsPerBlock);
}

void Trace::format(std::span<const TraceEvent> events, std::string& out) {
    for (const TraceEvent& event : events) {
        formatEvent(event, out);
    }
}

void Trace::record(const TraceEvent& event) {
    if (sink_) {
        events_.push_back(event);
        if (events_.size() >= kEventsPerBlock) {
            flush();
        }
        return;
    }
    formatEvent(event, buffer_);
    // Without a file the buffer keeps growing, because text() has to return the whole trace.
    if (file_ != nullptr && buffer_.size() >= kFlushBytes) {
        flush();
    }
}

void Trace::portRead(std::uint64_t nowNs, std::uint16_t port, std::uint16_t value, bool word) {
    if (enabled_) {
        record({nowNs, port, value, word ? TraceEvent::Kind::in16 : TraceEvent::Kind::in8});
    }
}

void Trace::portWrite(std::uint64_t nowNs, std::uint16_t port, std::uint16_t value, bool word) {
    if (enabled_) {
        record({nowNs, port, value, word ? TraceEvent::Kind::out16 : TraceEvent::Kind::out8});
    }
}

void Trace::interrupt(std::uint64_t nowNs, unsigned irq) {
    if (enabled_) {
        record({nowNs, static_cast<std::uint16_t>(irq), 0, TraceEvent::Kind::irq});
    }
}

void Trace::service(std::uint64_t nowNs, std::uint8_t vector, std::uint16_t ax) {
    if (enabled_) {
        record({nowNs, vector, ax, TraceEvent::Kind::service});
    }
}

void Trace::flush() {
    if (sink_) {
        if (!events_.empty()) {
            // Swapping leaves events_ empty with its capacity already reserved before the sink
            // runs, and the sink gets a block of its own that later recording cannot touch.
            std::vector<TraceEvent> block;
            block.reserve(kEventsPerBlock);
            block.swap(events_);
            sink_(std::move(block));
        }
        return;
    }
    if (file_ != nullptr && !buffer_.empty()) {
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
        std::fflush(file_);
        buffer_.clear();
    }
}

}  // namespace machine
