// The port trace explained in the hardware's own terms: each port access of a trace line named by
// its device, voice and register from the vocabulary in src/pc (gf1_ports.hpp, vga_ports.hpp),
// e.g. "12.345 out8 325 03" after the voice and register selects becomes
// "12.345 gf1 220 v0 ramp-control <- 03". The trace file itself stays as it is; this is a view.
//
//   writes "<-", reads "->"; "low" marks a byte to the data low port (it only latches);
//   selects: "gf1 220 select v3", "gf1 220 select ramp-control"; VGA index writes likewise.
// Interrupts and service calls keep their lines; accesses to ports nobody names keep theirs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace machine {

class TraceDecoder {
  public:
    // One line of a trace, without its newline. Selects are remembered for the lines after.
    std::string decode(std::string_view line);

  private:
    struct Gf1Selects {
        std::uint8_t voice = 0;
        std::uint8_t reg = 0;
    };
    std::string gf1Access(std::uint16_t port, bool write, bool word, std::uint16_t value);
    std::string vgaAccess(std::uint16_t port, bool write, bool word, std::uint16_t value);

    std::array<Gf1Selects, 16> gf1_{};  // by base: 200h, 210h, ... 2F0h
    std::uint8_t sequencerIndex_ = 0;
    std::uint8_t graphicsIndex_ = 0;
    std::uint8_t crtcIndex_ = 0;
};

// A whole trace, line by line.
std::string decodeTrace(std::string_view trace);

}  // namespace machine
