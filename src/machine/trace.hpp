// The port trace: one text line per port access, interrupt delivered and DOS/BIOS service call,
// in time order, lower-case hex, time in microseconds with three decimals:
//   1234.567 out8 343 4c
//   1234.567 in16 344 00aa
//   1300.000 irq 0
//   0.000 int 21 0900
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace machine {

class Trace {
  public:
    Trace() = default;
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    ~Trace();

    // Lines go to `file` (kept open by the caller) or, with no file, collect in text().
    void writeTo(std::FILE* file);
    void collect();
    bool enabled() const { return enabled_; }

    void portRead(std::uint64_t nowNs, std::uint16_t port, std::uint16_t value, bool word);
    void portWrite(std::uint64_t nowNs, std::uint16_t port, std::uint16_t value, bool word);
    void interrupt(std::uint64_t nowNs, unsigned irq);
    void service(std::uint64_t nowNs, std::uint8_t vector, std::uint16_t ax);

    void flush();
    const std::string& text() const { return buffer_; }

  private:
    void stamp(std::uint64_t nowNs);
    void portAccess(std::uint64_t nowNs, const char* kind, std::uint16_t port, std::uint16_t value,
                    bool word);
    void endLine();

    bool enabled_ = false;
    std::FILE* file_ = nullptr;
    std::string buffer_;
};

}  // namespace machine
