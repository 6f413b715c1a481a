#include "program/player/player.hpp"

#include "program/player/clock.hpp"
#include "program/player/sequencer.hpp"
#include "program/player/tables.hpp"

namespace player {

void resetPlayerState() {
    resetSequencerState();
    resetClockState();
    // The frequency table is all zero until the card set-up builds it.
    for (std::uint16_t& value : FrequencyTable) {
        value = 0;
    }
}

}  // namespace player
