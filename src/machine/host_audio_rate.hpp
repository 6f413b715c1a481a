// The rate of the sound the machine hands to its host: every take, capture and device runs at it.
#pragma once

namespace machine {

// 44,100 Hz stereo frames: the card's output is resampled to it (or runs at it in fixed mode).
inline constexpr unsigned kHostAudioRateHz = 44'100;

}  // namespace machine
