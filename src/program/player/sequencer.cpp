/*
 * Plays the song tick by tick: playTick counts down the current row and then either decodes a new
 * row of cells or runs the tick effects of the present one. The cells end up in the channel
 * records as volume, frequency, trigger and sample bounds, which the voice output turns into
 * register writes. setSongDefaults has to run before the first playTick, which decrements the
 * countdown set there. Within a cell the order is instrument, note, effect: the note needs the
 * instrument's finetune, and the effect acts on the result.
 */
#include "program/player/sequencer.hpp"

#include "pc/pc.hpp"
#include "program/module/loaded_module.hpp"
#include "program/player/effects.hpp"
#include "program/player/tables.hpp"

namespace player {

namespace {

constexpr std::uint16_t kInstrumentCount = 31;
constexpr std::uint16_t kRestartLimit = 120;
constexpr std::uint8_t kTonePortamento = 0x3;
constexpr std::uint8_t kTonePortamentoVolumeSlide = 0x5;
constexpr std::uint8_t kFirstResettingCommand = 0x7;
constexpr std::uint8_t kExtended = 0xE;
constexpr std::uint8_t kNoteCut = 0xC;
constexpr std::uint8_t kNoteDelay = 0xD;

std::uint8_t cellByte(std::uint32_t at) {
    return pc::readMemory(mod::loadedModule.patternMemory, at);
}

// Instrument change: the channel takes over the sample slot's address, volume, finetune and loop.
void changeInstrument(ChannelState& channel, std::uint16_t number) {
    // Instrument numbers start at 1, so 0 would index before the array; playRow lets only 1..31
    // through.
    const mod::SampleSlot& slot = mod::loadedModule.samples[number - 1];
    channel.previousInstrument = channel.instrument;
    channel.instrument = number;
    channel.channelVolume = slot.volume >= 64 ? 63 : slot.volume;
    // A note in the same cell can still raise this to a start, because decodeNote runs afterwards.
    channel.trigger = kTriggerSwitch;
    channel.sampleStart.low = static_cast<std::uint16_t>(slot.cardAddress);
    channel.sampleStart.high = static_cast<std::uint16_t>((slot.cardAddress >> 16) & 0x0F);
    // The format defines only the low four bits of the finetune byte.
    channel.finetuneRow = slot.finetune & 0x0F;
    channel.voiceMode = 0;
    channel.voiceEnd = slot.length;
    channel.voiceLoopStart = slot.loopStart;
    channel.voiceLoopLength = slot.loopLength;
    if (channel.voiceLoopLength > 2) {
        channel.voiceMode = 8;
        const std::uint32_t loopEnd =
            static_cast<std::uint32_t>(channel.voiceLoopStart) + channel.voiceLoopLength;
        // A looping voice turns back at its loop end: length 5000, loop start 1000 and loop length
        // 2000 give voiceEnd 3000. A loop that would run past the sample leaves voiceEnd at the
        // sample's length.
        if (loopEnd <= channel.voiceEnd) {
            channel.voiceEnd = static_cast<std::uint16_t>(loopEnd);
        }
    }
}

// Note decoding: the cell's period becomes the same note in the channel's finetune row.
void decodeNote(ChannelState& channel, std::uint16_t cellPeriod, std::uint8_t command,
                std::uint8_t parameter) {
    // The table entry is a byte offset of two per note, hence the halving: offset 70 is note 35,
    // and in finetune row 2 that reads entry 2 × 36 + 35 = 107.
    channel.notePeriod = finetunedPeriod(channel, noteOffsetOf(cellPeriod) / 2);
    if (command == kTonePortamento || command == kTonePortamentoVolumeSlide) {
        return;  // the note is only the portamento target
    }
    // A delay of 0 falls through and starts the note at once. Otherwise the trigger is cleared,
    // including a switch that changeInstrument has just set.
    if (command == kExtended && (parameter >> 4) == kNoteDelay && (parameter & 0x0F) != 0) {
        channel.trigger = kTriggerNone;  // the note-delay effect starts it later in the row
        return;
    }
    channel.trigger = kTriggerStart;
    channel.vibratoPosition = 0;
    channel.period = channel.notePeriod;
    channel.frequency = freq(channel.period);
}

void startPattern() {
    const mod::LoadedModule& module = mod::loadedModule;
    // Orders past the 128 entries of the table wrap like orders past the song's length.
    if (playerState.orderPosition >= module.songLength ||
        playerState.orderPosition >= kOrderTableLength) {
        playerState.orderPosition =
            module.restartPosition < kRestartLimit ? module.restartPosition : 0;
        ++playerState.wrapCount;
    }
    const std::uint32_t pattern = module.orderTable[playerState.orderPosition];
    const std::uint32_t channelCount = activeChannelCount();
    // A pattern takes 64 rows × 4 bytes = 256 bytes per channel. Pattern 3 with 4 channels and
    // breakRow 16 starts at 3 × 4 × 256 + 16 × 4 × 4 = 3328.
    playerState.rowPointer =
        pattern * channelCount * 256u + playerState.breakRow * channelCount * 4u;
    playerState.row = playerState.breakRow;
    playerState.breakRow = 0;
    ++playerState.orderPosition;
}

}  // namespace

std::uint16_t activeChannelCount() {
    const std::uint16_t count = mod::loadedModule.channelCount;
    return count < kMaxChannels ? count : kMaxChannels;
}

std::uint16_t finetunedPeriod(const ChannelState& channel, std::uint16_t note) {
    // There is no range check: a note above 35 would read into the next finetune row.
    return FinetunePeriodTable[channel.finetuneRow * kFinetuneRowLength + note];
}

std::uint16_t smallestPeriod(const ChannelState& channel) {
    return finetunedPeriod(channel, kFinetuneRowLength - 1);
}

std::uint16_t largestPeriod(const ChannelState& channel) {
    return finetunedPeriod(channel, 0);
}

void setSongDefaults() {
    // Row 64 with a countdown of 1 makes the very first playTick call playRow, which then loads
    // order 0.
    playerState.row = kRowsPerPattern;
    playerState.orderPosition = 0;
    playerState.speed = 6;
    playerState.tickCountdown = 1;
}

void playTick() {
    // The countdown must be at least 1 here, as 0 would wrap to 65535. At speed 6 a row tick is
    // followed by five effect ticks.
    --playerState.tickCountdown;
    if (playerState.tickCountdown == 0) {
        playRow();
    } else {
        playEffectTick();
    }
}

void playRow() {
    playerState.tickCountdown = playerState.speed;
    if (playerState.row >= kRowsPerPattern) {
        startPattern();
    }
    const std::uint16_t channelCount = activeChannelCount();
    for (std::uint16_t k = 0; k < channelCount; ++k) {
        ChannelState& channel = channels[k];
        const std::uint32_t cell = playerState.rowPointer + 4u * k;
        const std::uint8_t byte0 = cellByte(cell);
        const std::uint8_t byte1 = cellByte(cell + 1);
        const std::uint8_t byte2 = cellByte(cell + 2);
        const std::uint8_t byte3 = cellByte(cell + 3);
        const std::uint8_t command = byte2 & 0x0F;

        // Taken before the instrument and the effect can change the volume, so the output ramps
        // from the level the voice really had.
        channel.tickStartVolume = channel.channelVolume;
        // The instrument number is split over two bytes: byte0 0x11 and byte2 0x2C give 0x12,
        // instrument 18, with command 0xC.
        const std::uint16_t instrument = (byte0 & 0xF0) | (byte2 >> 4);
        // Numbers above 31 have no sample slot: such a cell gives no instrument.
        if (instrument != 0 && instrument <= kInstrumentCount) {
            changeInstrument(channel, instrument);
        }
        const std::uint16_t cellPeriod = static_cast<std::uint16_t>((byte0 & 0x0F) << 8 | byte1);
        if (cellPeriod != 0) {
            decodeNote(channel, cellPeriod, command, byte3);
        }
        channel.arpeggioStep = 0;
        channel.effectCommand = command;
        channel.effectParameter = byte3;
        const bool cutOrDelay =
            command == kExtended && ((byte3 >> 4) == kNoteCut || (byte3 >> 4) == kNoteDelay);
        // Commands 7 to 15, except note cut and note delay, return the frequency to that of the
        // current period before their handler runs.
        if (command >= kFirstResettingCommand && !cutOrDelay) {
            channel.frequency = freq(channel.period);
        }
        if (command == kExtended) {
            RowExtendedEffectTable[byte3 >> 4](channel, byte3 & 0x0F);
        } else {
            RowEffectTable[command](channel, byte3);
        }
        channel.ticksInRow = 0;
    }
    // Advanced only after the loop, since every cell address above is based on the same
    // rowPointer.
    ++playerState.row;
    playerState.rowPointer += channelCount * 4u;
}

void playEffectTick() {
    const std::uint16_t channelCount = activeChannelCount();
    for (std::uint16_t k = 0; k < channelCount; ++k) {
        ChannelState& channel = channels[k];
        channel.tickStartVolume = channel.channelVolume;
        ++channel.ticksInRow;
        // The row tick is step 0, so the effect ticks run through 1, 2, 0, 1 and so on.
        channel.arpeggioStep = channel.arpeggioStep >= 2 ? 0 : channel.arpeggioStep + 1;
        if (channel.effectCommand == 0 && channel.effectParameter == 0) {
            continue;
        }
        if (channel.effectCommand == kExtended) {
            TickExtendedEffectTable[channel.effectParameter >> 4](channel);
        } else {
            TickEffectTable[channel.effectCommand](channel);
        }
    }
}

}  // namespace player
