// Runs arbitrary bytes as the program's module file on a fresh emulated PC: the card found, the
// bytes served as glimsa.mod and played from (startup::startPlayback, as the show and glimsa-play
// do: card set-up, load, sample upload, player start), and then, depending on the plan, no time
// at all (the loader target), a bounded number of player ticks with the voice engine switched off
// (the player target), or a stretch of virtual time with the card rendering and resampling (the
// full run the regression test also makes). Shared by the fuzz targets and by the test that
// replays the inputs they have found.
//
// Whatever the plan, a run ends the way the program ends: the player stopped, the module freed.
// What should then hold is checked by the caller from the result: the timer handed back, every
// DOS block and file given back, every voice stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzzplay {

struct RunPlan {
    bool renderAudio = true;   // the card's voice engine and the resampler
    std::uint64_t playNs = 0;  // virtual time from startPlayer to stopPlayer
    bool fitToFile = false;    // fit the header to the file first (fitToFile)
};

struct PlayResult {
    std::uint16_t loadError = 0;    // the loader's errorCode
    bool started = false;           // the load succeeded and the player was started
    std::uint64_t playedNs = 0;     // virtual time from startPlayer to stopPlayer
    bool timerRestored = false;     // vector 8 back on the system's handler afterwards
    bool memoryReturned = false;    // DOS's largest free block as large as before the load
    bool filesClosed = false;       // no DOS file left open
    bool voicesStopped = false;     // every voice the set-up enabled stopped at the end
    std::uint64_t audioFrames = 0;  // frames of card output taken
};

// Two seconds with the card rendering: the full run.
inline constexpr std::uint64_t kDefaultPlayNs = 2'000'000'000;
// The player target's stretch: 192 ticks at the start tick rate (50 a second), 3.84 s, which is
// 32 rows at the default speed of 6 ticks a row and a whole pattern at speed 3. Each millisecond
// costs one timer interrupt and its handler, which is most of what a run costs.
inline constexpr std::uint64_t kPlayerTargetNs = 32ull * 6 * 20'000'000;

inline constexpr RunPlan kLoaderPlan{.renderAudio = false, .playNs = 0, .fitToFile = true};
inline constexpr RunPlan kPlayerPlan{
    .renderAudio = false, .playNs = kPlayerTargetNs, .fitToFile = true};
inline constexpr RunPlan kFullPlan{.renderAudio = true, .playNs = kDefaultPlayNs};

// What the file does not hold the loader reads as zeros, and it still zeroes pattern memory and
// uploads sample bytes one by one for it: a few header bytes can ask for 256 patterns of 2 KB and
// 31 samples of 64 KB, millions of memory and card writes for one input. The fast targets
// therefore fit the header to the file first: order-table entries above the number of patterns
// the file holds (plus one, which then runs past the end) are taken modulo that number, and
// each sample length field, in file order, is cut to the bytes the file still holds after it,
// plus at most kSampleSlackBytes in all for samples that run past the end. The result is the
// same kind of module (layout, cells and loops untouched), and an input costs about its size.
inline constexpr std::size_t kSampleSlackBytes = 1024;
std::vector<std::uint8_t> fitToFile(std::span<const std::uint8_t> bytes);

PlayResult runModuleBytes(std::span<const std::uint8_t> bytes, const RunPlan& plan);

// The full run.
inline PlayResult playModuleBytes(std::span<const std::uint8_t> bytes) {
    return runModuleBytes(bytes, kFullPlan);
}

// Ends the process with a message on standard error when a result breaks what every run must
// leave behind (the fuzz targets turn a broken invariant into a crash).
void checkInvariants(const PlayResult& result, const RunPlan& plan);

}  // namespace fuzzplay
