// The playback clock: the player lives in the PC's timer interrupt. startPlayer sets timer
// channel 0 to about 1000 interrupts a second and hooks vector 8; every interrupt adds tickStep to
// a 32-bit phase accumulator, and each carry out of it is a player tick. The 4th and 5th
// interrupts after a tick run the two voice-output passes; every 55th interrupt goes on to the
// handler that was installed before (the system's time-of-day tick).
#pragma once

#include <cstdint>

#include "pc/pc.hpp"

namespace player {

struct PlaybackClock {
    std::uint32_t tickStep = 0;           // added to tickPhase on every interrupt
    std::uint32_t tickPhase = 0;          // the phase accumulator; kept across tempo changes
    std::uint16_t subTick = 0;            // interrupts since the last tick
    std::uint16_t chainCountdown = 0;     // interrupts left until the next one is passed on
    pc::FarAddress previousTimerHandler;  // vector 8 as startPlayer found it
};

// In the program data record (startup/program_data.hpp).
extern PlaybackClock& playbackClock;

// Timer channel 0: mode 3 (square wave), low then high byte, binary; 1193 input clocks of
// 1,193,182 Hz per interrupt, about 1000.15 a second.
inline constexpr std::uint8_t kTimerModeByte = 0x36;
inline constexpr std::uint16_t kPlayerTimerDivisor = 0x04A9;
inline constexpr std::uint16_t kInterruptsPerChain = 55;
inline constexpr std::uint16_t kStartTickRate = 50;
// The interrupt after a tick (subTick) that runs the voice-update pass: the one that puts the
// row's notes on the card.
inline constexpr std::uint16_t kVoiceUpdateSubTick = 5;

void startPlayer();
// tickStep = floor(hz × 2^32 / 1000), exactly; effective from the next interrupt.
void setTickRate(std::uint16_t hz);
void stopPlayer();
void handleTimerInterrupt();

}  // namespace player
