// The master interrupt controller (8259) as the BIOS leaves it: IRQ 0-7 on vectors 08h-0Fh,
// a non-specific end of interrupt by OUT 20h,20h, port 21h the mask. Until the interrupt in
// service is acknowledged, no interrupt of equal or lower priority is delivered.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "machine/bus.hpp"
#include "pc/pc_ports.hpp"

namespace machine {

struct PicState {
    std::uint8_t requested = 0;  // IRR
    std::uint8_t inService = 0;  // ISR
    std::uint8_t mask = 0;       // IMR (port 21h)
    std::uint8_t vectorBase = 0x08;
};

class Pic final : public IoDevice {
  public:
    const char* deviceName() const override { return "pic"; }
    std::span<const PortRange> ports() const override { return kPorts; }
    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;

    void raise(unsigned irq) { state_.requested |= static_cast<std::uint8_t>(1u << irq); }
    // The IRQ the controller would deliver now, if any.
    std::optional<unsigned> pending() const;
    // The processor takes the interrupt: it moves from requested to in service.
    void acknowledge(unsigned irq);
    const PicState& state() const { return state_; }

  private:
    static constexpr std::array<PortRange, 1> kPorts{
        {{pcport::kPicCommand, 2, "pic command, mask"}}};
    PicState state_;
};

}  // namespace machine
