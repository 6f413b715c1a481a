// The row sequencer: the song position and speed, the eight channel records, and the walk through
// the song that the playback clock drives once per tick. Everything here runs inside the timer
// interrupt (after startPlayer) or before the handler is installed (setSongDefaults).
#pragma once

#include <cstdint>

namespace player {

inline constexpr std::uint16_t kMaxChannels = 8;
inline constexpr std::uint16_t kRowsPerPattern = 64;
inline constexpr std::uint16_t kOrderTableLength = 128;

struct PlayerState {
    std::uint16_t channelMask = 0x00FF;  // bit i enables channel i; nothing changes it
    std::uint16_t speed = 0;             // ticks per row, 1..31
    std::uint16_t tickCountdown = 0;     // ticks left in the current row
    std::uint16_t row = 0;               // row to play next; 64: the next row starts a pattern
    std::uint16_t orderPosition = 0;     // order to load at the next pattern start
    // Byte position in pattern memory of the next row's first cell. Held in 32 bits: 256 patterns
    // of eight channels reach 512 KB, one linear block (a real-mode build steps the segment by
    // 0x1000 for each 64 KB).
    std::uint32_t rowPointer = 0;
    std::uint16_t breakRow = 0;   // row at which the next pattern starts
    std::uint16_t wrapCount = 0;  // how often the song has wrapped after its last order
};

// A 20-bit card address as two words: bits 0..15 and bits 16..19.
struct CardAddress {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
};

struct ChannelState {
    CardAddress sampleStart;               // card address of the instrument's sample
    std::uint16_t frequency = 0;           // frequency control sent to the voice every tick
    std::uint16_t channelVolume = 0;       // 0..63
    std::uint16_t tickStartVolume = 0;     // channelVolume at the start of the tick
    std::uint16_t finetuneRow = 0;         // row of the FinetunePeriodTable, 0..15
    std::uint16_t voiceLoopStart = 0;      // bytes from sampleStart
    std::uint16_t voiceLoopLength = 0;     // bytes
    std::uint16_t voiceEnd = 0;            // bytes from sampleStart: stop or loop-back point
    std::uint16_t period = 0;              // current period
    std::uint8_t effectCommand = 0;        // 0..15
    std::uint8_t effectParameter = 0;      // the cell's parameter (or the remembered values)
    std::uint8_t vibratoPosition = 0;      // vibrato phase 0..255
    std::uint8_t vibratoDepth = 0;         // remembered depth 0..15
    std::uint8_t vibratoSpeed = 0;         // remembered speed, in bits 7..4
    std::uint16_t notePeriod = 0;          // finetuned period of the last note
    std::uint8_t portamentoSpeed = 0;      // remembered tone-portamento speed
    std::uint16_t ticksInRow = 0;          // ticks since the row began or the last retrigger
    std::uint16_t instrument = 0;          // 1..31; 0 before the first one
    std::uint16_t previousInstrument = 0;  // instrument before the last change
    std::uint16_t arpeggioPeriods[3] = {0, 0, 0};
    std::uint16_t arpeggioStep = 0;  // 0, 1 or 2
    std::uint16_t trigger = 0;       // 0 nothing, 1 instrument switch, 2 start the note
    std::uint16_t voiceMode = 0;     // voice control that runs the voice: 0 once, 8 loop
    std::uint16_t sampleOffset = 0;  // start position for the next start; 0 = beginning
};

// In the program data record (startup/program_data.hpp).
extern PlayerState& playerState;
extern ChannelState (&channels)[kMaxChannels];

// Trigger values.
inline constexpr std::uint16_t kTriggerNone = 0;
inline constexpr std::uint16_t kTriggerSwitch = 1;
inline constexpr std::uint16_t kTriggerStart = 2;

// The module's channel count, never more than there are channel records.
std::uint16_t activeChannelCount();

void setSongDefaults();
void playTick();
void playRow();
void playEffectTick();

// Period limits of a channel: the last and the first entry of its finetune row.
std::uint16_t smallestPeriod(const ChannelState& channel);
std::uint16_t largestPeriod(const ChannelState& channel);
// The period of note `note` (0..35) in the channel's finetune row.
std::uint16_t finetunedPeriod(const ChannelState& channel, std::uint16_t note);

}  // namespace player
