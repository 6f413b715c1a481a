// Host keys as the emulated keyboard receives them: make code on port 60h (break = make | 80h),
// BIOS scan code and character, and the keys the window keeps for itself.
#include <gtest/gtest.h>

#include "host/key_mapping.hpp"
#include "machine/keyboard.hpp"

namespace {

// One row pairs what SDL reports for a key with the three bytes expected from it. The make code
// and the BIOS scan code are separate fields because they can differ: F1 has 0x3B for both, shift
// F1 keeps make 0x3B but has BIOS scan 0x54, and F12 has 0x58 and 0x86 even without a modifier.
struct KeyCase {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    // A set of SDL modifier bits that may be combined. Caps lock or shift alone turns 'a' into
    // 'A', while both together cancel out and give 'a' again.
    Uint16 modifiers;
    std::uint8_t make;
    std::uint8_t biosScan;
    // Zero stands for a key without a character, such as the arrows, the function keys or a letter
    // under alt. Ctrl with a letter gives a control code: ctrl a is 0x01.
    std::uint8_t character;
};

// Scan code set 1 and the BIOS keyboard words of a US keyboard.
const KeyCase kMachineKeys[] = {
    {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0x01, 0x01, 0x1B},
    {"enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, 0x1C, 0x1C, 0x0D},
    {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, 0x1C, 0x1C, 0x0D},
    {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, 0x39, 0x39, 0x20},
    {"a", SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 0x1E, 0x1E, 'a'},
    {"shift a", SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, 0x1E, 0x1E, 'A'},
    {"caps lock a", SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, 0x1E, 0x1E, 'A'},
    {"caps lock shift a", SDL_SCANCODE_A, SDLK_a, KMOD_CAPS | KMOD_RSHIFT, 0x1E, 0x1E, 'a'},
    {"y", SDL_SCANCODE_Y, SDLK_y, KMOD_NONE, 0x15, 0x15, 'y'},
    {"n shifted", SDL_SCANCODE_N, SDLK_n, KMOD_RSHIFT, 0x31, 0x31, 'N'},
    {"ctrl a", SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, 0x1E, 0x1E, 0x01},
    {"alt x", SDL_SCANCODE_X, SDLK_x, KMOD_LALT, 0x2D, 0x2D, 0x00},
    // A German layout types z on the key a US keyboard has y on: the BIOS character follows the
    // layout, the scan code the position.
    {"z on the y key", SDL_SCANCODE_Y, SDLK_z, KMOD_NONE, 0x15, 0x15, 'z'},
    {"1", SDL_SCANCODE_1, SDLK_1, KMOD_NONE, 0x02, 0x02, '1'},
    {"shift 1", SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT, 0x02, 0x02, '!'},
    {"0", SDL_SCANCODE_0, SDLK_0, KMOD_NONE, 0x0B, 0x0B, '0'},
    {"tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, 0x0F, 0x0F, 0x09},
    {"backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, 0x0E, 0x0E, 0x08},
    {"f1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, 0x3B, 0x3B, 0x00},
    {"shift f1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT, 0x3B, 0x54, 0x00},
    {"ctrl f5", SDL_SCANCODE_F5, SDLK_F5, KMOD_RCTRL, 0x3F, 0x62, 0x00},
    {"alt f10", SDL_SCANCODE_F10, SDLK_F10, KMOD_LALT, 0x44, 0x71, 0x00},
    {"f10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, 0x44, 0x44, 0x00},
    {"f12", SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, 0x58, 0x86, 0x00},
    {"up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, 0x48, 0x48, 0x00},
    {"down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, 0x50, 0x50, 0x00},
    {"left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, 0x4B, 0x4B, 0x00},
    {"right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, 0x4D, 0x4D, 0x00},
    {"ctrl left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, 0x4B, 0x73, 0x00},
    // Modifier state that changes nothing for the key.
    {"num lock escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NUM, 0x01, 0x01, 0x1B},
};

TEST(KeyMapping, HostKeysGiveScanCodeSetOneAndBiosWords) {
    for (const KeyCase& c : kMachineKeys) {
        const host::MappedKey mapped = host::mapKey(c.scancode, c.keycode, c.modifiers);
        // ASSERT leaves the whole test at the first row with another role, so the rows after it go
        // unchecked. A wrong byte below is only noted and the loop goes on.
        ASSERT_EQ(mapped.role, host::KeyRole::Machine) << c.what;
        EXPECT_EQ(mapped.key.make, c.make) << c.what;
        EXPECT_EQ(mapped.key.biosScan, c.biosScan) << c.what;
        EXPECT_EQ(mapped.key.character, c.character) << c.what;
    }
}

// The word from takeKey holds the BIOS scan code in its high byte and the character in its low
// byte: escape, 0x01 and 0x1B, gives 0x011B.
TEST(KeyMapping, PortSixtyShowsMakeThenBreakAndTheBiosBufferTheWord) {
    machine::Keyboard keyboard;
    const host::MappedKey escape = host::mapKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE);
    keyboard.press(escape.key);
    // The make code has to be read before the release, which puts 0x01 | 0x80 = 0x81 in its place
    // on the port.
    EXPECT_EQ(keyboard.read8(0x60), 0x01);
    keyboard.release(escape.key);
    EXPECT_EQ(keyboard.read8(0x60), 0x81);
    // The word is still waiting after the key has gone up, so a release does not withdraw it.
    EXPECT_EQ(keyboard.takeKey(), std::optional<std::uint16_t>(0x011B));

    const host::MappedKey shiftedB = host::mapKey(SDL_SCANCODE_B, SDLK_b, KMOD_LSHIFT);
    keyboard.press(shiftedB.key);
    keyboard.release(shiftedB.key);
    // B has make code 0x30, so its break code is 0xB0. Shift does not alter it.
    EXPECT_EQ(keyboard.read8(0x60), 0xB0);
    // 0x30 and 'B' (0x42) make 0x3042. Getting this word next also proves that the first takeKey
    // removed the escape word and that releasing escape queued none of its own.
    EXPECT_EQ(keyboard.takeKey(), std::optional<std::uint16_t>(0x3042));
}

// The role depends on key and modifiers together. Enter and ctrl a go to the machine in the table
// above, but alt enter and ctrl c are kept back, and plain c is here to show that only the
// combination is. Shift itself is ignored, so its effect shows in the BIOS scan code and character
// of the key pressed with it.
TEST(KeyMapping, WindowKeysAndModifiersDoNotReachTheMachine) {
    struct RoleCase {
        const char* what;
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        Uint16 modifiers;
        host::KeyRole role;
    };
    const RoleCase cases[] = {
        {"alt enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, host::KeyRole::ToggleFullscreen},
        {"right alt enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT,
         host::KeyRole::ToggleFullscreen},
        {"f11", SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, host::KeyRole::ToggleFullscreen},
        {"ctrl c", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, host::KeyRole::Interrupt},
        {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, host::KeyRole::Ignored},
        {"left ctrl", SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, host::KeyRole::Ignored},
        {"caps lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_NONE, host::KeyRole::Ignored},
        {"plain c", SDL_SCANCODE_C, SDLK_c, KMOD_NONE, host::KeyRole::Machine},
    };
    for (const RoleCase& c : cases) {
        // Only the role is compared, so this test sets no rule for the key bytes of a mapping the
        // machine does not get.
        EXPECT_EQ(host::mapKey(c.scancode, c.keycode, c.modifiers).role, c.role) << c.what;
    }
}

}  // namespace
