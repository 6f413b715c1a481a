#include "host/pc_keys.hpp"

namespace host {

namespace {

// A key of the PC keyboard: its set 1 make code and the characters it types on a US layout
// without and with Shift (0: none, the BIOS stores character 0).
struct PcKey {
    std::uint16_t usage;  // USB HID usage
    std::uint8_t make;
    char plain;
    char shifted;
};

constexpr PcKey kPcKeys[] = {
    {0x29 /* escape */, 0x01, 0x1B, 0x1B},
    {0x1E /* 1 */, 0x02, '1', '!'},
    {0x1F /* 2 */, 0x03, '2', '@'},
    {0x20 /* 3 */, 0x04, '3', '#'},
    {0x21 /* 4 */, 0x05, '4', '$'},
    {0x22 /* 5 */, 0x06, '5', '%'},
    {0x23 /* 6 */, 0x07, '6', '^'},
    {0x24 /* 7 */, 0x08, '7', '&'},
    {0x25 /* 8 */, 0x09, '8', '*'},
    {0x26 /* 9 */, 0x0A, '9', '('},
    {0x27 /* 0 */, 0x0B, '0', ')'},
    {0x2D /* minus */, 0x0C, '-', '_'},
    {0x2E /* equals */, 0x0D, '=', '+'},
    {0x2A /* backspace */, 0x0E, 0x08, 0x08},
    {0x2B /* tab */, 0x0F, 0x09, 0},
    {0x14 /* q */, 0x10, 'q', 'Q'},
    {0x1A /* w */, 0x11, 'w', 'W'},
    {0x08 /* e */, 0x12, 'e', 'E'},
    {0x15 /* r */, 0x13, 'r', 'R'},
    {0x17 /* t */, 0x14, 't', 'T'},
    {0x1C /* y */, 0x15, 'y', 'Y'},
    {0x18 /* u */, 0x16, 'u', 'U'},
    {0x0C /* i */, 0x17, 'i', 'I'},
    {0x12 /* o */, 0x18, 'o', 'O'},
    {0x13 /* p */, 0x19, 'p', 'P'},
    {0x2F /* leftbracket */, 0x1A, '[', '{'},
    {0x30 /* rightbracket */, 0x1B, ']', '}'},
    {0x28 /* return */, 0x1C, 0x0D, 0x0D},
    {0x58 /* kp enter */, 0x1C, 0x0D, 0x0D},
    {0x04 /* a */, 0x1E, 'a', 'A'},
    {0x16 /* s */, 0x1F, 's', 'S'},
    {0x07 /* d */, 0x20, 'd', 'D'},
    {0x09 /* f */, 0x21, 'f', 'F'},
    {0x0A /* g */, 0x22, 'g', 'G'},
    {0x0B /* h */, 0x23, 'h', 'H'},
    {0x0D /* j */, 0x24, 'j', 'J'},
    {0x0E /* k */, 0x25, 'k', 'K'},
    {0x0F /* l */, 0x26, 'l', 'L'},
    {0x33 /* semicolon */, 0x27, ';', ':'},
    {0x34 /* apostrophe */, 0x28, '\'', '"'},
    {0x35 /* grave */, 0x29, '`', '~'},
    {0x31 /* backslash */, 0x2B, '\\', '|'},
    {0x1D /* z */, 0x2C, 'z', 'Z'},
    {0x1B /* x */, 0x2D, 'x', 'X'},
    {0x06 /* c */, 0x2E, 'c', 'C'},
    {0x19 /* v */, 0x2F, 'v', 'V'},
    {0x05 /* b */, 0x30, 'b', 'B'},
    {0x11 /* n */, 0x31, 'n', 'N'},
    {0x10 /* m */, 0x32, 'm', 'M'},
    {0x36 /* comma */, 0x33, ',', '<'},
    {0x37 /* period */, 0x34, '.', '>'},
    {0x38 /* slash */, 0x35, '/', '?'},
    {0x55 /* kp multiply */, 0x37, '*', '*'},
    {0x2C /* space */, 0x39, ' ', ' '},
    {0x56 /* kp minus */, 0x4A, '-', '-'},
    {0x57 /* kp plus */, 0x4E, '+', '+'},
    {0x54 /* kp divide */, 0x35, '/', '/'},
};

// Keys that type no character: the BIOS stores character 0 and a scan code that, for F1 to
// F10, depends on the modifier held (plain, Shift, Ctrl, Alt).
struct ExtendedKey {
    std::uint16_t usage;  // USB HID usage
    std::uint8_t make;
    std::uint8_t biosPlain;
    std::uint8_t biosShift;
    std::uint8_t biosCtrl;
    std::uint8_t biosAlt;
};

constexpr ExtendedKey kExtendedKeys[] = {
    {0x3A /* f1 */, 0x3B, 0x3B, 0x54, 0x5E, 0x68},
    {0x3B /* f2 */, 0x3C, 0x3C, 0x55, 0x5F, 0x69},
    {0x3C /* f3 */, 0x3D, 0x3D, 0x56, 0x60, 0x6A},
    {0x3D /* f4 */, 0x3E, 0x3E, 0x57, 0x61, 0x6B},
    {0x3E /* f5 */, 0x3F, 0x3F, 0x58, 0x62, 0x6C},
    {0x3F /* f6 */, 0x40, 0x40, 0x59, 0x63, 0x6D},
    {0x40 /* f7 */, 0x41, 0x41, 0x5A, 0x64, 0x6E},
    {0x41 /* f8 */, 0x42, 0x42, 0x5B, 0x65, 0x6F},
    {0x42 /* f9 */, 0x43, 0x43, 0x5C, 0x66, 0x70},
    {0x43 /* f10 */, 0x44, 0x44, 0x5D, 0x67, 0x71},
    {0x45 /* f12 */, 0x58, 0x86, 0x88, 0x8A, 0x8C},
    {0x4A /* home */, 0x47, 0x47, 0x47, 0x77, 0x97},
    {0x52 /* up */, 0x48, 0x48, 0x48, 0x8D, 0x98},
    {0x4B /* pageup */, 0x49, 0x49, 0x49, 0x84, 0x99},
    {0x50 /* left */, 0x4B, 0x4B, 0x4B, 0x73, 0x9B},
    {0x4F /* right */, 0x4D, 0x4D, 0x4D, 0x74, 0x9D},
    {0x4D /* end */, 0x4F, 0x4F, 0x4F, 0x75, 0x9F},
    {0x51 /* down */, 0x50, 0x50, 0x50, 0x91, 0xA0},
    {0x4E /* pagedown */, 0x51, 0x51, 0x51, 0x76, 0xA1},
    {0x49 /* insert */, 0x52, 0x52, 0x52, 0x92, 0xA2},
    {0x4C /* delete */, 0x53, 0x53, 0x53, 0x93, 0xA3},
};

bool isLetter(char c) {
    return c >= 'a' && c <= 'z';
}

}  // namespace

MappedKey mapPcKey(std::uint16_t keyUsage, char layoutLetter, KeyModifiers modifiers) {
    const bool shift = modifiers.shift;
    const bool ctrl = modifiers.ctrl;
    const bool alt = modifiers.alt;
    const bool caps = modifiers.caps;

    if (keyUsage == usage::kF11 ||
        (alt && (keyUsage == usage::kReturn || keyUsage == usage::kKeypadEnter))) {
        return {KeyRole::ToggleFullscreen, {}};
    }
    if (ctrl && keyUsage == usage::kC) {
        return {KeyRole::Interrupt, {}};
    }

    for (const ExtendedKey& key : kExtendedKeys) {
        if (key.usage == keyUsage) {
            const std::uint8_t bios = alt     ? key.biosAlt
                                      : ctrl  ? key.biosCtrl
                                      : shift ? key.biosShift
                                              : key.biosPlain;
            return {KeyRole::Machine, {key.make, bios, 0}};
        }
    }
    for (const PcKey& key : kPcKeys) {
        if (key.usage != keyUsage) {
            continue;
        }
        char plain = key.plain;
        // Letters follow the host layout (a French or German keyboard types its own letters on
        // these positions); every other key types what it types on a US keyboard.
        if (isLetter(plain) && isLetter(layoutLetter)) {
            plain = layoutLetter;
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
            if (ctrl && keyUsage == usage::kReturn) {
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
