// The show: the title screen and intro, then the transition and the end scroller. It paces
// itself by the display's vertical retrace and never touches the sound card.
#pragma once

namespace show {

// Runs the intro and then the end scroller; returns with the display in text mode 3.
void runShow();

}  // namespace show
