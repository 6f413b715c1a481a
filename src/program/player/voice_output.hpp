// The voice output: the channel records become register writes to the GF1's voices, channel k on
// voice k, in two passes per tick. The ramp-down pass (4th interrupt after the tick) fades out
// every voice that is about to be restarted or moved; the voice-update pass (5th) restarts,
// repositions and switches samples, ramps every voice to its new volume, writes every pitch and
// finally sets the restarted voices running together.
#pragma once

#include <cstdint>

namespace player {

// The GF1 volume word for a player volume 0..63, scaled by the module's volumeScale / 64 with
// rounding half up.
std::uint16_t volumeLevel(std::uint16_t volume);

void rampDownPass();
void voiceUpdatePass();

}  // namespace player
