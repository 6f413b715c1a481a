// The show: title screen and intro, then the transition and the end scroller.
#pragma once

namespace show {

void runShow();
void resetShowState();

}  // namespace show
