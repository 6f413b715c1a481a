// The port trace: one text line per port access, interrupt delivered and DOS/BIOS service call,
// in time order, lower-case hex, time in microseconds with three decimals:
//   1234.567 out8 343 4c
//   1234.567 in16 344 00aa
//   1300.000 irq 0
//   0.000 int 21 0900
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace machine {

// One line of the trace before it is formatted.
struct TraceEvent {
    enum class Kind : std::uint8_t { in8, in16, out8, out16, irq, service };
    std::uint64_t nowNs = 0;
    std::uint16_t what = 0;   // the port, the IRQ or the interrupt vector
    std::uint16_t value = 0;  // the value read or written, or AX
    Kind kind = Kind::in8;
};

class Trace {
  public:
    Trace() = default;
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    ~Trace();

    // Lines go to `file` (kept open by the caller) or, with no file, collect in text().
    void writeTo(std::FILE* file);
    void collect();
    // The events go to `sink` unformatted, several thousand at a time (the last ones at flush()),
    // for a writer on another thread; format() makes the same lines of them.
    using EventSink = std::function<void(std::vector<TraceEvent>&&)>;
    void sendTo(EventSink sink);
    static void format(std::span<const TraceEvent> events, std::string& out);
    bool enabled() const { return enabled_; }

    void portRead(std::uint64_t nowNs, std::uint16_t port, std::uint16_t value, bool word);
    void portWrite(std::uint64_t nowNs, std::uint16_t port, std::uint16_t value, bool word);
    void interrupt(std::uint64_t nowNs, unsigned irq);
    void service(std::uint64_t nowNs, std::uint8_t vector, std::uint16_t ax);

    void flush();
    const std::string& text() const { return buffer_; }

  private:
    void record(const TraceEvent& event);

    bool enabled_ = false;
    std::FILE* file_ = nullptr;
    std::string buffer_;
    EventSink sink_;
    std::vector<TraceEvent> events_;
};

}  // namespace machine
