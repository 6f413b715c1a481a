/*
 * Plays the intro to its end, then the end scroller.
 */
#include "program/show/show.hpp"

#include "program/show/end_scroller.hpp"
#include "program/show/intro.hpp"

namespace show {

void runShow() {
    runIntro();
    runEndScroller();
}

}  // namespace show
