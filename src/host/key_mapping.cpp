#include "host/key_mapping.hpp"

namespace host {

// SDL's scan codes are the USB HID usages the shared table is keyed by.
static_assert(SDL_SCANCODE_A == usage::kA && SDL_SCANCODE_RETURN == usage::kReturn &&
              SDL_SCANCODE_F11 == usage::kF11 && SDL_SCANCODE_KP_ENTER == usage::kKeypadEnter);

MappedKey mapKey(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers) {
    const char letter = keycode >= 'a' && keycode <= 'z' ? static_cast<char>(keycode) : 0;
    return mapPcKey(static_cast<std::uint16_t>(scancode), letter,
                    {(modifiers & KMOD_SHIFT) != 0, (modifiers & KMOD_CTRL) != 0,
                     (modifiers & KMOD_ALT) != 0, (modifiers & KMOD_CAPS) != 0});
}

}  // namespace host
