// The module player's entry points for the run sequence: the song defaults, starting and stopping
// the timer-driven playback, and putting every player record back to its power-on state.
#pragma once

#include "program/player/clock.hpp"
#include "program/player/sequencer.hpp"

namespace player {

void resetPlayerState();

}  // namespace player
