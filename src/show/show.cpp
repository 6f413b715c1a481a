/*
 * Plays the intro, then the end scroller, and resets both in that order.
 */
#include "show/show.hpp"

#include "show/end_scroller.hpp"
#include "show/intro.hpp"

namespace show {

void runShow() {
    runIntro();
    runEndScroller();
}

void resetShowState() {
    resetIntroState();
    resetScrollerState();
}

}  // namespace show
