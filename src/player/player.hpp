// The module player's entry points: song defaults, and starting and stopping the timer-driven
// playback.
#pragma once

namespace player {

void setSongDefaults();
void startPlayer();
void stopPlayer();
void resetPlayerState();

}  // namespace player
