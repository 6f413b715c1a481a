#include "machine/pic.hpp"

#include "pc/pc_ports.hpp"

namespace machine {

std::uint8_t Pic::read8(std::uint16_t port) {
    return port == pcport::kPicMask ? state_.mask : state_.requested;
}

void Pic::write8(std::uint16_t port, std::uint8_t value) {
    if (port == pcport::kPicMask) {
        state_.mask = value;
        return;
    }
    if (value == pcport::kEndOfInterrupt) {
        // Non-specific EOI: clears the highest-priority interrupt in service.
        for (unsigned irq = 0; irq < 8; ++irq) {
            if (state_.inService & (1u << irq)) {
                state_.inService = static_cast<std::uint8_t>(state_.inService & ~(1u << irq));
                break;
            }
        }
    }
}

std::optional<unsigned> Pic::pending() const {
    const unsigned unmasked = state_.requested & ~state_.mask;
    if (unmasked == 0) {
        return std::nullopt;  // the common case, asked after every event
    }
    for (unsigned irq = 0; irq < 8; ++irq) {
        if (state_.inService & (1u << irq)) {
            return std::nullopt;  // this one or a higher priority is still being served
        }
        if (unmasked & (1u << irq)) {
            return irq;
        }
    }
    return std::nullopt;
}

void Pic::acknowledge(unsigned irq) {
    state_.requested = static_cast<std::uint8_t>(state_.requested & ~(1u << irq));
    state_.inService = static_cast<std::uint8_t>(state_.inService | (1u << irq));
}

}  // namespace machine
