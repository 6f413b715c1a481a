// The program's entry point: the run sequence from the title line to the exit, and the steps from
// a found card to a playing module that the show, glimsa-play and the fuzz target share.
#pragma once

#include <cstdint>

namespace startup {

// The card report line, with its two fill-in places (in the program data record).
struct ReportLine {
    char text[60] = "Gravis Ultrasound with ????kb DRAM Detected at ???h\r\n$";
};

// The program. Ends through the DOS terminate service, never by returning.
void glimsaMain();

// Whether startPlayback prints the card report line (the show does, after sizing the memory).
enum class CardReport : std::uint8_t { silent, printed };

// With a card found by ultrasound::probeCard: the card reset and its memory sized (ending the
// program on the FATAL path), the report line if asked for, the DOS memory above the program's
// image given back, the card set up for playback, the song defaults, the module loaded with the
// channels placed in the stereo field and, when it loaded, the player started. Returns the
// loader's code: 0 playing, 1 the file did not open, 3 not enough memory (nothing started).
std::uint16_t startPlayback(const char* moduleName, CardReport report = CardReport::silent);

}  // namespace startup
