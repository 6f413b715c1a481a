// Preparing the card for the player's 20-voice playback, and placing the channels in the stereo
// field: the player's own use of the card, through ultrasound::playerCard.
#pragma once

#include <cstdint>

namespace player {

// Stores the base in ultrasound::playerCard, builds the frequency table (before the card is
// touched, so it is ready even if the card does not answer), then resets the card for 20 active
// voices: every voice stopped, the playing ones at the fastest ramp rate and the silence level.
void setupPlayback(std::uint16_t basePort);
// The pan of each channel's voice from the PanTable row of the channel count (4, 6 or 8; other
// counts leave the pans as they are).
void setChannelPans(std::uint16_t channelCount);

}  // namespace player
