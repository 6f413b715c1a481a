// Running the whole program without a card in a test and keeping the frames the test asks for,
// and the pictures the show should produce, built from the show data and the frame timeline.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "machine/machine.hpp"

namespace showtest {

// Frame numbers of the show without keys, from the timings of the intro and the scroller: the
// show's first retrace wait returns at retrace 1, so the n-th wait returns at retrace n and the
// frame after it is frame n.
inline constexpr std::uint64_t kPictureOn = 530;  // the dark pause
inline constexpr std::uint64_t kIntroEnd = 1986;  // 530 + the script's 1,456
inline constexpr std::uint64_t kHoldEnd = kIntroEnd + 150;
inline constexpr std::uint64_t kFirstRampFrame = kHoldEnd + 1;
inline constexpr std::uint64_t kRampFrames = 203;
inline constexpr std::uint64_t kFirstPassFrame = kFirstRampFrame + kRampFrames;
inline constexpr std::uint64_t kPasses = 2017;
inline constexpr std::uint64_t kShowFrames = kFirstPassFrame + kPasses - 1;  // 4,356

struct ShowRun {
    int status = -1;
    std::uint64_t retraces = 0;
    std::map<std::uint64_t, machine::Frame> frames;  // frame number -> picture
    // DAC contents at the start of retrace N (the colours frame N - 1 ended with).
    std::map<std::uint64_t, std::array<std::uint8_t, 768>> dacAtRetrace;
    machine::Frame last;  // the frame after the last retrace, composed when the program has ended
    std::optional<std::uint16_t> keyLeft;  // the BIOS buffer's first key at the end
};

// Runs the program and keeps the wanted frames and DAC snapshots. Without a card the prompt is
// answered with a "y" at power-on; with one (at 220h) the player plays the built-in module.
// `prepare` may schedule keys.
ShowRun runShow(const std::set<std::uint64_t>& frames, const std::set<std::uint64_t>& dacRetraces,
                const std::function<void(machine::Machine&)>& prepare = {}, bool card = false);

// Schedules a key down at retrace `down` and up at retrace `up`.
void holdKey(machine::Machine& m, std::uint64_t down, std::uint64_t up, const char* name);

// 6-bit DAC component as 8 bits, by bit replication (0 -> 00h, 63 -> FFh).
std::uint32_t wide(unsigned v);
std::uint32_t rgb6(unsigned r, unsigned g, unsigned b);

// --- The intro screen ---------------------------------------------------------------------------

// One word of the intro script: the screen row of the top of its letters, its first letter's
// column, and where its letters are in IntroScript.
struct Word {
    unsigned row;
    unsigned column;
    unsigned firstByte;
    unsigned letters;
};
// The 16 words of the built-in script, in order (lines at rows 73, 103, 73 and 103).
const std::vector<Word>& introWords();

// The intro screen: the title picture with the palette `dim` levels below TitlePalette (or
// colours 5-255 black when `dark`), with the given words drawn over it.
machine::Frame introPicture(bool dark, unsigned dim, const std::vector<unsigned>& words);

// --- The scroller
// ---------------------------------------------------------------------------------

// The 400-line picture after scroll pass `pass` (1-based): the lines of the most recent 400
// passes, the newest at the bottom, background above the first.
machine::Frame scrollerPicture(std::uint64_t pass);

// Pixel line `line` of the ScrollText row at `textPos` in scroller colours.
std::uint8_t scrollPixel(unsigned textPos, unsigned line, unsigned x);

// Where the first difference between two frames is, or "" when they are equal.
std::string firstDifference(const machine::Frame& got, const machine::Frame& want);

}  // namespace showtest
