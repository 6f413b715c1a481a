// The I/O bus: port ranges mapped to device models. An unclaimed port reads 0xFF and writes to it
// go nowhere, as on an ISA bus with nothing answering.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "machine/clock.hpp"
#include "machine/trace.hpp"

namespace machine {

// One entry of a device's port map: `count` ports from `first`. `wordPort` marks a port that
// takes a 16-bit access as one transfer (otherwise the bus splits it into two byte accesses at
// port and port + 1, as the ISA bus does for an 8-bit device).
struct PortRange {
    std::uint16_t first = 0;
    std::uint16_t count = 0;
    const char* name = "";
};

class IoDevice {
  public:
    virtual ~IoDevice() = default;
    virtual const char* deviceName() const = 0;
    // The device's port map: the single source of the ports it decodes.
    virtual std::span<const PortRange> ports() const = 0;
    virtual std::uint8_t read8(std::uint16_t port) = 0;
    virtual void write8(std::uint16_t port, std::uint8_t value) = 0;
    // A port the program polls in a wait loop (the retrace status): after each read the machine
    // moves time straight on to the next event that can change what the port returns.
    virtual bool isPollPort(std::uint16_t /*port*/) const { return false; }
    // Whole-word transfers, for devices with 16-bit ports.
    virtual bool takesWords(std::uint16_t /*port*/) const { return false; }
    virtual std::uint16_t read16(std::uint16_t port) {
        return static_cast<std::uint16_t>(read8(port) |
                                          (read8(static_cast<std::uint16_t>(port + 1)) << 8));
    }
    virtual void write16(std::uint16_t port, std::uint16_t value) {
        write8(port, static_cast<std::uint8_t>(value));
        write8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
    }
};

class Bus {
  public:
    Bus(const Clock& clock, Trace& trace) : clock_(clock), trace_(trace) { owner_.fill(kNone); }

    // Claims every range of the device's port map. Throws std::invalid_argument when a port is
    // already claimed by another device.
    void attach(IoDevice& device);

    std::uint8_t in8(std::uint16_t port);
    std::uint16_t in16(std::uint16_t port);
    void out8(std::uint16_t port, std::uint8_t value);
    void out16(std::uint16_t port, std::uint16_t value);

    // The device that decodes a port, or nullptr.
    IoDevice* deviceAt(std::uint16_t port) const;

  private:
    static constexpr std::uint8_t kNone = 0xFF;
    std::uint8_t readByte(std::uint16_t port);
    void writeByte(std::uint16_t port, std::uint8_t value);

    const Clock& clock_;
    Trace& trace_;
    std::vector<IoDevice*> devices_;
    std::array<std::uint8_t, 0x10000> owner_{};
};

}  // namespace machine
