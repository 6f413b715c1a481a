#include "ultrasound/playback_setup.hpp"

namespace ultrasound {

UltrasoundIo playerCard;

// Not built yet.
void setupPlayback(std::uint16_t /*basePort*/) {}
void setChannelPans(std::uint16_t /*channelCount*/) {}
void resetPlaybackState() {
    playerCard = UltrasoundIo{};
}

}  // namespace ultrasound
