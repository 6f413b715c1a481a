// The VGA: its beam timing (the retrace the show paces itself by), and the register ports.
//
// Timing of the 25.175 MHz modes (320x200 and 320x400, the same in the text mode used here):
// 800 dots per line, 449 lines per frame (70.086 Hz), lines 0..399 displayed, vertical retrace on
// lines 412 and 413. Power-on is at the top of a frame; retrace 1 is the first retrace start.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "machine/bus.hpp"
#include "machine/clock.hpp"
#include "machine/timed_device.hpp"

namespace machine {

namespace vga_timing {
inline constexpr std::uint64_t kDotClockHz = 25'175'000;
inline constexpr std::uint64_t kDotsPerLine = 800;
inline constexpr std::uint64_t kLinesPerFrame = 449;
inline constexpr std::uint64_t kDisplayLines = 400;
inline constexpr std::uint64_t kRetraceStartLine = 412;
inline constexpr std::uint64_t kRetraceLines = 2;

// Start of scan line `line` (counted from power-on), in ns: line * 800 / 25.175 MHz.
constexpr std::uint64_t lineStartNs(std::uint64_t line) {
    return scaleFloor(line, kDotsPerLine * 40'000, kDotClockHz / 25'000);
}
// The scan line the beam is on at `ns`.
constexpr std::uint64_t lineAt(std::uint64_t ns) {
    return scaleCeil(ns + 1, kDotClockHz / 25'000, kDotsPerLine * 40'000) - 1;
}
// Start of vertical retrace number n (n >= 1).
constexpr std::uint64_t retraceStartNs(std::uint64_t n) {
    return lineStartNs((n - 1) * kLinesPerFrame + kRetraceStartLine);
}
}  // namespace vga_timing

// One composed picture: 320 x 400 RGB pixels (0xRRGGBB), the 400 scanned lines of a frame
// (mode 13h shows each of its 200 rows twice).
struct Frame {
    static constexpr unsigned kWidth = 320;
    static constexpr unsigned kHeight = 400;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kHeight, 0);
};

struct VgaState {
    std::uint8_t miscOutput = 0x67;
    std::uint8_t sequencerIndex = 0;
    std::array<std::uint8_t, 8> sequencer{};
    std::uint8_t crtcIndex = 0;
    std::array<std::uint8_t, 32> crtc{};
    std::uint8_t graphicsIndex = 0;
    std::array<std::uint8_t, 16> graphics{};
    std::uint8_t attributeIndex = 0;
    bool attributeFlipFlop = false;  // false: next 3C0 write is an index
    std::array<std::uint8_t, 32> attribute{};
    std::uint8_t pelMask = 0xFF;
    std::uint8_t dacWriteIndex = 0;
    std::uint8_t dacReadIndex = 0;
    std::uint8_t dacComponent = 0;  // 0 red, 1 green, 2 blue
    std::array<std::uint8_t, 256 * 3> dac{};
    std::uint64_t retraces = 0;  // vertical retraces started since power-on
};

class Vga final : public IoDevice, public TimedDevice {
  public:
    explicit Vga(const Clock& clock);

    const char* deviceName() const override { return "vga"; }
    std::span<const PortRange> ports() const override { return kPorts; }
    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;
    bool isPollPort(std::uint16_t port) const override;

    std::uint64_t nextEventNs() const override;
    void runEvent(std::uint64_t nowNs) override;

    // Called at the start of every vertical retrace with its number (1, 2, ...).
    void onRetrace(std::function<void(std::uint64_t)> callback) {
        onRetrace_ = std::move(callback);
    }

    const VgaState& state() const { return state_; }

    // The picture the display scans out now, from the current memory and DAC.
    void composeFrame(Frame& out) const;

  private:
    static constexpr std::array<PortRange, 3> kPorts{{
        {0x3C0, 16, "vga attribute, sequencer, dac, graphics"},
        {0x3D4, 2, "vga crtc"},
        {0x3DA, 1, "vga input status 1"},
    }};
    std::uint64_t nextEdgeLine(std::uint64_t afterLine) const;

    const Clock& clock_;
    VgaState state_;
    std::uint64_t nextEdge_;  // scan line of the next edge of the status bits
    std::function<void(std::uint64_t)> onRetrace_;
};

}  // namespace machine
