/*
 * Takes over the PC's timer interrupt while a module plays and derives the player's ticks from it.
 * startPlayer resets the clock and installs handleTimerInterrupt, which then drives playback: it
 * runs a tick or a voice-output pass when one is due and counts down to the next chained
 * interrupt. setTickRate changes only the step, so the tempo can change in mid-song. stopPlayer
 * relies on the handler address that startPlayer saved.
 */
#include "program/player/clock.hpp"

#include "pc/gf1_ports.hpp"
#include "pc/pc_ports.hpp"
#include "program/player/sequencer.hpp"
#include "program/player/voice_output.hpp"
#include "program/ultrasound/ultrasound_io.hpp"

namespace player {

namespace {

constexpr std::uint8_t kTimerVector = 8;
constexpr std::uint16_t kFirstTickSubTick = 20;  // no voice pass runs before the first tick
// One interrupt before kVoiceUpdateSubTick, so the ramps get about 1 ms before the row's notes
// reach the card.
constexpr std::uint16_t kRampDownSubTick = 4;
constexpr std::uint8_t kMixOutputOn = gf1::mix::kLineInOff;
constexpr std::uint8_t kMixOutputOff = gf1::mix::kLineInOff | gf1::mix::kLineOutOff;
constexpr std::uint8_t kEnabledVoices = 20;
constexpr std::uint8_t kStopVoice = gf1::voice_bit::kStopNow;
constexpr std::uint8_t kStopRamp = gf1::voice_bit::kStopNow;

void programTimer(std::uint16_t divisor) {
    pc::out8(pcport::kPitControl, kTimerModeByte);
    pc::out8(pcport::kPitCounter0, static_cast<std::uint8_t>(divisor & 0xFF));
    pc::out8(pcport::kPitCounter0, static_cast<std::uint8_t>(divisor >> 8));
}

}  // namespace

void setTickRate(std::uint16_t hz) {
    // Two long divisions by 1000: the high word, then the remainder's low word.
    const std::uint32_t scaled = static_cast<std::uint32_t>(hz) << 16;
    // For 50 Hz, 3,276,800 / 1000 gives high 3276 and rest 800; low is then 52,428 and the step
    // 214,748,364, a carry about every 20 interrupts. hz must stay below 1000, or high outgrows
    // its 16 bits.
    const std::uint32_t high = scaled / 1000u;
    const std::uint32_t rest = scaled % 1000u;
    const std::uint32_t low = (rest << 16) / 1000u;
    playbackClock.tickStep = high << 16 | low;
}

void startPlayer() {
    pc::disableInterrupts();
    playbackClock.chainCountdown = kInterruptsPerChain;
    const std::uint16_t channelCount = activeChannelCount();
    for (std::uint16_t k = 0; k < channelCount; ++k) {
        channels[k].frequency = 0;
        channels[k].channelVolume = 0;
    }
    // Read before the vector is overwritten; a second start without a stop between would save the
    // player's own handler here.
    playbackClock.previousTimerHandler = pc::readInterruptVector(kTimerVector);
    pc::writeInterruptVector(kTimerVector, pc::addressOf(handleTimerInterrupt));
    programTimer(kPlayerTimerDivisor);
    setTickRate(kStartTickRate);
    playbackClock.tickPhase = 0;
    playbackClock.subTick = kFirstTickSubTick;
    ultrasound::playerCard.writeMixControl(kMixOutputOn);
    pc::enableInterrupts();
}

void stopPlayer() {
    pc::disableInterrupts();
    ultrasound::playerCard.writeMixControl(kMixOutputOff);
    programTimer(0);  // a divisor of 65,536: the system's 18.2 interrupts a second
    pc::writeInterruptVector(kTimerVector, playbackClock.previousTimerHandler);
    pc::enableInterrupts();
    // Every voice the card set-up enabled, not only the module's channels.
    for (std::uint8_t voice = kEnabledVoices; voice-- > 0;) {
        ultrasound::playerCard.selectVoice(voice);
        ultrasound::playerCard.writeByteRegister(ultrasound::reg::kVoiceControl, kStopVoice);
        ultrasound::playerCard.writeByteRegister(ultrasound::reg::kRampControl, kStopRamp);
    }
}

void handleTimerInterrupt() {
    PlaybackClock& clock = playbackClock;
    // The interrupt that is passed on is acknowledged by the handler it goes to.
    if (clock.chainCountdown > 1) {
        pc::out8(pcport::kPicCommand, pcport::kEndOfInterrupt);
    }
    pc::enableInterrupts();
    ++clock.subTick;
    const std::uint32_t before = clock.tickPhase;
    clock.tickPhase += clock.tickStep;
    // A sum smaller than the old phase means the addition carried; the remainder stays in
    // tickPhase, which keeps the average tick spacing right.
    if (clock.tickPhase < before) {
        // Cleared before playTick because interrupts are on: further ones may arrive and count
        // while the tick still runs.
        clock.subTick = 0;
        playTick();
    } else if (clock.subTick == kRampDownSubTick) {
        rampDownPass();
    } else if (clock.subTick == kVoiceUpdateSubTick) {
        voiceUpdatePass();
    }
    --clock.chainCountdown;
    // 55 interrupts of 1193 clocks make 65,615, close to the 65,536 of one system tick, so the
    // time of day keeps pace.
    if (clock.chainCountdown == 0) {
        clock.chainCountdown = kInterruptsPerChain;
        pc::passInterruptOn(clock.previousTimerHandler);
    }
}

}  // namespace player
