// The interrupt vector table at 0000:0000 and the routines its vectors point at: the BIOS's own
// (the timer tick handler and a bare IRET) and the program's, each given a far address of its
// own in the program's code segment the first time the program asks for one.
#include "machine/machine.hpp"

namespace machine {

namespace {
constexpr std::uint16_t kProgramCodeOffset = 0x0100;
}  // namespace

void Machine::installBiosVectors() {
    // The vector table as the BIOS leaves it: every vector on an IRET, the timer on the BIOS
    // tick handler.
    for (unsigned vector = 0; vector < 256; ++vector) {
        writeVector(static_cast<std::uint8_t>(vector), {kBiosIretOffset, kBiosSegment});
    }
    writeVector(8, {kBiosTimerHandlerOffset, kBiosSegment});
    routines_.push_back(
        {{kBiosTimerHandlerOffset, kBiosSegment}, [this] { biosTimerTick(); }, nullptr});
    routines_.push_back({{kBiosIretOffset, kBiosSegment}, [] {}, nullptr});
}

Machine::FarCode Machine::readVector(std::uint8_t vector) const {
    const std::uint32_t at = vector * 4u;
    return {static_cast<std::uint16_t>(ram_[at] | ram_[at + 1] << 8),
            static_cast<std::uint16_t>(ram_[at + 2] | ram_[at + 3] << 8)};
}

void Machine::writeVector(std::uint8_t vector, FarCode address) {
    const std::uint32_t at = vector * 4u;
    ram_[at] = static_cast<std::uint8_t>(address.offset);
    ram_[at + 1] = static_cast<std::uint8_t>(address.offset >> 8);
    ram_[at + 2] = static_cast<std::uint8_t>(address.segment);
    ram_[at + 3] = static_cast<std::uint8_t>(address.segment >> 8);
}

Machine::FarCode Machine::registerCode(void (*routine)()) {
    for (const Routine& known : routines_) {
        if (known.routine == routine) {
            return known.address;
        }
    }
    // Program routines live in the program's code segment, just above its prefix.
    const auto count = static_cast<std::uint16_t>(routines_.size());
    const FarCode address{static_cast<std::uint16_t>(kProgramCodeOffset + count * 16),
                          static_cast<std::uint16_t>(dos_.programSegment() + 0x10)};
    routines_.push_back({address, [routine] { routine(); }, routine});
    return address;
}

void Machine::callCode(FarCode address) {
    for (const Routine& known : routines_) {
        if (known.address.offset == address.offset && known.address.segment == address.segment) {
            known.code();
            return;
        }
    }
    // A vector pointing at nothing the machine knows: treated as an IRET.
}

}  // namespace machine
