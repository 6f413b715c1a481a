// The title screen and its intro script: mode 13h, a dark pause, the title picture, then the
// byte-coded typewriter sequence (letters, Wait, Fade, ClearRedraw, Locate, End) that ends with
// End or as soon as a key is waiting after a command.
#pragma once

#include <cstdint>

namespace show {

// Script commands.
namespace script_op {
inline constexpr std::uint8_t kWait = 0x20;  // n: n retraces, 0 = 65,536
inline constexpr std::uint8_t kFade = 0xFA;
inline constexpr std::uint8_t kClearRedraw = 0xFD;
inline constexpr std::uint8_t kLocate = 0xFE;  // hi, lo: cursor = hi * 256 + lo
inline constexpr std::uint8_t kEnd = 0xFF;
}  // namespace script_op

// The script's storage: every position an 8-bit index can form; the bytes after the script's
// End are End as well.
inline constexpr unsigned kScriptStorageBytes = 256;

struct IntroState {
    // Screen offset of the top-left pixel of the next letter.
    std::uint16_t cursor = 0;
    // Index of the next script byte (8 bits: a script holds at most 256 bytes).
    std::uint8_t scriptPos = 0;
    // The working copy of the title palette that Fade dims in place (6-bit components).
    std::uint8_t palette[768] = {};
};

// In the program data record (startup/program_data.hpp).
extern IntroState& introState;

// The whole title sequence; returns when the script has ended.
void runIntro();
// The script interpreter from the current scriptPos until End or a waiting key. Every position
// it reads (an 8-bit index, operands included) lies inside the 256 bytes, which are far data (read
// through pc::FarBytes).
void runScript(const std::uint8_t (&script)[kScriptStorageBytes]);
// Whether a keystroke is in the BIOS keyboard buffer (it stays there).
bool keyWaiting();

}  // namespace show
