// The programmable interval timer (8253/8254), channel 0, which raises IRQ 0. Input clock
// 14.31818 MHz / 12 = 1,193,182 Hz. In mode 3 (square wave) the output's rising edge, and so one
// interrupt, comes every N input clocks (N = 0 means 65,536). The BIOS leaves mode 3 with N = 0:
// 18.2 interrupts a second.
//
// A control word resets the channel: it stops counting until its count is complete (after the
// high byte in low/high access) and then starts a full cycle of the new N. A count written without
// a control word is picked up at the end of the running cycle.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "machine/bus.hpp"
#include "machine/clock.hpp"
#include "machine/pic.hpp"
#include "machine/timed_device.hpp"
#include "pc/pc_ports.hpp"

namespace machine {

inline constexpr std::uint64_t kPitClockHz = 1'193'182;

struct PitChannelState {
    std::uint8_t mode = 3;
    std::uint8_t access = 3;     // 1 low byte, 2 high byte, 3 low then high
    bool expectHigh = false;     // the next count byte is the high byte
    bool awaitingCount = false;  // a control word was written; counting waits for the count
    std::uint8_t countLow = 0;
    std::uint32_t divisor = 65536;      // running N
    std::uint32_t pendingDivisor = 0;   // a count to take at the end of the cycle (0: none)
    std::uint64_t cycleStartClock = 0;  // input clock at which the running cycle began
    bool latched = false;
    std::uint16_t latchValue = 0;
    bool latchHigh = false;
};

struct PitState {
    std::array<PitChannelState, 3> channels{};
};

class Pit final : public IoDevice, public TimedDevice {
  public:
    Pit(const Clock& clock, Pic& pic) : clock_(clock), pic_(pic) {}

    const char* deviceName() const override { return "pit"; }
    std::span<const PortRange> ports() const override { return kPorts; }
    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;

    std::uint64_t nextEventNs() const override;
    void runEvent(std::uint64_t nowNs) override;

    const PitState& state() const { return state_; }
    // Interrupts of channel 0 a second, for front ends and tests (clock / N).
    std::uint32_t divisor() const { return state_.channels[0].divisor; }

  private:
    static constexpr std::array<PortRange, 1> kPorts{
        {{pcport::kPitCounter0, 4, "pit counters, control"}}};
    std::uint64_t nowClock() const;
    void loadCount(unsigned channel, std::uint32_t count, bool restart);
    std::uint16_t currentCount(unsigned channel) const;

    const Clock& clock_;
    Pic& pic_;
    PitState state_;
    bool restartOnCount_[3] = {false, false, false};
};

}  // namespace machine
