#include "program/player/effects.hpp"

#include "program/player/clock.hpp"
#include "program/player/tables.hpp"

namespace player {

namespace {

constexpr std::uint16_t kMaxVolume = 63;
constexpr std::uint16_t kLastNote = kFinetuneRowLength - 1;
constexpr std::uint16_t kLastRow = kRowsPerPattern - 1;

std::uint16_t clampVolume(std::int16_t volume) {
    if (volume < 0) {
        return 0;
    }
    return volume > static_cast<std::int16_t>(kMaxVolume) ? kMaxVolume
                                                          : static_cast<std::uint16_t>(volume);
}

// Period down (pitch up), stopping at the smallest period of the channel's finetune row; a result
// below it, negative ones included, becomes the smallest period.
void slidePeriodDown(ChannelState& channel, std::uint16_t amount) {
    const std::int32_t lowered = static_cast<std::int32_t>(channel.period) - amount;
    const std::uint16_t smallest = smallestPeriod(channel);
    channel.period = lowered < smallest ? smallest : static_cast<std::uint16_t>(lowered);
    channel.frequency = freq(channel.period);
}

// Period up (pitch down), stopping at the largest period of the row.
void slidePeriodUp(ChannelState& channel, std::uint16_t amount) {
    const std::uint32_t raised = static_cast<std::uint32_t>(channel.period) + amount;
    const std::uint16_t largest = largestPeriod(channel);
    channel.period = raised > largest ? largest : static_cast<std::uint16_t>(raised);
    channel.frequency = freq(channel.period);
}

void tonePortamento(ChannelState& channel, std::uint16_t speed) {
    const std::uint16_t target = channel.notePeriod;
    if (channel.period < target) {
        const std::uint32_t raised = static_cast<std::uint32_t>(channel.period) + speed;
        channel.period = raised > target ? target : static_cast<std::uint16_t>(raised);
    } else if (channel.period > target) {
        const std::int32_t lowered = static_cast<std::int32_t>(channel.period) - speed;
        channel.period = lowered < target ? target : static_cast<std::uint16_t>(lowered);
    }
    channel.frequency = freq(channel.period);
}

void vibrato(ChannelState& channel, std::uint8_t q) {
    channel.vibratoPosition = static_cast<std::uint8_t>(channel.vibratoPosition + (q >> 4) * 4);
    const std::uint16_t sine = VibratoSineTable[(channel.vibratoPosition >> 2) & 0x1F];
    std::uint16_t displacement = static_cast<std::uint16_t>((sine * (q & 0x0F)) >> 7);
    if ((channel.vibratoPosition & 0x80) == 0) {
        displacement = static_cast<std::uint16_t>(0u - displacement);  // first half: pitch up
    }
    // Formed modulo 65536 and limited by unsigned comparison: below 0 counts as above the top.
    std::uint16_t sent = static_cast<std::uint16_t>(channel.period + displacement);
    const std::uint16_t smallest = smallestPeriod(channel);
    const std::uint16_t largest = largestPeriod(channel);
    if (sent < smallest) {
        sent = smallest;
    } else if (sent > largest) {
        sent = largest;
    }
    channel.frequency = freq(sent);
}

// The volume slide of commands 5 and 6: both nibbles count.
void combinedVolumeSlide(ChannelState& channel) {
    const std::uint8_t p = channel.effectParameter;
    channel.channelVolume =
        clampVolume(static_cast<std::int16_t>(channel.channelVolume + (p >> 4) - (p & 0x0F)));
}

// --- Row handlers
// ----------------------------------------------------------------------------------

void rowNothing(ChannelState& /*channel*/, std::uint8_t /*parameter*/) {}

void rowArpeggio(ChannelState& channel, std::uint8_t p) {
    const std::uint16_t note = noteOffsetOf(channel.period) / 2;
    const std::uint16_t up1 = note + (p >> 4);
    const std::uint16_t up2 = note + (p & 0x0F);
    channel.arpeggioPeriods[0] = finetunedPeriod(channel, note);
    channel.arpeggioPeriods[1] = finetunedPeriod(channel, up1 > kLastNote ? kLastNote : up1);
    channel.arpeggioPeriods[2] = finetunedPeriod(channel, up2 > kLastNote ? kLastNote : up2);
}

void rowTonePortamento(ChannelState& channel, std::uint8_t p) {
    if (p == 0) {
        p = channel.portamentoSpeed;
    }
    channel.portamentoSpeed = p;
    channel.effectParameter = p;
}

void rowVibrato(ChannelState& channel, std::uint8_t p) {
    std::uint8_t depth = p & 0x0F;
    std::uint8_t speed = p & 0xF0;
    if (depth == 0) {
        depth = channel.vibratoDepth;
    }
    if (speed == 0) {
        speed = channel.vibratoSpeed;
    }
    channel.vibratoDepth = depth;
    channel.vibratoSpeed = speed;
    channel.effectParameter = static_cast<std::uint8_t>(depth | speed);
}

void rowSampleOffset(ChannelState& channel, std::uint8_t p) {
    const std::uint16_t offset = static_cast<std::uint16_t>(p << 8);
    // An empty sample (voiceEnd 0) has no position below its end: it starts at 0.
    if (channel.voiceEnd == 0) {
        channel.sampleOffset = 0;
        return;
    }
    channel.sampleOffset = offset >= channel.voiceEnd ? channel.voiceEnd - 1 : offset;
}

void rowPositionJump(ChannelState& /*channel*/, std::uint8_t p) {
    playerState.row = kLastRow;
    playerState.orderPosition = p;
}

void rowSetVolume(ChannelState& channel, std::uint8_t p) {
    channel.channelVolume = p > kMaxVolume ? kMaxVolume : p;
}

void rowPatternBreak(ChannelState& /*channel*/, std::uint8_t p) {
    playerState.row = kLastRow;
    if (p >= 0x64) {
        p = 0x63;
    }
    const std::uint16_t start = static_cast<std::uint16_t>(10 * (p >> 4) + (p & 0x0F));
    // Rows 64 and 65 (0x5E, 0x5F) do not exist: the next pattern starts at its first row.
    playerState.breakRow = start > kLastRow ? 0 : start;
}

void rowSetSpeed(ChannelState& /*channel*/, std::uint8_t p) {
    if (p == 0) {
        return;
    }
    if (p < 32) {
        playerState.speed = p;
        playerState.tickCountdown = p;
        return;
    }
    setTickRate(static_cast<std::uint16_t>(2 * p / 5));
}

void rowFinePortamentoUp(ChannelState& channel, std::uint8_t x) {
    slidePeriodDown(channel, x);
}

void rowFinePortamentoDown(ChannelState& channel, std::uint8_t x) {
    slidePeriodUp(channel, x);
}

void rowFineVolumeUp(ChannelState& channel, std::uint8_t x) {
    channel.channelVolume = clampVolume(static_cast<std::int16_t>(channel.channelVolume + x));
}

void rowFineVolumeDown(ChannelState& channel, std::uint8_t x) {
    channel.channelVolume = clampVolume(static_cast<std::int16_t>(channel.channelVolume - x));
}

// --- Tick handlers
// ---------------------------------------------------------------------------------

void tickNothing(ChannelState& /*channel*/) {}

void tickArpeggio(ChannelState& channel) {
    channel.frequency = freq(channel.arpeggioPeriods[channel.arpeggioStep]);
}

void tickPortamentoUp(ChannelState& channel) {
    slidePeriodDown(channel, channel.effectParameter);
}

void tickPortamentoDown(ChannelState& channel) {
    slidePeriodUp(channel, channel.effectParameter);
}

void tickTonePortamento(ChannelState& channel) {
    tonePortamento(channel, channel.effectParameter);
}

void tickVibrato(ChannelState& channel) {
    vibrato(channel, channel.effectParameter);
}

void tickTonePortamentoVolumeSlide(ChannelState& channel) {
    combinedVolumeSlide(channel);
    tonePortamento(channel, channel.portamentoSpeed);
}

void tickVibratoVolumeSlide(ChannelState& channel) {
    combinedVolumeSlide(channel);
    vibrato(channel, static_cast<std::uint8_t>(channel.vibratoDepth | channel.vibratoSpeed));
}

// Only the upward slide when both nibbles are set.
void tickVolumeSlide(ChannelState& channel) {
    const std::uint8_t p = channel.effectParameter;
    const std::int16_t change = (p >> 4) != 0 ? (p >> 4) : -(p & 0x0F);
    channel.channelVolume = clampVolume(static_cast<std::int16_t>(channel.channelVolume + change));
}

void tickRetrigger(ChannelState& channel) {
    const std::uint16_t x = channel.effectParameter & 0x0F;
    if (x != 0 && channel.ticksInRow == x) {
        channel.ticksInRow = 0;
        channel.trigger = kTriggerStart;
    }
}

void tickNoteCut(ChannelState& channel) {
    if (channel.ticksInRow == (channel.effectParameter & 0x0F)) {
        channel.period = 0;
        channel.frequency = 0;
    }
}

void tickNoteDelay(ChannelState& channel) {
    if (channel.ticksInRow == (channel.effectParameter & 0x0F)) {
        channel.trigger = kTriggerStart;
        channel.vibratoPosition = 0;
        channel.period = channel.notePeriod;
        channel.frequency = freq(channel.period);
    }
}

}  // namespace

const RowEffect RowEffectTable[16] = {
    rowArpeggio,        // 0 arpeggio
    rowNothing,         // 1 portamento up
    rowNothing,         // 2 portamento down
    rowTonePortamento,  // 3 tone portamento
    rowVibrato,         // 4 vibrato
    rowNothing,         // 5 tone portamento and volume slide
    rowNothing,         // 6 vibrato and volume slide
    rowNothing,         // 7
    rowNothing,         // 8
    rowSampleOffset,    // 9 sample offset
    rowNothing,         // A volume slide
    rowPositionJump,    // B position jump
    rowSetVolume,       // C set volume
    rowPatternBreak,    // D pattern break
    rowNothing,         // E dispatched through RowExtendedEffectTable
    rowSetSpeed,        // F set speed or tempo
};

const RowEffect RowExtendedEffectTable[16] = {
    rowNothing,             // E0
    rowFinePortamentoUp,    // E1 fine portamento up
    rowFinePortamentoDown,  // E2 fine portamento down
    rowNothing,             // E3
    rowNothing,             // E4
    rowNothing,             // E5
    rowNothing,             // E6
    rowNothing,             // E7
    rowNothing,             // E8
    rowNothing,             // E9 retrigger (tick only)
    rowFineVolumeUp,        // EA fine volume up
    rowFineVolumeDown,      // EB fine volume down
    rowNothing,             // EC note cut (tick only)
    rowNothing,             // ED note delay (tick only)
    rowNothing,             // EE
    rowNothing,             // EF
};

const TickEffect TickEffectTable[16] = {
    tickArpeggio,                   // 0 arpeggio
    tickPortamentoUp,               // 1 portamento up
    tickPortamentoDown,             // 2 portamento down
    tickTonePortamento,             // 3 tone portamento
    tickVibrato,                    // 4 vibrato
    tickTonePortamentoVolumeSlide,  // 5 tone portamento and volume slide
    tickVibratoVolumeSlide,         // 6 vibrato and volume slide
    tickNothing,                    // 7
    tickNothing,                    // 8
    tickNothing,                    // 9 sample offset (row only)
    tickVolumeSlide,                // A volume slide
    tickNothing,                    // B position jump (row only)
    tickNothing,                    // C set volume (row only)
    tickNothing,                    // D pattern break (row only)
    tickNothing,                    // E dispatched through TickExtendedEffectTable
    tickNothing,                    // F set speed or tempo (row only)
};

const TickEffect TickExtendedEffectTable[16] = {
    tickNothing,    // E0
    tickNothing,    // E1 fine portamento up (row only)
    tickNothing,    // E2 fine portamento down (row only)
    tickNothing,    // E3
    tickNothing,    // E4
    tickNothing,    // E5
    tickNothing,    // E6
    tickNothing,    // E7
    tickNothing,    // E8
    tickRetrigger,  // E9 retrigger
    tickNothing,    // EA fine volume up (row only)
    tickNothing,    // EB fine volume down (row only)
    tickNoteCut,    // EC note cut
    tickNoteDelay,  // ED note delay
    tickNothing,    // EE
    tickNothing,    // EF
};

}  // namespace player
