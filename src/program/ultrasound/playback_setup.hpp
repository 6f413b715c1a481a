// Preparing the card for 20-voice playback, and placing the channels in the stereo field.
#pragma once

#include <cstdint>

#include "program/ultrasound/ultrasound_io.hpp"

namespace ultrasound {

// The player's own copy of the card base port: every card access of the loader and the player
// goes through it. gf1::kFirstBase until setupPlayback stores the real base.
extern UltrasoundIo playerCard;

void setupPlayback(std::uint16_t basePort);
void setChannelPans(std::uint16_t channelCount);
void resetPlaybackState();

}  // namespace ultrasound
