/*
 * Turns the channel records into GF1 register writes, one voice per channel. rampDownPass has to
 * come first in a tick: it fades the voices about to be moved and sets their tickStartVolume to 0,
 * from which voiceUpdatePass then ramps up. voiceUpdatePass moves the voices, sets volume and
 * pitch, and finally clears the triggers and sample offsets that both passes read. The register
 * helpers act on the voice chosen by the last selectVoice, so each loop selects before it writes.
 */
#include "program/player/voice_output.hpp"

#include "pc/gf1_ports.hpp"
#include "program/module/loaded_module.hpp"
#include "program/player/sequencer.hpp"
#include "program/player/tables.hpp"
#include "program/ultrasound/ultrasound_io.hpp"

namespace player {

namespace {

namespace reg = ultrasound::reg;

constexpr std::uint8_t kStop = gf1::voice_bit::kStopNow;  // the voice, or its ramp
constexpr std::uint8_t kRampUpward = 0;
constexpr std::uint8_t kRampDownward = gf1::voice_bit::kDecreasing;

const ultrasound::UltrasoundIo& card() {
    return ultrasound::playerCard;
}

std::uint32_t voiceAddress(const ChannelState& channel, std::uint16_t offset) {
    // The sum is made in 32 bits so that a carry reaches the high word: high 3, low 0xFFF0 and
    // offset 0x20 give 0x40010.
    const std::uint32_t start =
        static_cast<std::uint32_t>(channel.sampleStart.high) << 16 | channel.sampleStart.low;
    return (start + offset) & gf1::kAddressMask;
}

// A 20-bit address to a register pair, the fraction zero.
void writeAddress(std::uint8_t highRegister, std::uint8_t lowRegister, std::uint32_t address) {
    card().writeWordRegister(highRegister, gf1::addressHighWord(address));
    card().writeWordRegister(lowRegister, gf1::addressLowWord(address));
}

void writePosition(const ChannelState& channel, std::uint16_t offset) {
    writeAddress(reg::kPositionHigh, reg::kPositionLow, voiceAddress(channel, offset));
    card().ioDelay();
}

void writeEndAndLoop(const ChannelState& channel) {
    writeAddress(reg::kEndHigh, reg::kEndLow, voiceAddress(channel, channel.voiceEnd));
    writeAddress(reg::kLoopStartHigh, reg::kLoopStartLow,
                 voiceAddress(channel, channel.voiceLoopStart));
}

// A volume ramp between two volume words, in whichever direction leads from `from` to `to`. The
// bounds take the words' high bytes.
void setRamp(std::uint16_t from, std::uint16_t to) {
    std::uint8_t direction = kRampUpward;
    std::uint16_t start = from;
    std::uint16_t end = to;
    // The start register gets the lower bound in both directions; only the control byte tells them
    // apart. From 0xC000 to 0x4000 writes start 0x4000, end 0xC000 and the downward direction.
    if (!(from < to)) {
        direction = kRampDownward;
        start = to;
        end = from;
    }
    card().writeWordRegister(reg::kRampStart, start);
    card().writeWordRegister(reg::kRampEnd, end);
    // Written last, because this sets the ramp going and the bounds must already be in place.
    card().writeByteRegister(reg::kRampControl, direction);
}

// These cases must match the branches of voiceUpdatePass that write a position; a voice moved
// without the fade would jump at full level and click.
bool isRepositioned(const ChannelState& channel) {
    switch (channel.trigger) {
        case kTriggerStart:
            return true;
        case kTriggerSwitch:
            return channel.instrument != channel.previousInstrument;
        default:
            return channel.sampleOffset != 0;
    }
}

// Byte position of the playing voice within the previous instrument's sample, limited to the new
// sample's last byte.
std::uint16_t switchPosition(const ChannelState& channel) {
    // Must be read before voiceUpdatePass writes the new position, which would overwrite it.
    const std::uint16_t high = card().readWordRegister(reg::kReadPositionHigh);
    const std::uint16_t low = card().readWordRegister(reg::kReadPositionLow);
    auto position = static_cast<std::uint16_t>(gf1::addressOf(high, low));
    if (channel.previousInstrument == 0) {
        // The channel's first instrument has no previous sample to measure against.
        position = 0;
    } else {
        const mod::SampleSlot& previous = mod::loadedModule.samples[channel.previousInstrument - 1];
        // Only the low 16 bits are subtracted, and the wrap-around still gives the right distance:
        // position 0x30010 in a sample at 0x2FFF0 is 0x0010 - 0xFFF0 = 0x0020, byte 32.
        position =
            static_cast<std::uint16_t>(position - static_cast<std::uint16_t>(previous.cardAddress));
    }
    if (channel.voiceEnd == 0) {
        return 0;  // an empty sample has no byte below its end
    }
    // With voiceEnd 3000, position 4200 becomes 2999 and position 1200 stays.
    return position >= channel.voiceEnd ? channel.voiceEnd - 1 : position;
}

}  // namespace

std::uint16_t volumeLevel(std::uint16_t volume) {
    // Adding 32 before the division rounds to the nearest step: volume 41 at scale 48 is 1968,
    // plus 32 is 2000, and 2000 / 64 gives index 31. Larger results are held at the last entry.
    const std::uint32_t index =
        (static_cast<std::uint32_t>(volume) * mod::loadedModule.volumeScale + 32u) / 64u;
    return VolumeTable[index < kVolumeTableLength ? index : kVolumeTableLength - 1];
}

void rampDownPass() {
    const std::uint16_t channelCount = activeChannelCount();
    for (std::uint16_t k = 0; k < channelCount; ++k) {
        ChannelState& channel = channels[k];
        card().selectVoice(static_cast<std::uint8_t>(k));
        if (!isRepositioned(channel)) {
            continue;
        }
        const std::uint16_t from = volumeLevel(channel.tickStartVolume);
        // The voice will be silent when voiceUpdatePass runs, so its ramp has to start from 0 and
        // not from the old volume.
        channel.tickStartVolume = 0;
        card().writeByteRegister(reg::kRampControl, kStop);
        setRamp(from, VolumeTable[0]);
    }
}

void voiceUpdatePass() {
    const std::uint16_t channelCount = activeChannelCount();
    for (std::uint16_t k = 0; k < channelCount; ++k) {
        ChannelState& channel = channels[k];
        card().selectVoice(static_cast<std::uint8_t>(k));
        if (channel.trigger == kTriggerStart) {
            // The voice stands still while its registers change and stays stopped until the second
            // loop.
            card().writeByteRegister(reg::kVoiceControl, kStop);
            card().ioDelay();
            writePosition(channel, channel.sampleOffset);
            // With the same instrument as before the end and loop registers keep their values.
            if (channel.instrument != channel.previousInstrument) {
                writeEndAndLoop(channel);
                card().writeByteRegister(reg::kVoiceControl, kStop);
            }
        } else if (channel.trigger == kTriggerSwitch) {
            if (channel.instrument != channel.previousInstrument) {
                // An instrument change without a note start keeps the voice running, at the same
                // distance into the new sample as it had reached in the old one.
                const std::uint16_t position = switchPosition(channel);
                if (channel.sampleOffset == 0) {
                    channel.sampleOffset = position;  // an offset on the same row wins
                }
                writePosition(channel, channel.sampleOffset);
                writeEndAndLoop(channel);
                card().writeByteRegister(reg::kVoiceControl,
                                         static_cast<std::uint8_t>(channel.voiceMode));
                card().ioDelay();
            }
        } else if (channel.sampleOffset != 0) {
            writePosition(channel, channel.sampleOffset);
        }

        // A channel whose mask bit is clear is ramped to silence, but its position and pitch are
        // still updated.
        const std::uint16_t out = (playerState.channelMask >> k) & 1u ? channel.channelVolume : 0;
        const std::uint16_t oldLevel = volumeLevel(channel.tickStartVolume);
        const std::uint16_t newLevel = volumeLevel(out);
        card().writeByteRegister(reg::kRampControl, kStop);
        // The ramp bounds hold only the high bytes, so levels such as 0xC410 and 0xC480 leave no
        // distance to ramp over and the volume is written directly.
        if ((oldLevel >> 8) == (newLevel >> 8)) {
            card().writeWordRegister(reg::kCurrentVolume, newLevel);
        } else {
            setRamp(oldLevel, newLevel);
        }
        card().writeWordRegister(reg::kFrequencyControl, channel.frequency);
    }
    // A separate loop, so that restarted voices begin close together and only once every voice has
    // its volume and pitch.
    for (std::uint16_t k = 0; k < channelCount; ++k) {
        ChannelState& channel = channels[k];
        card().selectVoice(static_cast<std::uint8_t>(k));
        if (channel.trigger == kTriggerStart) {
            card().writeByteRegister(reg::kVoiceControl,
                                     static_cast<std::uint8_t>(channel.voiceMode));
            card().ioDelay();
        }
        // Cleared here and not in the first loop, because the test above still needs the trigger.
        // Left set, it would restart the voice on the next tick.
        channel.trigger = kTriggerNone;
        channel.sampleOffset = 0;
    }
}

}  // namespace player
