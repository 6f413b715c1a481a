// The keyboard: key names, port 60h codes and the BIOS buffer.
#include <gtest/gtest.h>

#include "machine/keyboard.hpp"
#include "pc/pc.hpp"
#include "support/program_run.hpp"

namespace {

using machine::Key;

// The make code and the BIOS scan code are checked apart because they differ for f11 (57 and 85)
// and f12 (58 and 86). Shifted characters share their key's codes and differ only in the
// character, as with 1 and !, while function and arrow keys carry character 0.
TEST(KeyNames, GiveMakeCodeBiosScanAndCharacter) {
    struct Case {
        const char* name;
        unsigned make, scan, character;
    };
    const Case cases[] = {
        {"escape", 0x01, 0x01, 0x1B}, {"enter", 0x1C, 0x1C, 0x0D},     {"space", 0x39, 0x39, 0x20},
        {"tab", 0x0F, 0x0F, 0x09},    {"backspace", 0x0E, 0x0E, 0x08}, {"y", 0x15, 0x15, 0x79},
        {"Y", 0x15, 0x15, 0x59},      {"n", 0x31, 0x31, 0x6E},         {"N", 0x31, 0x31, 0x4E},
        {"1", 0x02, 0x02, 0x31},      {"!", 0x02, 0x02, 0x21},         {"f1", 0x3B, 0x3B, 0x00},
        {"F10", 0x44, 0x44, 0x00},    {"f11", 0x57, 0x85, 0x00},       {"f12", 0x58, 0x86, 0x00},
        {"up", 0x48, 0x48, 0x00},     {"down", 0x50, 0x50, 0x00},      {"left", 0x4B, 0x4B, 0x00},
        {"right", 0x4D, 0x4D, 0x00},  {":", 0x27, 0x27, 0x3A},
    };
    for (const Case& c : cases) {
        const auto key = machine::keyFromName(c.name);
        // The fatal check leaves the test here, so the lines below never dereference an empty
        // optional.
        ASSERT_TRUE(key.has_value()) << c.name;
        EXPECT_EQ(key->make, c.make) << c.name;
        EXPECT_EQ(key->biosScan, c.scan) << c.name;
        EXPECT_EQ(key->character, c.character) << c.name;
    }
    // Names must match in full: "esc" is no short form of "escape", and a blank is refused
    // although "space" is known.
    for (const char* bad : {"", "esc", "f13", "\x7f", " "}) {
        EXPECT_FALSE(machine::keyFromName(bad).has_value()) << bad;
    }
}

// The break code is the make code with bit 7 set: Escape gives 01 when pressed and 81 when
// released.
TEST(Keyboard, Port60HoldsMakeThenBreakCodeAndReadingDoesNotEraseIt) {
    machine::Keyboard keyboard;
    keyboard.press(machine::kEscapeKey);
    EXPECT_EQ(keyboard.read8(0x60), 0x01);
    EXPECT_EQ(keyboard.read8(0x60), 0x01);
    keyboard.release(machine::kEscapeKey);
    EXPECT_EQ(keyboard.read8(0x60), 0x81);
}

TEST(Keyboard, BufferHoldsFifteenKeysAndDropsTheSixteenth) {
    machine::Keyboard keyboard;
    for (int i = 0; i < 16; ++i) {
        // All sixteen keys share one scan code, so only the characters, 'a' to 'p', tell them
        // apart.
        keyboard.press(Key{0x1E, 0x1E, static_cast<std::uint8_t>('a' + i)});
    }
    for (int i = 0; i < 15; ++i) {
        const auto key = keyboard.takeKey();
        ASSERT_TRUE(key.has_value());
        // The low byte of a taken key is its character. Getting 'a' to 'o' in order shows that a
        // full buffer keeps its oldest keys and loses the new one, 'p'.
        EXPECT_EQ(*key & 0xFF, static_cast<unsigned>('a' + i));
    }
    EXPECT_FALSE(keyboard.takeKey().has_value());
}

TEST(Keyboard, BiosTestLooksWithoutTakingAndTheWaitTakes) {
    machine::Machine m(testsupport::testConfig());
    m.keyboard().press(*machine::keyFromName("Y"));
    m.run([] {
        EXPECT_TRUE(pc::biosKeyWaiting());
        EXPECT_TRUE(pc::biosKeyWaiting());
        // The scan code is in the high byte and the character in the low one: 15 and 59 for a
        // capital Y.
        EXPECT_EQ(pc::biosReadKey(), 0x1559);
        EXPECT_FALSE(pc::biosKeyWaiting());
    });
}

TEST(Keyboard, ScheduledKeysArriveAtTheirRetrace) {
    machine::Machine m(testsupport::testConfig());
    const std::uint64_t at = machine::vga_timing::retraceStartNs(10);
    m.keyboard().schedulePress(at, machine::kEscapeKey);
    m.keyboard().scheduleRelease(machine::vga_timing::retraceStartNs(11), machine::kEscapeKey);
    m.run([&] {
        // One nanosecond before the due time nothing may have arrived, neither in the buffer nor
        // at the port; at the exact time both must show the key.
        m.advanceTo(at - 1);
        EXPECT_FALSE(pc::biosKeyWaiting());
        EXPECT_EQ(pc::in8(0x60), 0x00);
        m.advanceTo(at);
        EXPECT_TRUE(pc::biosKeyWaiting());
        EXPECT_EQ(pc::in8(0x60), 0x01);
        m.advanceTo(machine::vga_timing::retraceStartNs(11));
        EXPECT_EQ(pc::in8(0x60), 0x81);
        EXPECT_TRUE(pc::biosKeyWaiting());  // the keystroke stays buffered after the release
    });
}

// The f11 press goes in first, so the first read has to pass over it to return f1 as 3B00, scan
// code 3B with character 0. The second read finds the buffer empty and gets 011B, Escape's scan
// code and character, instead of waiting forever.
TEST(Keyboard, BiosWaitSkipsExtendedOnlyKeysAndReturnsEscapeAtEndOfInput) {
    machine::Machine m(testsupport::testConfig());
    m.keyboard().press(*machine::keyFromName("f11"));
    m.keyboard().press(*machine::keyFromName("f1"));
    m.run([] {
        EXPECT_EQ(pc::biosReadKey(), 0x3B00);
        EXPECT_EQ(pc::biosReadKey(), 0x011B);  // nothing left and standard input ended
    });
}

}  // namespace
