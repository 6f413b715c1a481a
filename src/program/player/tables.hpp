// The player's constant tables: the pitch model (Amiga periods, finetune and the GF1's frequency
// control), the loudness model (the GF1's logarithmic volume) and the stereo placement of the
// channels. Five are fixed data; the FrequencyTable is computed once when the card is set up for
// playback and stays all zero until then (a voice given frequency 0 stands still).
#pragma once

#include <cstdint>

namespace player {

// --- Sizes
// ----------------------------------------------------------------------------------------

inline constexpr std::uint16_t kFrequencyTableLength = 909;   // periods 0..908
inline constexpr std::uint16_t kLowestFrequencyPeriod = 108;  // entries below stay 0
inline constexpr std::uint16_t kPeriodNoteTableLength = 857;  // periods 0..856
inline constexpr std::uint16_t kFinetuneRowCount = 16;        // finetune 0..7, then -8..-1
inline constexpr std::uint16_t kFinetuneRowLength = 36;       // three octaves of twelve notes
inline constexpr std::uint16_t kVolumeTableLength = 64;
inline constexpr std::uint16_t kVibratoSineLength = 32;
inline constexpr std::uint16_t kPanRowCount = 3;   // 4, 6 and 8 channels
inline constexpr std::uint16_t kPanRowLength = 8;  // one entry per channel, unused ones 0

// --- Pitch
// ----------------------------------------------------------------------------------------

// Register 0x01 (frequency control) value for each period 0..908, for a card running 20 active
// voices. Entries 0..107 are 0. In the program data record (startup/program_data.hpp).
extern std::uint16_t (&FrequencyTable)[kFrequencyTableLength];

// Fills entries 108..908 of the FrequencyTable; entries 0..107 are left as they are (0).
void buildFrequencyTable();

// Entry p is the byte offset (2 × note) within a FinetunePeriodTable row of the note whose
// finetune-0 period is the nearest one at or above p; 70 (the highest note) for p <= 113.
extern const std::uint8_t PeriodNoteTable[kPeriodNoteTableLength];

// The tracker period table: row r holds finetune r (rows 0..7: +0..+7, rows 8..15: -8..-1
// eighths of a semitone), column k the period of note k, lowest pitch (largest period) first.
// Column 0 and column 35 of a row are the pitch limits of every slide on a channel with that
// finetune. Indexed as finetune × 36 + note.
extern const std::uint16_t FinetunePeriodTable[kFinetuneRowCount * kFinetuneRowLength];

// The frequency-control value of a period. Periods above 908 read entry 908, so the look-up never
// leaves the table.
inline std::uint16_t freq(std::uint16_t period) {
    return FrequencyTable[period < kFrequencyTableLength ? period : kFrequencyTableLength - 1];
}

// The PeriodNoteTable entry of a period. Periods above 856 (up to 4095 in a pattern cell, 862..907
// on a channel playing note 0 with a negative finetune) take note 0, the lowest.
inline std::uint8_t noteOffsetOf(std::uint16_t period) {
    return period < kPeriodNoteTableLength ? PeriodNoteTable[period] : 0;
}

// --- Loudness and placement
// -----------------------------------------------------------------------

// GF1 logarithmic volumes for player volumes 0..63, in the 16-bit form of register 0x09 (current
// volume): exponent in bits 15..12, mantissa in bits 11..4, bits 3..0 zero. The high byte is the
// form of the 8-bit ramp bounds (registers 0x07 and 0x08). Entry 0 is the silence level.
extern const std::uint16_t VolumeTable[kVolumeTableLength];

// The first half of a sine wave with peak 255: round(255 × sin(pi × i / 32)).
extern const std::uint8_t VibratoSineTable[kVibratoSineLength];

// GF1 pan positions (0 full left, 15 full right) of channels 0.., one row per channel count:
// row channelCount / 2 - 2.
extern const std::uint8_t PanTable[kPanRowCount][kPanRowLength];

}  // namespace player
