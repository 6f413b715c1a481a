// The transition and the end scroller: a hold on the last intro screen, a black-to-blue ramp,
// then the credits text scrolling up one pixel line per frame through an unchained 320 x 400
// mode, until the end of the text or Escape; the display is left in text mode 3.
//
// Screen memory: every scroll line goes in twice, 400 lines (32,000 bytes per plane) apart, just
// above the current view and at the view's bottom line, so each frame shows the 400 most recent
// lines from the moving start address without any copy.
#pragma once

#include <cstdint>

namespace show {

// 18 rows of 320 pixels: row r receives pixel line r of the current text row. Only bytes 7-312
// of a row are ever written, so bytes 0-6 and 313-319 stay 0, a 7-pixel margin on both sides.
struct LineBuffer {
    std::uint8_t rows[18][320] = {};
};

struct ScrollerState {
    // Display start address in bytes per plane: 0, 80, ..., 31,920, then 0 again.
    std::uint16_t startAddress = 0;
    // Pixel line within the current text row, 0..17.
    std::uint8_t lineInRow = 0;
    // ScrollText position of the current text row's first character (a multiple of 17).
    std::uint16_t textPos = 0;
    LineBuffer lineBuffer;
};

// In the program data record (startup/program_data.hpp).
extern ScrollerState& scrollerState;

void runEndScroller();
// Whether Escape is down now: the keyboard controller's data port holds its make code (01h).
bool escapeDown();
// The ScrollFont cell of a scroll text character: a-z 0..25, full stop 26, colon 27,
// exclamation mark 28, space 29. Any other character gets the blank cell 29.
std::uint8_t scrollFontCell(std::uint8_t character);

}  // namespace show
