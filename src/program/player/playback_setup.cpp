/*
 * Brings the card to a known, silent state from which the player can start voices, and places the
 * module's channels in the stereo field. setupPlayback has to run first, because it stores the
 * port through which both functions reach the card. It resets the chip, halts the voices, and only
 * then turns the output on and gives the playback voices their starting ramp rate and volume.
 */
#include "program/player/playback_setup.hpp"

#include "pc/gf1_ports.hpp"
#include "program/player/tables.hpp"
#include "program/ultrasound/ultrasound_io.hpp"

namespace player {

namespace {

using ultrasound::playerCard;
using ultrasound::UltrasoundIo;
namespace reg = ultrasound::reg;

// Keep equal to kEnabledVoices in clock.cpp, by which stopPlayer halts these same voices.
constexpr std::uint8_t kPlaybackVoices = 20;
constexpr std::uint8_t kFastestRamp = gf1::kRampIncrementMask;  // increment 63, rate class 0

}  // namespace

void setupPlayback(std::uint16_t basePort) {
    playerCard.basePort = basePort;
    // Filled before the card is touched, so it is ready even if the card does not answer.
    buildFrequencyTable();
    const UltrasoundIo& io = playerCard;

    io.writeByteRegister(reg::kReset, 0);
    io.ioDelay();
    io.writeByteRegister(reg::kReset, gf1::reset_bit::kRun);
    io.ioDelay();
    io.writeByteRegister(reg::kDmaControl, 0);
    io.writeByteRegister(reg::kTimerControl, 0);
    io.writeByteRegister(reg::kSamplingControl, 0);
    io.writeByteRegister(reg::kActiveVoices, gf1::activeVoicesValue(kPlaybackVoices));

    io.readIrqStatus();
    io.acknowledgeInterrupts();
    // Covers all the chip's voices, not just the 20 in use, while the output is still off; the
    // signed counter lets the loop end after voice 0.
    for (int voice = static_cast<int>(gf1::kVoiceCount) - 1; voice >= 0; --voice) {
        io.selectVoice(static_cast<std::uint8_t>(voice));
        io.writeByteRegister(reg::kVoiceControl, gf1::voice_bit::kStopNow);
        io.writeByteRegister(reg::kRampControl, gf1::voice_bit::kStopNow);
    }
    io.acknowledgeInterrupts();
    io.writeByteRegister(reg::kReset, gf1::reset_bit::kRunWithOutput);

    for (std::uint8_t voice = 0; voice < kPlaybackVoices; ++voice) {
        io.selectVoice(voice);
        io.writeByteRegister(reg::kRampRate, kFastestRamp);
        io.writeWordRegister(reg::kCurrentVolume, VolumeTable[0]);
    }
}

void setChannelPans(std::uint16_t channelCount) {
    if (channelCount != 4 && channelCount != 6 && channelCount != 8) {
        return;  // only 4, 6 and 8 channels have a row
    }
    // 4, 6 and 8 channels give rows 0, 1 and 2; without the check above, 2 channels would wrap to
    // row 65,535.
    const std::uint16_t row = static_cast<std::uint16_t>(channelCount / 2 - 2);
    for (std::uint16_t voice = 0; voice < channelCount; ++voice) {
        playerCard.selectVoice(static_cast<std::uint8_t>(voice));
        playerCard.writeByteRegister(reg::kPan, PanTable[row][voice]);
    }
}

}  // namespace player
