/*
 * Resets the player by delegating to the sequencer, then the clock.
 */
#include "player/player.hpp"

#include "player/clock.hpp"
#include "player/sequencer.hpp"

namespace player {

void resetPlayerState() {
    resetSequencerState();
    resetClockState();
}

}  // namespace player
