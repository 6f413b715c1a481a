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

// How a port takes a 16-bit access: `byte` ports get two byte accesses at port and port + 1, as
// the ISA bus splits an access for an 8-bit device; a `word` port takes it as one transfer.
enum class PortWidth : std::uint8_t { byte, word };

// Whether the program polls a port in a wait loop (the retrace status): after each read the
// machine moves time straight on to the next event that can change what the port returns.
enum class PortReads : std::uint8_t { plain, polled };

// One entry of a device's port map: `count` ports from `first`, all with the same access width
// and read kind.
struct PortRange {
    std::uint16_t first = 0;
    std::uint16_t count = 0;
    const char* name = "";
    PortWidth width = PortWidth::byte;
    PortReads reads = PortReads::plain;
};

class IoDevice {
  public:
    virtual ~IoDevice() = default;
    virtual const char* deviceName() const = 0;
    // The device's port map: the single source of the ports it decodes.
    virtual std::span<const PortRange> ports() const = 0;
    virtual std::uint8_t read8(std::uint16_t port) = 0;
    virtual void write8(std::uint16_t port, std::uint8_t value) = 0;
    // Whole-word transfers, for the ports the map marks PortWidth::word.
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
    // What the port map says of a port (an unclaimed port is a plain byte port).
    bool isWordPort(std::uint16_t port) const { return (access_[port] & kWordPort) != 0; }
    bool isPolledPort(std::uint16_t port) const { return (access_[port] & kPolledPort) != 0; }

  private:
    static constexpr std::uint8_t kNone = 0xFF;
    static constexpr std::uint8_t kWordPort = 1;
    static constexpr std::uint8_t kPolledPort = 2;
    std::uint8_t readByte(std::uint16_t port);
    void writeByte(std::uint16_t port, std::uint8_t value);

    const Clock& clock_;
    Trace& trace_;
    std::vector<IoDevice*> devices_;
    std::array<std::uint8_t, 0x10000> owner_{};
    std::array<std::uint8_t, 0x10000> access_{};  // kWordPort | kPolledPort, from the port maps
};

}  // namespace machine
