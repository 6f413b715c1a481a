// Plays arbitrary bytes as the program's module file: the card found and set up, the bytes served
// as glimsa.mod and loaded and the player started (startup::startPlayback, as the show and
// glimsa-play do), a stretch of virtual time played with the card rendering its output, then the
// player stopped and the module freed. Shared by the fuzz target
// and by the test that replays the inputs it has found.
#pragma once

#include <cstdint>
#include <span>

namespace fuzzplay {

struct PlayResult {
    std::uint16_t loadError = 0;    // the loader's errorCode
    std::uint64_t playedNs = 0;     // virtual time from startPlayer to stopPlayer
    bool timerRestored = false;     // vector 8 back on the system's handler afterwards
    std::uint64_t audioFrames = 0;  // frames of card output taken
};

inline constexpr std::uint64_t kDefaultPlayNs = 2'000'000'000;

PlayResult playModuleBytes(std::span<const std::uint8_t> bytes,
                           std::uint64_t playNs = kDefaultPlayNs);

}  // namespace fuzzplay
