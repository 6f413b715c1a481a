// The VGA: its beam timing (the retrace the show paces itself by), the register ports (attribute,
// sequencer, DAC, graphics controller, CRT controller, input status 1), the four 64 KB planes
// behind the CPU window at A0000h, the BIOS mode sets of modes 13h and 03h, and the scan-out of
// a frame into RGB pixels.
//
// Timing of the 25.175 MHz modes (320x200 and 320x400, the same in the text mode used here):
// 800 dots per line, 449 lines per frame (70.086 Hz), lines 0..399 displayed, vertical retrace on
// lines 412 and 413. Power-on is at the top of a frame; retrace 1 is the first retrace start.
//
// The model keeps what a program of this kind relies on and leaves the rest out:
// - Input status 1 (3DAh): bit 3 is the vertical retrace (lines 412-413). Bit 0 is set for the
//   whole vertical non-display period (lines 400-448) only; the short horizontal blanking of
//   every line is not modelled, so a poll of the port changes at four edges per frame and a
//   retrace wait costs a handful of reads instead of one per scan line.
// - CPU writes use write mode 0 with no set/reset, rotation, logical operation or bit mask, and
//   reads return the plane byte directly (no latches): the graphics controller's registers are
//   stored, but only the memory map select (06h), the read map (04h) and odd/even (05h) act.
// - The start address (CRTC 0Ch/0Dh) is latched at the start of vertical retrace, as on IBM VGA.
// - Scan-out: 400 lines of 320 pixels, 4 pixels per character clock, in 256-colour graphics
//   (mode 13h and its unchained variants); a text mode scans out black.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "machine/bus.hpp"
#include "machine/clock.hpp"
#include "machine/timed_device.hpp"
#include "machine/zeroed_memory.hpp"
#include "pc/vga_ports.hpp"

namespace machine {

namespace vga_timing {
using ::vga::kDisplayLines;
using ::vga::kDotClockHz;
using ::vga::kDotsPerLine;
using ::vga::kLinesPerFrame;
using ::vga::kRetraceLines;
using ::vga::kRetraceStartLine;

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
// Whether retrace n starts at a time the 64-bit nanosecond clock holds (below kNever), worked
// out without overflow; n below 2^64 / 449.
constexpr bool retraceFits(std::uint64_t n) {
    constexpr std::uint64_t kNumerator = kDotsPerLine * 40'000;
    constexpr std::uint64_t kDenominator = kDotClockHz / 25'000;
    const std::uint64_t line = (n - 1) * kLinesPerFrame + kRetraceStartLine;
    const std::uint64_t whole = line / kDenominator;
    if (whole > (kNever - 1) / kNumerator) {
        return false;
    }
    return (line % kDenominator) * kNumerator / kDenominator < kNever - whole * kNumerator;
}
// The last retrace whose start the clock holds (about 580,000 years after power-on).
constexpr std::uint64_t lastRetraceThatFits() {
    // From just below the bound the whole parts give, up to the last one that fits.
    constexpr std::uint64_t kNumerator = kDotsPerLine * 40'000;
    constexpr std::uint64_t kDenominator = kDotClockHz / 25'000;
    constexpr std::uint64_t kLastWhole = (kNever - 1 - kNumerator) / kNumerator;
    std::uint64_t n = (kLastWhole * kDenominator - kRetraceStartLine) / kLinesPerFrame + 1;
    while (retraceFits(n + 1)) {
        ++n;
    }
    return n;
}
inline constexpr std::uint64_t kLastRetrace = lastRetraceThatFits();
}  // namespace vga_timing

// Which picture the VGA would scan out: it changes with every write that can change the
// picture (display memory, the DAC, the PEL mask, the scan-out registers, a mode set, a new start
// address taken at retrace), and no two VGAs ever share one. A frame composed at one stamp holds
// the picture of every later frame with the same stamp.
struct PictureStamp {
    std::uint64_t vga = 0;  // 0: no picture composed yet
    std::uint64_t changes = 0;
    bool operator==(const PictureStamp&) const = default;
};

// One composed picture: 320 x 400 RGB pixels (0xRRGGBB), the 400 scanned lines of a frame
// (mode 13h shows each of its 200 rows twice).
struct Frame {
    static constexpr unsigned kWidth = 320;
    static constexpr unsigned kHeight = 400;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kHeight, 0);
    PictureStamp stamp;  // the picture the pixels show
    std::uint32_t at(unsigned x, unsigned y) const { return pixels[y * kWidth + x]; }
};

// The same picture as colour numbers with the 256 colours they stand for: what a palette image
// or a palette video stream takes, a quarter of the RGB bytes. The PEL mask is folded into the
// colours (colour n shows as DAC entry n AND mask), so an index is the byte the planes hold.
struct IndexedFrame {
    std::vector<std::uint8_t> indices =
        std::vector<std::uint8_t>(Frame::kWidth * Frame::kHeight, 0);
    std::array<std::uint32_t, 256> palette{};  // 0xRRGGBB
    PictureStamp stamp;
    // The picture as RGB pixels (the stamp goes with it).
    void toRgb(Frame& out) const;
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
    bool dacReading = false;        // 3C7 was written last (3C7 reads 3), else 3C8 (reads 0)
    std::array<std::uint8_t, 256 * 3> dac{};
    std::uint64_t retraces = 0;      // vertical retraces started since power-on
    std::uint16_t latchedStart = 0;  // start address taken at the last retrace start
    std::array<std::array<std::uint8_t, 0x10000>, 4> planes{};  // display memory
};

// The mode 13h default palette of the BIOS (6-bit components): the 16 text colours, a grey ramp
// and nine 24-hue colour wheels; entries 248-255 black.
const std::array<std::uint8_t, 256 * 3>& defaultPalette();

class Vga final : public IoDevice, public TimedDevice {
  public:
    explicit Vga(const Clock& clock);

    // The display memory makes the model large; its storage is recycled (zeroed_memory.hpp).
    static void* operator new(std::size_t bytes) { return takeRecycledBlock(bytes); }
    static void operator delete(void* block, std::size_t bytes) {
        giveBackRecycledBlock(block, bytes);
    }

    // --- vga.cpp: ports and timing -------------------------------------------------------------
    const char* deviceName() const override { return "vga"; }
    std::span<const PortRange> ports() const override { return kPorts; }
    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;

    std::uint64_t nextEventNs() const override;
    // At the start of vertical retrace: the retrace callback runs first (frame N - 1 is still
    // the one on screen), then the start address is latched for frame N.
    void runEvent(std::uint64_t nowNs) override;

    // Called at the start of every vertical retrace with its number (1, 2, ...).
    void onRetrace(std::function<void(std::uint64_t)> callback) {
        onRetrace_ = std::move(callback);
    }

    const VgaState& state() const { return state_; }

    // --- vga_memory.cpp: the CPU window and the BIOS mode set ------------------------------------
    // Whether a linear address lies in the window the graphics controller decodes now (memory
    // map select: A0000h 128 KB, A0000h 64 KB, B0000h 32 KB or B8000h 32 KB).
    bool inWindow(std::uint32_t linear) const;
    // A CPU byte access at a linear address in A0000h..BFFFFh. Outside the decoded window a write
    // goes nowhere and a read returns FFh.
    std::uint8_t cpuRead(std::uint32_t linear) const;
    void cpuWrite(std::uint32_t linear, std::uint8_t value);
    // Interrupt 10h function 00h for modes 13h and 03h: every register from the mode's table,
    // PEL mask FFh, memory cleared, start address 0, and for mode 13h the default palette (the
    // DAC write index is left at F8h). Other modes are not supported and change nothing.
    void setMode(std::uint8_t mode);

    // --- vga_scanout.cpp ---------------------------------------------------------------------
    // The picture the display scans out for the frame in progress, from the latched start
    // address and the current registers, memory and DAC.
    void composeFrame(Frame& out) const;
    void composeFrame(IndexedFrame& out) const;
    // The same, but only when `out` does not hold the current picture already (its stamp is not
    // the current one). True when it composed: false means nothing changed since `out` was made.
    bool refreshFrame(IndexedFrame& out) const;
    PictureStamp pictureStamp() const { return {id_, changes_}; }
    // Frames composed (scanned out) since power-on, for the window or any capture; a frame that
    // did not change is not composed again.
    std::uint64_t framesComposed() const { return framesComposed_; }

  private:
    static constexpr std::array<PortRange, 3> kPorts{{
        {::vga::port::kAttribute, ::vga::port::kRegisterRangeCount,
         "vga attribute, sequencer, dac, graphics"},
        {::vga::port::kCrtcIndex, ::vga::port::kCrtcRangeCount, "vga crtc"},
        {::vga::port::kInputStatus1, 1, "vga input status 1", PortWidth::byte, PortReads::polled},
    }};
    std::uint64_t nextEdgeLine(std::uint64_t afterLine) const;
    // Calls `line(row, y)` for each of the 400 lines with its colour numbers (320 bytes), or
    // returns false for a text mode (black).
    template <typename LineFn>
    bool scanLines(std::uint8_t* scratch, LineFn&& line) const;
    void colours(std::array<std::uint32_t, 256>& out) const;
    // Stores a register or memory byte; a different value changes the picture.
    void store(std::uint8_t& at, std::uint8_t value) {
        changes_ += at != value ? 1 : 0;
        at = value;
    }

    const Clock& clock_;
    VgaState state_;
    std::uint64_t nextEdge_;  // scan line of the next edge of the status bits
    std::function<void(std::uint64_t)> onRetrace_;
    std::uint64_t id_;           // this VGA's part of its picture stamps
    std::uint64_t changes_ = 0;  // writes that changed the picture so far
    // Statistics of the scan-out, not machine state.
    mutable std::uint64_t framesComposed_ = 0;
};

}  // namespace machine
