// Keys of a host keyboard as the emulated PC keyboard sees them, for every front end: the make
// code on port 60h (scan code set 1, by the key's position on a US keyboard) and the word the
// BIOS stores (its scan code, shifted for function keys with Shift, Ctrl or Alt, and the
// character code). Physical keys are named by their USB HID usage (keyboard page), the numbers
// SDL's scan codes and the web's key codes both stand for.
#pragma once

#include <cstdint>

#include "machine/keyboard.hpp"

namespace host {

// What a key press is for.
enum class KeyRole {
    Machine,           // goes to the emulated keyboard
    ToggleFullscreen,  // Alt+Enter, F11: the window's own
    Interrupt,         // Ctrl+C: ends the run as a signal does
    Ignored,           // modifiers alone and keys the PC keyboard does not have
};

struct MappedKey {
    KeyRole role = KeyRole::Ignored;
    machine::Key key;  // for KeyRole::Machine
};

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool caps = false;
};

// USB HID usages the mapping names.
namespace usage {
inline constexpr std::uint16_t kA = 0x04;  // ... kZ = 0x1D
inline constexpr std::uint16_t kC = 0x06;
inline constexpr std::uint16_t kReturn = 0x28;
inline constexpr std::uint16_t kF11 = 0x44;
inline constexpr std::uint16_t kKeypadEnter = 0x58;
}  // namespace usage

// `keyUsage` names the physical key; `layoutLetter` is the letter 'a'..'z' the host layout gives
// it (0 when none), for the character code of letter keys.
MappedKey mapPcKey(std::uint16_t keyUsage, char layoutLetter, KeyModifiers modifiers);

}  // namespace host
