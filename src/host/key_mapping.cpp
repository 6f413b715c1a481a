#include "host/key_mapping.hpp"

#include <cstdint>

namespace host {

namespace {

// A key of the PC keyboard: its set 1 make code and the characters it types on a US layout
// without and with Shift (0: none, the BIOS stores character 0).
struct PcKey {
    SDL_Scancode scancode;
    std::uint8_t make;
    char plain;
    char shifted;
};

constexpr PcKey kPcKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B, 0x1B},
    {SDL_SCANCODE_1, 0x02, '1', '!'},
    {SDL_SCANCODE_2, 0x03, '2', '@'},
    {SDL_SCANCODE_3, 0x04, '3', '#'},
    {SDL_SCANCODE_4, 0x05, '4', '$'},
    {SDL_SCANCODE_5, 0x06, '5', '%'},
    {SDL_SCANCODE_6, 0x07, '6', '^'},
    {SDL_SCANCODE_7, 0x08, '7', '&'},
    {SDL_SCANCODE_8, 0x09, '8', '*'},
    {SDL_SCANCODE_9, 0x0A, '9', '('},
    {SDL_SCANCODE_0, 0x0B, '0', ')'},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_'},
    {SDL_SCANCODE_EQUALS, 0x0D, '=', '+'},
    {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08, 0x08},
    {SDL_SCANCODE_TAB, 0x0F, 0x09, 0},
    {SDL_SCANCODE_Q, 0x10, 'q', 'Q'},
    {SDL_SCANCODE_W, 0x11, 'w', 'W'},
    {SDL_SCANCODE_E, 0x12, 'e', 'E'},
    {SDL_SCANCODE_R, 0x13, 'r', 'R'},
    {SDL_SCANCODE_T, 0x14, 't', 'T'},
    {SDL_SCANCODE_Y, 0x15, 'y', 'Y'},
    {SDL_SCANCODE_U, 0x16, 'u', 'U'},
    {SDL_SCANCODE_I, 0x17, 'i', 'I'},
    {SDL_SCANCODE_O, 0x18, 'o', 'O'},
    {SDL_SCANCODE_P, 0x19, 'p', 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{'},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}'},
    {SDL_SCANCODE_RETURN, 0x1C, 0x0D, 0x0D},
    {SDL_SCANCODE_KP_ENTER, 0x1C, 0x0D, 0x0D},
    {SDL_SCANCODE_A, 0x1E, 'a', 'A'},
    {SDL_SCANCODE_S, 0x1F, 's', 'S'},
    {SDL_SCANCODE_D, 0x20, 'd', 'D'},
    {SDL_SCANCODE_F, 0x21, 'f', 'F'},
    {SDL_SCANCODE_G, 0x22, 'g', 'G'},
    {SDL_SCANCODE_H, 0x23, 'h', 'H'},
    {SDL_SCANCODE_J, 0x24, 'j', 'J'},
    {SDL_SCANCODE_K, 0x25, 'k', 'K'},
    {SDL_SCANCODE_L, 0x26, 'l', 'L'},
    {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"'},
    {SDL_SCANCODE_GRAVE, 0x29, '`', '~'},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|'},
    {SDL_SCANCODE_Z, 0x2C, 'z', 'Z'},
    {SDL_SCANCODE_X, 0x2D, 'x', 'X'},
    {SDL_SCANCODE_C, 0x2E, 'c', 'C'},
    {SDL_SCANCODE_V, 0x2F, 'v', 'V'},
    {SDL_SCANCODE_B, 0x30, 'b', 'B'},
    {SDL_SCANCODE_N, 0x31, 'n', 'N'},
    {SDL_SCANCODE_M, 0x32, 'm', 'M'},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<'},
    {SDL_SCANCODE_PERIOD, 0x34, '.', '>'},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?'},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, '*', '*'},
    {SDL_SCANCODE_SPACE, 0x39, ' ', ' '},
    {SDL_SCANCODE_KP_MINUS, 0x4A, '-', '-'},
    {SDL_SCANCODE_KP_PLUS, 0x4E, '+', '+'},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, '/', '/'},
};

// Keys that type no character: the BIOS stores character 0 and a scan code that, for F1 to
// F10, depends on the modifier held (plain, Shift, Ctrl, Alt).
struct ExtendedKey {
    SDL_Scancode scancode;
    std::uint8_t make;
    std::uint8_t biosPlain;
    std::uint8_t biosShift;
    std::uint8_t biosCtrl;
    std::uint8_t biosAlt;
};

constexpr ExtendedKey kExtendedKeys[] = {
    {SDL_SCANCODE_F1, 0x3B, 0x3B, 0x54, 0x5E, 0x68},
    {SDL_SCANCODE_F2, 0x3C, 0x3C, 0x55, 0x5F, 0x69},
    {SDL_SCANCODE_F3, 0x3D, 0x3D, 0x56, 0x60, 0x6A},
    {SDL_SCANCODE_F4, 0x3E, 0x3E, 0x57, 0x61, 0x6B},
    {SDL_SCANCODE_F5, 0x3F, 0x3F, 0x58, 0x62, 0x6C},
    {SDL_SCANCODE_F6, 0x40, 0x40, 0x59, 0x63, 0x6D},
    {SDL_SCANCODE_F7, 0x41, 0x41, 0x5A, 0x64, 0x6E},
    {SDL_SCANCODE_F8, 0x42, 0x42, 0x5B, 0x65, 0x6F},
    {SDL_SCANCODE_F9, 0x43, 0x43, 0x5C, 0x66, 0x70},
    {SDL_SCANCODE_F10, 0x44, 0x44, 0x5D, 0x67, 0x71},
    {SDL_SCANCODE_F12, 0x58, 0x86, 0x88, 0x8A, 0x8C},
    {SDL_SCANCODE_HOME, 0x47, 0x47, 0x47, 0x77, 0x97},
    {SDL_SCANCODE_UP, 0x48, 0x48, 0x48, 0x8D, 0x98},
    {SDL_SCANCODE_PAGEUP, 0x49, 0x49, 0x49, 0x84, 0x99},
    {SDL_SCANCODE_LEFT, 0x4B, 0x4B, 0x4B, 0x73, 0x9B},
    {SDL_SCANCODE_RIGHT, 0x4D, 0x4D, 0x4D, 0x74, 0x9D},
    {SDL_SCANCODE_END, 0x4F, 0x4F, 0x4F, 0x75, 0x9F},
    {SDL_SCANCODE_DOWN, 0x50, 0x50, 0x50, 0x91, 0xA0},
    {SDL_SCANCODE_PAGEDOWN, 0x51, 0x51, 0x51, 0x76, 0xA1},
    {SDL_SCANCODE_INSERT, 0x52, 0x52, 0x52, 0x92, 0xA2},
    {SDL_SCANCODE_DELETE, 0x53, 0x53, 0x53, 0x93, 0xA3},
};

bool isLetter(char c) {
    return c >= 'a' && c <= 'z';
}

}  // namespace

MappedKey mapKey(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers) {
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool caps = (modifiers & KMOD_CAPS) != 0;

    if (scancode == SDL_SCANCODE_F11 ||
        (alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER))) {
        return {KeyRole::ToggleFullscreen, {}};
    }
    if (ctrl && scancode == SDL_SCANCODE_C) {
        return {KeyRole::Interrupt, {}};
    }

    for (const ExtendedKey& key : kExtendedKeys) {
        if (key.scancode == scancode) {
            const std::uint8_t bios = alt     ? key.biosAlt
                                      : ctrl  ? key.biosCtrl
                                      : shift ? key.biosShift
                                              : key.biosPlain;
            return {KeyRole::Machine, {key.make, bios, 0}};
        }
    }
    for (const PcKey& key : kPcKeys) {
        if (key.scancode != scancode) {
            continue;
        }
        char plain = key.plain;
        // Letters follow the host layout (a French or German keyboard types its own letters on
        // these positions); every other key types what it types on a US keyboard.
        if (isLetter(plain) && keycode >= 'a' && keycode <= 'z') {
            plain = static_cast<char>(keycode);
        }
        std::uint8_t character = 0;
        if (isLetter(plain)) {
            const bool upper = shift != caps;
            character = static_cast<std::uint8_t>(upper ? plain - 'a' + 'A' : plain);
            if (ctrl) {
                character = static_cast<std::uint8_t>(plain - 'a' + 1);
            }
        } else {
            character = static_cast<std::uint8_t>(shift ? key.shifted : key.plain);
            if (ctrl && scancode == SDL_SCANCODE_RETURN) {
                character = 0x0A;
            }
        }
        if (alt) {
            character = 0;  // Alt with a key: the scan code alone
        }
        return {KeyRole::Machine, {key.make, key.make, character}};
    }
    return {KeyRole::Ignored, {}};
}

}  // namespace host
