// Keys of the window (SDL) as the emulated PC keyboard sees them, through the table every front
// end shares (pc_keys).
#pragma once

#include <SDL_keyboard.h>

#include <optional>

#include "host/pc_keys.hpp"

namespace host {

// `scancode` names the physical key, `keycode` the symbol the host layout gives it (for the
// character code), `modifiers` the SDL modifier state at the press.
MappedKey mapKey(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers);

}  // namespace host
