// The show: the title screen and intro, then the transition and the end scroller. It paces
// itself by the display's vertical retrace and never touches the sound card.
#pragma once

namespace show {

// Runs the intro and then the end scroller; returns with the display in text mode 3.
void runShow();
// Puts the show's records (intro cursor, script position and working palette; scroller start
// address, text position and line buffer) back to their start values.
void resetShowState();

}  // namespace show
