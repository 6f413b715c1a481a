#include "program/ultrasound/playback_setup.hpp"

#include "program/player/tables.hpp"

namespace ultrasound {

UltrasoundIo playerCard;

namespace {

constexpr std::uint8_t kAllVoices = 32;
constexpr std::uint8_t kPlaybackVoices = 20;
constexpr std::uint8_t kActiveVoices20 = 0xC0 | (kPlaybackVoices - 1);  // 0xD3
constexpr std::uint8_t kVoiceStopped = 3;    // registers 0x00 and 0x0D: stop, stopped
constexpr std::uint8_t kFastestRamp = 0x3F;  // increment 63 at the fastest update rate
constexpr std::uint8_t kRunWithOutput = 7;   // register 0x4C: run, DAC on, interrupts on

// Reading these clears whatever interrupt the card still holds.
void acknowledgeCardInterrupts(const UltrasoundIo& io) {
    io.readByteRegister(reg::kDmaControl);
    io.readByteRegister(reg::kSamplingControl);
    io.readByteRegister(reg::kIrqSource);
}

}  // namespace

void setupPlayback(std::uint16_t basePort) {
    playerCard.basePort = basePort;
    // Filled before the card is touched, so it is ready even if the card does not answer.
    player::buildFrequencyTable();
    const UltrasoundIo& io = playerCard;

    io.writeByteRegister(reg::kReset, 0);
    io.ioDelay();
    io.writeByteRegister(reg::kReset, 1);
    io.ioDelay();
    io.writeByteRegister(reg::kDmaControl, 0);
    io.writeByteRegister(reg::kTimerControl, 0);
    io.writeByteRegister(reg::kSamplingControl, 0);
    io.writeByteRegister(reg::kActiveVoices, kActiveVoices20);

    io.readIrqStatus();
    acknowledgeCardInterrupts(io);
    for (int voice = kAllVoices - 1; voice >= 0; --voice) {
        io.selectVoice(static_cast<std::uint8_t>(voice));
        io.writeByteRegister(reg::kVoiceControl, kVoiceStopped);
        io.writeByteRegister(reg::kRampControl, kVoiceStopped);
    }
    acknowledgeCardInterrupts(io);
    io.writeByteRegister(reg::kReset, kRunWithOutput);

    for (std::uint8_t voice = 0; voice < kPlaybackVoices; ++voice) {
        io.selectVoice(voice);
        io.writeByteRegister(reg::kRampRate, kFastestRamp);
        io.writeWordRegister(reg::kCurrentVolume, player::VolumeTable[0]);
    }
}

void setChannelPans(std::uint16_t channelCount) {
    if (channelCount != 4 && channelCount != 6 && channelCount != 8) {
        return;  // only 4, 6 and 8 channels have a row
    }
    const std::uint16_t row = static_cast<std::uint16_t>(channelCount / 2 - 2);
    for (std::uint16_t voice = 0; voice < channelCount; ++voice) {
        playerCard.selectVoice(static_cast<std::uint8_t>(voice));
        playerCard.writeByteRegister(reg::kPan, player::PanTable[row][voice]);
    }
}

void resetPlaybackState() {
    playerCard = UltrasoundIo{};
}

}  // namespace ultrasound
