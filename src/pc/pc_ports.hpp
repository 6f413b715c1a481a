// The PC's own ports that the program and the emulated PC share: the interrupt controller, the
// timer and the keyboard controller. Freestanding: constants only.
//
// Sources: the 8259A and 8254 data sheets; the IBM PC/AT technical reference (port assignments);
// see ../shared/hardware.md.
#pragma once

#include <cstdint>

namespace pcport {

// --- Interrupt controller (8259A, master) -------------------------------------------------------
inline constexpr std::uint16_t kPicCommand = 0x20;     // write: OCW2; read: the request register
inline constexpr std::uint16_t kPicMask = 0x21;        // OCW1, the interrupt mask
inline constexpr std::uint8_t kEndOfInterrupt = 0x20;  // OCW2: non-specific end of interrupt

// --- Timer (8254) -------------------------------------------------------------------------------
inline constexpr std::uint16_t kPitCounter0 = 0x40;  // counters 0..2 at 40h..42h
inline constexpr std::uint16_t kPitControl = 0x43;   // the mode/command register

// --- Keyboard controller (8042) -----------------------------------------------------------------
inline constexpr std::uint16_t kKeyboardData = 0x60;    // the last scan code, make or break
inline constexpr std::uint16_t kKeyboardStatus = 0x64;  // read: the status register

}  // namespace pcport
