#include "player/player.hpp"

namespace player {

// Not built yet.
void setSongDefaults() {}
void startPlayer() {}
void stopPlayer() {}
void resetPlayerState() {}

}  // namespace player
