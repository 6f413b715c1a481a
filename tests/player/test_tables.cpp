// The player's constant tables against the published figures: the frequency-control values of the
// finetune-0 periods and of the table's ends, the period-to-note mapping, the corners of every
// finetune row, the volume, sine and pan entries.
#include <gtest/gtest.h>

#include <cstdint>

#include "program/player/tables.hpp"

namespace {

using player::FinetunePeriodTable;
using player::FrequencyTable;
using player::PanTable;
using player::PeriodNoteTable;
using player::VibratoSineTable;
using player::VolumeTable;

// Serves both the direct table lookups and the clamping accessor; `value` is the frequency-control
// word expected for the period.
struct PeriodValue {
    std::uint16_t period;
    std::uint16_t value;
};

// The tracker's finetune-0 row, copied from the published period table.
constexpr std::uint16_t kFinetuneZeroRow[36] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  //
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  //
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

// The frequency table is filled at run time, unlike the other tables here, so a test that reads it
// must use this fixture. SetUp runs before each such test, which keeps the tests independent of
// their order.
class FrequencyTableTest : public ::testing::Test {
  protected:
    void SetUp() override { player::buildFrequencyTable(); }
};

TEST_F(FrequencyTableTest, ValuesAtQuotedPeriods) {
    // Period times value stays near 118,000, apart from rounding: 856 × 138 and 428 × 276 both
    // give 118,128. Halving the period, one octave up, thus doubles the value.
    constexpr PeriodValue kCases[] = {
        {856, 138},  {808, 146},  {762, 155},  {720, 164},  {678, 174},  {640, 185},  {604, 196},
        {570, 207},  {538, 220},  {508, 233},  {480, 246},  {453, 261},  {428, 276},  {404, 292},
        {381, 310},  {360, 328},  {339, 348},  {320, 369},  {302, 391},  {285, 414},  {269, 439},
        {254, 465},  {240, 492},  {226, 523},  {214, 552},  {202, 585},  {190, 622},  {180, 656},
        {170, 695},  {160, 738},  {151, 782},  {143, 826},  {135, 875},  {127, 930},  {120, 984},
        {113, 1045}, {108, 1094}, {109, 1084}, {110, 1074}, {111, 1064}, {112, 1055}, {899, 131},
        {900, 131},  {901, 131},  {902, 131},  {903, 131},  {904, 131},  {905, 131},  {906, 130},
        {907, 130},  {908, 130},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(FrequencyTable[c.period], c.value) << "period " << c.period;
    }
}

TEST_F(FrequencyTableTest, PeriodsBelow108StayZero) {
    // 108 is the shortest period in the finetune table, so no table note needs an entry below it.
    for (std::uint16_t p = 0; p < 108; ++p) {
        EXPECT_EQ(FrequencyTable[p], 0) << "period " << p;
    }
}

TEST_F(FrequencyTableTest, FallsWithRisingPeriod) {
    // A longer period is a lower pitch: the control value never rises from 1094 down to 130.
    for (std::uint16_t p = 109; p <= 908; ++p) {
        EXPECT_LE(FrequencyTable[p], FrequencyTable[p - 1]) << "period " << p;
    }
}

TEST_F(FrequencyTableTest, BuildingTwiceGivesTheSameTable) {
    // The build writes into the one global table, so the first result has to be copied before the
    // second build. SetUp has already done the first.
    std::uint16_t first[player::kFrequencyTableLength];
    for (std::uint16_t p = 0; p < player::kFrequencyTableLength; ++p) {
        first[p] = FrequencyTable[p];
    }
    player::buildFrequencyTable();
    for (std::uint16_t p = 0; p < player::kFrequencyTableLength; ++p) {
        EXPECT_EQ(FrequencyTable[p], first[p]) << "period " << p;
    }
}

// Periods above 908 take the last entry, 130, up to the largest 16-bit value. Indexing the table
// directly with such a period would read past its end. Short periods are not clamped and still
// give 0.
TEST_F(FrequencyTableTest, AccessorClampsPeriodsBeyondTheTable) {
    constexpr PeriodValue kCases[] = {
        {0, 0},     {107, 0},   {108, 1094}, {428, 276},
        {908, 130}, {909, 130}, {4095, 130}, {65535, 130},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(player::freq(c.period), c.value) << "period " << c.period;
    }
}

TEST(PeriodNoteTableTest, QuotedPeriods) {
    struct Case {
        std::uint16_t period;
        std::uint8_t offset;
    };
    // Offsets count bytes, two per note, so note 12 (428) has offset 24. The pairs sit on both
    // sides of a boundary: 808 is note 1, while 809 is already too long for it and falls to note
    // 0.
    constexpr Case kCases[] = {
        {856, 0},  {809, 0},  {808, 2},  {763, 2},  {762, 4},  {721, 4},  {454, 20},
        {453, 22}, {430, 22}, {429, 22}, {428, 24}, {128, 64}, {127, 66}, {121, 66},
        {120, 68}, {114, 68}, {113, 70}, {108, 70}, {1, 70},   {0, 70},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(PeriodNoteTable[c.period], c.offset) << "period " << c.period;
    }
}

TEST(PeriodNoteTableTest, EveryPeriodTakesTheNoteAtOrAboveIt) {
    // Period p belongs to note n when row0[n + 1] < p <= row0[n]; 0..113 belong to note 35.
    for (std::uint16_t p = 0; p <= 856; ++p) {
        std::uint8_t note = 35;
        // Works the mapping out again from the period row. For 430 the walk starts at note 35 and
        // passes every period shorter than 430, the last being 428 at note 12. It stops at note 11
        // (453), offset 22. The `note > 0` guard keeps the unsigned index from going below 0.
        while (note > 0 && kFinetuneZeroRow[note] < p) {
            --note;
        }
        EXPECT_EQ(PeriodNoteTable[p], 2 * note) << "period " << p;
    }
}

// Periods above 856 do occur in play: finetune -8 gives the lowest note 907. The accessor maps
// them to offset 0.
TEST(PeriodNoteTableTest, AccessorMapsPeriodsAbove856ToTheLowestNote) {
    EXPECT_EQ(player::noteOffsetOf(856), 0);
    EXPECT_EQ(player::noteOffsetOf(428), 24);
    EXPECT_EQ(player::noteOffsetOf(857), 0);
    EXPECT_EQ(player::noteOffsetOf(907), 0);
    EXPECT_EQ(player::noteOffsetOf(4095), 0);
}

TEST(FinetunePeriodTableTest, RowZeroIsThePublishedRow) {
    for (int k = 0; k < 36; ++k) {
        EXPECT_EQ(FinetunePeriodTable[k], kFinetuneZeroRow[k]) << "column " << k;
    }
}

TEST(FinetunePeriodTableTest, RowLimits) {
    // Rows in stored order: finetune 0..7, then -8..-1.
    constexpr std::uint16_t kColumn0[16] = {856, 850, 844, 838, 832, 826, 820, 814,
                                            907, 900, 894, 887, 881, 875, 868, 862};
    constexpr std::uint16_t kColumn35[16] = {113, 113, 112, 111, 110, 109, 109, 108,
                                             120, 119, 118, 118, 117, 116, 115, 114};
    // A row holds 36 notes, so row × 36 is its lowest note and 35 further on its highest.
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(FinetunePeriodTable[row * 36], kColumn0[row]) << "row " << row;
        EXPECT_EQ(FinetunePeriodTable[row * 36 + 35], kColumn35[row]) << "row " << row;
    }
}

TEST(FinetunePeriodTableTest, NoteOffsetAndFinetuneSelectThePeriod) {
    // The player addresses the table in bytes: note offset + finetune × 72.
    struct Case {
        int noteOffset;
        int finetune;
        std::uint16_t period;
    };
    constexpr Case kCases[] = {
        {24, 0, 428}, {24, 8, 453}, {24, 7, 407}, {0, 8, 907}, {70, 7, 108}, {0, 0, 856},
    };
    for (const auto& c : kCases) {
        // A finetune row is 36 two-byte entries, 72 bytes, and halving turns the byte offset into
        // an index. Note offset 24 with finetune 8 gives (24 + 576) / 2 = 300, which is row 8,
        // column 12: period 453.
        EXPECT_EQ(FinetunePeriodTable[(c.noteOffset + c.finetune * 72) / 2], c.period)
            << "offset " << c.noteOffset << " finetune " << c.finetune;
    }
}

// These limits keep each tabled note inside the part of the frequency table that is filled, 108 to
// 908. A shorter period would look up a control value of 0.
TEST(FinetunePeriodTableTest, PeriodsStayWithin108And907) {
    std::uint16_t lowest = 0xFFFF;
    std::uint16_t highest = 0;
    for (auto period : FinetunePeriodTable) {
        lowest = period < lowest ? period : lowest;
        highest = period > highest ? period : highest;
    }
    EXPECT_EQ(lowest, 108);
    EXPECT_EQ(highest, 907);
}

TEST(FinetunePeriodTableTest, PitchRisesAlongEveryRowAndWithFinetune) {
    // Along a row each semitone is a shorter period; across rows, going from finetune -8 up to +7
    // in eighths of a semitone never lengthens the period of a column.
    for (int row = 0; row < 16; ++row) {
        for (int k = 1; k < 36; ++k) {
            EXPECT_LT(FinetunePeriodTable[row * 36 + k], FinetunePeriodTable[row * 36 + k - 1])
                << "row " << row << " column " << k;
        }
    }
    // Rows 8 to 15 hold the negative finetunes, so they come first in order of pitch. The step
    // from row 15 to row 0 (finetune -1 to 0) is compared too: 862 to 856 in column 0.
    constexpr int kRowsByPitch[16] = {8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 1; i < 16; ++i) {
        for (int k = 0; k < 36; ++k) {
            // Equality is allowed here, though not along a row: an eighth of a semitone can vanish
            // in rounding, as in column 35, where finetune 0 and 1 both have 113.
            EXPECT_LE(FinetunePeriodTable[kRowsByPitch[i] * 36 + k],
                      FinetunePeriodTable[kRowsByPitch[i - 1] * 36 + k])
                << "row " << kRowsByPitch[i] << " column " << k;
        }
    }
}

TEST(FinetunePeriodTableTest, FinetuneMinusEightIsOneSemitoneDown) {
    // Eight eighths below note k is note k - 1 at finetune 0.
    for (int k = 1; k < 36; ++k) {
        EXPECT_EQ(FinetunePeriodTable[8 * 36 + k], kFinetuneZeroRow[k - 1]) << "column " << k;
    }
}

TEST(VolumeTableTest, QuotedEntries) {
    struct Case {
        int index;
        std::uint16_t value;
    };
    // Entry 0 is not zero: 0x4E20 is the silence level that the voice output's volume ramps start
    // from or fall to.
    constexpr Case kCases[] = {
        {0, 0x4E20},  {1, 0x98D0},  {7, 0xB4A0},  {15, 0xC300}, {16, 0xC3F0},
        {31, 0xD150}, {32, 0xD1A0}, {48, 0xD900}, {62, 0xDF30}, {63, 0xDF80},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(VolumeTable[c.index], c.value) << "index " << c.index;
    }
}

TEST(VolumeTableTest, LouderWithEveryStepAndLowBitsClear) {
    for (int i = 0; i < 64; ++i) {
        // Every level must have its lowest four bits clear, and each must exceed the one before;
        // entry 0 has no predecessor.
        EXPECT_EQ(VolumeTable[i] & 0x000F, 0) << "index " << i;
        if (i > 0) {
            EXPECT_GT(VolumeTable[i], VolumeTable[i - 1]) << "index " << i;
        }
    }
}

TEST(VibratoSineTableTest, RoundedHalfSine) {
    struct Case {
        int index;
        std::uint8_t value;
    };
    // The rounded entries differ from the widespread truncated table (24, 49, 97, 141, 161, 224,
    // 235, 253) by one.
    constexpr Case kCases[] = {
        {0, 0},    {1, 25},   {2, 50},   {3, 74},   {4, 98},   {6, 142}, {7, 162},
        {11, 225}, {12, 236}, {15, 254}, {16, 255}, {17, 254}, {30, 50}, {31, 25},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(VibratoSineTable[c.index], c.value) << "index " << c.index;
    }
}

TEST(VibratoSineTableTest, SymmetricAroundThePeak) {
    // Pairs 16 + i with 16 - i, from 17 and 15 out to 31 and 1. Index 0 is left out because its
    // partner would be 32, where the next half wave begins.
    for (int i = 1; i < 16; ++i) {
        EXPECT_EQ(VibratoSineTable[16 + i], VibratoSineTable[16 - i]) << "index " << 16 + i;
    }
}

TEST(PanTableTest, RowsByChannelCount) {
    struct Case {
        int channelCount;
        std::uint8_t pans[8];
    };
    constexpr Case kCases[] = {
        {4, {6, 9, 9, 6, 0, 0, 0, 0}},
        {6, {6, 6, 9, 9, 9, 6, 0, 0}},
        {8, {6, 6, 9, 9, 9, 9, 6, 6}},
    };
    for (const auto& c : kCases) {
        // Channel counts 4, 6 and 8 give rows 0, 1 and 2. All eight columns are compared, so the
        // entries past the channel count must be 0.
        const int row = c.channelCount / 2 - 2;
        for (int ch = 0; ch < 8; ++ch) {
            EXPECT_EQ(PanTable[row][ch], c.pans[ch])
                << c.channelCount << " channels, channel " << ch;
        }
    }
}

}  // namespace
