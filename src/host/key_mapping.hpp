// Keys of the host keyboard (SDL) as the emulated PC keyboard sees them: the make code on port
// 60h (scan code set 1, by the key's position on a US keyboard) and the word the BIOS stores
// (its scan code, shifted for function keys with Shift, Ctrl or Alt, and the character code).
#pragma once

#include <SDL_keyboard.h>

#include <optional>

#include "machine/keyboard.hpp"

namespace host {

// What a key press in the window is for.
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

// `scancode` names the physical key, `keycode` the symbol the host layout gives it (for the
// character code), `modifiers` the SDL modifier state at the press.
MappedKey mapKey(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers);

}  // namespace host
