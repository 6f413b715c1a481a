// The effects, as one table over (cell, channel state before the row) → period, frequency value,
// volume and trigger on each tick of the row, with the worked figures of the period and frequency
// tables; then the remembered parameters, the sample offset and the song-flow effects.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player_harness.hpp"
#include "program/player/tables.hpp"

namespace {

using modwriter::Cell;
using player::channels;
using player::playerState;
using player_test::cardMachine;
using player_test::installModule;
using player_test::onePatternModule;
using player_test::resetPlayer;
using player_test::withModule;

// What the channel holds before the row is read. A case that leaves it as {} starts from all
// zeros, so the values it expects on tick 0 come from the row itself. Period and frequency are set
// apart from each other, so a case can begin with a pair that does not match, such as period 428
// with the displaced frequency 164 an arpeggio leaves behind.
struct Start {
    std::uint16_t period = 0;
    std::uint16_t frequency = 0;
    std::uint16_t volume = 0;
    std::uint16_t notePeriod = 0;
};

struct Tick {
    // The expected rows are plain brace lists, so they depend on this order. A trigger of 2 marks
    // a tick on which the note starts or restarts; 0 means the voice runs on.
    std::uint16_t period, frequency, volume, trigger;
    bool operator==(const Tick&) const = default;
};

// Has to stay in the namespace of Tick, where GoogleTest finds it by argument-dependent lookup;
// without it a mismatch would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const Tick& t) {
    return out << "{period " << t.period << ", frequency " << t.frequency << ", volume " << t.volume
               << ", trigger " << t.trigger << "}";
}

struct EffectCase {
    const char* name;
    Cell cell;  // row 0 of channel 0; instrument 1 has volume 40 and finetune 0
    Start start;
    std::uint16_t speed;
    // The length of this list also sets how many ticks are played. No case lists more ticks than
    // its speed, so none runs on into row 1.
    std::vector<Tick> ticks;  // tick 0 is the row's own
};

// Plays row 0 and the ticks after it; the trigger is read and cleared after each tick, as the
// voice output does.
std::vector<Tick> playRowTicks(const EffectCase& c) {
    modwriter::ModWriter writer = onePatternModule();
    writer.set(0, 0, 0, c.cell);
    std::vector<Tick> ticks;
    withModule(writer, [&] {
        // Set before the first tick because reading the row loads the countdown from the speed; a
        // later change would not reach this row.
        playerState.speed = c.speed;
        player::ChannelState& ch = channels[0];
        ch.period = c.start.period;
        ch.frequency = c.start.frequency;
        ch.channelVolume = c.start.volume;
        ch.notePeriod = c.start.notePeriod;
        for (std::size_t t = 0; t < c.ticks.size(); ++t) {
            player::playTick();
            // Recorded before the trigger is cleared, otherwise every start would read as 0. With
            // the clearing, a 2 on a later tick can only be a new start, as with E92 on ticks 2
            // and 4.
            ticks.push_back({ch.period, ch.frequency, ch.channelVolume, ch.trigger});
            ch.trigger = 0;
        }
    });
    return ticks;
}

// Tick 0 reads the row, and the sliding effects move from tick 1 on, so their first entry repeats
// the start values; the fine effects (E1, E2, EA, EB) have already acted in it. Arpeggio 0x37
// leaves the period at 856 and changes only the frequency: 138, then 3 semitones up (164), then 7
// (207), then 138 again. ED3 takes the instrument's volume 40 on tick 0, although the new period
// and the trigger wait for tick 3.
TEST(Effects, PerTickValues) {
    // The limits traced: E2F takes 850 + 15 = 865 back to 856; EA5 takes 60 + 5 = 65 back to 63;
    // AF0 goes 40, 55, then 70 held at 63. With 0x36 = 54, a cut period climbs 0, 54, 108, and
    // only 108 has a frequency value (1094). A34 raises by its high digit alone, 3 a tick, whereas
    // 534 and 634 change the volume by 3 − 4 = −1.
    const EffectCase kCases[] = {
        {"arpeggio 0x37 on a new note 856",
         {1, 856, 0x0, 0x37},
         {},
         6,
         {{856, 138, 40, 2},
          {856, 164, 40, 0},
          {856, 207, 40, 0},
          {856, 138, 40, 0},
          {856, 164, 40, 0},
          {856, 207, 40, 0}}},
        {"arpeggio offset past the last note plays note 35",
         {1, 120, 0x0, 0x05},
         {},
         4,
         {{120, 984, 40, 2}, {120, 984, 40, 0}, {120, 1045, 40, 0}, {120, 984, 40, 0}}},
        {"portamento up stops at 113",
         {1, 120, 0x1, 0x07},
         {},
         4,
         {{120, 984, 40, 2}, {113, 1045, 40, 0}, {113, 1045, 40, 0}, {113, 1045, 40, 0}}},
        {"portamento down stops at 856",
         {1, 808, 0x2, 0x30},
         {},
         4,
         {{808, 146, 40, 2}, {856, 138, 40, 0}, {856, 138, 40, 0}, {856, 138, 40, 0}}},
        {"tone portamento slides to its note without a restart",
         {0, 428, 0x3, 0x34},
         {480, 246, 30, 0},
         3,
         {{480, 246, 30, 0}, {428, 276, 30, 0}, {428, 276, 30, 0}}},
        {"volume slide A34 raises the volume by 3",
         {0, 0, 0xA, 0x34},
         {428, 276, 40, 428},
         6,
         {{428, 276, 40, 0},
          {428, 276, 43, 0},
          {428, 276, 46, 0},
          {428, 276, 49, 0},
          {428, 276, 52, 0},
          {428, 276, 55, 0}}},
        {"volume slide A0F stops at 0",
         {0, 0, 0xA, 0x0F},
         {428, 276, 20, 428},
         3,
         {{428, 276, 20, 0}, {428, 276, 5, 0}, {428, 276, 0, 0}}},
        {"volume slide AF0 stops at 63",
         {0, 0, 0xA, 0xF0},
         {428, 276, 40, 428},
         3,
         {{428, 276, 40, 0}, {428, 276, 55, 0}, {428, 276, 63, 0}}},
        {"tone portamento and volume slide 534 lowers the volume by 1",
         {0, 0, 0x5, 0x34},
         {428, 276, 40, 428},
         4,
         {{428, 276, 40, 0}, {428, 276, 39, 0}, {428, 276, 38, 0}, {428, 276, 37, 0}}},
        {"vibrato and volume slide 634 lowers the volume by 1",
         {0, 0, 0x6, 0x34},
         {428, 276, 40, 428},
         4,
         {{428, 276, 40, 0}, {428, 276, 39, 0}, {428, 276, 38, 0}, {428, 276, 37, 0}}},
        {"set volume C40 gives 63",
         {0, 0, 0xC, 0x40},
         {428, 276, 10, 428},
         2,
         {{428, 276, 63, 0}, {428, 276, 63, 0}}},
        {"retrigger E92 at speed 6 restarts on ticks 2 and 4",
         {1, 428, 0xE, 0x92},
         {},
         6,
         {{428, 276, 40, 2},
          {428, 276, 40, 0},
          {428, 276, 40, 2},
          {428, 276, 40, 0},
          {428, 276, 40, 2},
          {428, 276, 40, 0}}},
        {"note cut EC0 never cuts",
         {1, 428, 0xE, 0xC0},
         {},
         3,
         {{428, 276, 40, 2}, {428, 276, 40, 0}, {428, 276, 40, 0}}},
        {"note cut EC2 silences the pitch on tick 2",
         {1, 428, 0xE, 0xC2},
         {},
         4,
         {{428, 276, 40, 2}, {428, 276, 40, 0}, {0, 0, 40, 0}, {0, 0, 40, 0}}},
        {"note delay ED0 plays the note at once",
         {1, 428, 0xE, 0xD0},
         {856, 138, 0, 856},
         3,
         {{428, 276, 40, 2}, {428, 276, 40, 0}, {428, 276, 40, 0}}},
        {"note delay ED3 starts the note on tick 3",
         {1, 428, 0xE, 0xD3},
         {856, 138, 0, 856},
         5,
         {{856, 138, 40, 0},
          {856, 138, 40, 0},
          {856, 138, 40, 0},
          {428, 276, 40, 2},
          {428, 276, 40, 0}}},
        {"note delay ED7 at speed 6 never starts the note",
         {1, 428, 0xE, 0xD7},
         {856, 138, 0, 856},
         6,
         {{856, 138, 40, 0},
          {856, 138, 40, 0},
          {856, 138, 40, 0},
          {856, 138, 40, 0},
          {856, 138, 40, 0},
          {856, 138, 40, 0}}},
        {"fine portamento up E11 acts on the row",
         {0, 0, 0xE, 0x11},
         {114, 1055, 40, 114},
         2,
         {{113, 1045, 40, 0}, {113, 1045, 40, 0}}},
        {"fine portamento down E2F stops at 856",
         {0, 0, 0xE, 0x2F},
         {850, 138, 40, 850},
         2,
         {{856, 138, 40, 0}, {856, 138, 40, 0}}},
        {"fine volume up EA5 stops at 63",
         {0, 0, 0xE, 0xA5},
         {428, 276, 60, 428},
         2,
         {{428, 276, 63, 0}, {428, 276, 63, 0}}},
        {"fine volume down EB5 stops at 0",
         {0, 0, 0xE, 0xB5},
         {428, 276, 3, 428},
         2,
         {{428, 276, 0, 0}, {428, 276, 0, 0}}},
        {"portamento down after a note cut is silent below period 108",
         {0, 0, 0x2, 0x36},
         {0, 0, 40, 428},
         3,
         {{0, 0, 40, 0}, {54, 0, 40, 0}, {108, 1094, 40, 0}}},
        {"portamento up from a cut period starts at the smallest period",
         {0, 0, 0x1, 0x01},
         {0, 0, 40, 428},
         2,
         {{0, 0, 40, 0}, {113, 1045, 40, 0}}},
        {"commands 7 and above drop an arpeggio's displacement",
         {0, 0, 0x8, 0x00},
         {428, 164, 40, 428},
         2,
         {{428, 276, 40, 0}, {428, 276, 40, 0}}},
        {"commands below 7 keep the frequency of the row before",
         {0, 0, 0x1, 0x00},
         {428, 164, 40, 428},
         2,
         {{428, 164, 40, 0}, {428, 276, 40, 0}}},
    };
    for (const EffectCase& c : kCases) {
        // A failed EXPECT lets the loop go on, so one run reports every case that differs, each by
        // its name.
        EXPECT_EQ(playRowTicks(c), c.ticks) << c.name;
    }
}

// A zero digit in a vibrato parameter, or a zero tone portamento parameter, means the value used
// before; anything else replaces it. The speed digit is stored in place as a high digit, so the
// two parts combine directly: 0x80 with depth 5 gives 0x85, and 0x30 with depth 7 gives 0x37.
TEST(Effects, RememberedParameters) {
    modwriter::ModWriter writer = onePatternModule();
    writer.set(0, 0, 0, {0, 0, 0x4, 0x80});  // new speed, remembered depth
    writer.set(0, 0, 1, {0, 0, 0x4, 0x07});  // new depth, remembered speed
    writer.set(0, 0, 2, {0, 0, 0x3, 0x00});  // remembered portamento speed
    writer.set(0, 0, 3, {0, 0, 0x3, 0x22});
    withModule(writer, [&] {
        // All four channels start with the same remembered values, so any difference afterwards
        // comes from the channel's own cell.
        for (int k = 0; k < 4; ++k) {
            channels[k].vibratoDepth = 5;
            channels[k].vibratoSpeed = 0x30;
            channels[k].portamentoSpeed = 9;
        }
        // One tick is enough, since the remembered values are filled in when the row is read,
        // before any slide or vibrato step.
        player::playTick();
        EXPECT_EQ(channels[0].vibratoDepth, 5);
        EXPECT_EQ(channels[0].vibratoSpeed, 0x80);
        EXPECT_EQ(channels[0].effectParameter, 0x85);
        EXPECT_EQ(channels[1].vibratoDepth, 7);
        EXPECT_EQ(channels[1].vibratoSpeed, 0x30);
        EXPECT_EQ(channels[1].effectParameter, 0x37);
        EXPECT_EQ(channels[2].portamentoSpeed, 9);
        EXPECT_EQ(channels[2].effectParameter, 9);
        EXPECT_EQ(channels[3].portamentoSpeed, 0x22);
    });
}

// Vibrato 0x4F: the position advances by 16 before it is read, so tick 1 reads sine entry 4 (98):
// (98 × 15) >> 7 = 11, and in the first half of the cycle the period sent is lowered: 428 gives
// 417 (frequency value 283), and 115 gives 104, limited to the smallest period 113.
TEST(Effects, VibratoLimitsThePeriodSent) {
    modwriter::ModWriter writer = onePatternModule();
    // The digits of 0x4F are speed 4, which gives the step of 16, and depth 15, the factor in the
    // product above.
    writer.set(0, 0, 0, {0, 0, 0x4, 0x4F});
    writer.set(0, 0, 1, {0, 0, 0x4, 0x4F});
    withModule(writer, [&] {
        playerState.speed = 10;
        channels[0].period = 428;
        channels[1].period = 115;
        channels[1].finetuneRow = 0;
        // The first call reads the row and leaves the vibrato position alone; the second is tick 1
        // and makes the single advance to 16. That needs a speed above 1, or the second call would
        // read row 1.
        player::playTick();
        player::playTick();
        EXPECT_EQ(channels[0].vibratoPosition, 16);
        // Vibrato alters only the frequency sent and never the stored period; otherwise each tick
        // would bend an already bent value and the pitch would drift.
        EXPECT_EQ(channels[0].period, 428);
        EXPECT_EQ(channels[0].frequency, 283);
        EXPECT_EQ(channels[1].frequency, 1045);
    });
}

// The parameter counts blocks of 256 bytes. 0x10 asks for 4096, beyond the 2000-byte sample, and
// is held at its last byte, 1999. Instrument 2 has no sample data, so its offset stays 0 rather
// than becoming a length of 0 minus 1.
TEST(Effects, SampleOffset) {
    struct Case {
        const char* name;
        Cell cell;
        std::uint16_t offset;
    };
    const Case kCases[] = {
        {"offset 0x04 × 256", {1, 428, 0x9, 0x04}, 1024},
        {"offset past the end of a 2000-byte sample", {1, 428, 0x9, 0x10}, 1999},
        {"offset 0 is no offset", {1, 428, 0x9, 0x00}, 0},
        {"offset on an empty sample", {2, 428, 0x9, 0x04}, 0},
    };
    for (const Case& c : kCases) {
        modwriter::ModWriter writer = onePatternModule();
        writer.set(0, 0, 0, c.cell);
        withModule(writer, [&] {
            player::playTick();
            EXPECT_EQ(channels[0].sampleOffset, c.offset) << c.name;
        });
    }
}

struct FlowCase {
    const char* name;
    Cell cell;
    std::uint16_t speed, tickCountdown;
    // Thousandths of 2^32, rounded down: F7D gives 125 × 2 / 5 = 50 ticks a second, and 50 × 2^32
    // / 1000 is 0x0CCCCCCC. F20 gives 12.8, cut to 12 before the step is worked out. Zero here
    // means the row left the step alone.
    std::uint32_t tickStep;
    // Zero also marks a case that does not leave the pattern. The value cannot clash with a real
    // result, because the position is already one past the order being played: a break into order
    // 1 leaves 2, and B02 leaves 3.
    std::uint16_t nextOrder;   // orderPosition after the next pattern has started
    std::uint16_t nextRow;     // row after the next pattern's first row
    std::uint16_t nextPeriod;  // channel 0's note there (pattern 1: 428 at row 0 and 20, 214 at 10)
};

// The break parameter is read as two decimal digits, even when the second is above 9: 1A is 1 × 10
// + 10 = row 20. B09 lies past the song length of 3 and so goes to restart position 1, which
// leaves order position 2.
TEST(Effects, SongFlow) {
    const FlowCase kCases[] = {
        {"pattern break D10 starts at row 10", {0, 0, 0xD, 0x10}, 6, 6, 0, 2, 11, 214},
        {"pattern break D1A starts at row 20", {0, 0, 0xD, 0x1A}, 6, 6, 0, 2, 21, 113},
        {"pattern break D70 starts at row 63", {0, 0, 0xD, 0x70}, 6, 6, 0, 2, 64, 856},
        {"pattern break D5E starts at row 0", {0, 0, 0xD, 0x5E}, 6, 6, 0, 2, 1, 428},
        {"position jump B02", {0, 0, 0xB, 0x02}, 6, 6, 0, 3, 1, 808},
        {"position jump past the song wraps to the restart", {0, 0, 0xB, 0x09}, 6, 6, 0, 2, 1, 428},
        {"F00 changes nothing", {0, 0, 0xF, 0x00}, 6, 6, 0, 0, 0, 0},
        {"F1F sets speed 31", {0, 0, 0xF, 0x1F}, 31, 31, 0, 0, 0, 0},
        {"F20 sets 12 ticks a second", {0, 0, 0xF, 0x20}, 6, 6, 0x03126E97, 0, 0, 0},
        {"F7D sets 50 ticks a second", {0, 0, 0xF, 0x7D}, 6, 6, 0x0CCCCCCC, 0, 0, 0},
        {"FFF sets 102 ticks a second", {0, 0, 0xF, 0xFF}, 6, 6, 0x1A1CAC08, 0, 0, 0},
    };
    for (const FlowCase& c : kCases) {
        SCOPED_TRACE(c.name);
        modwriter::ModWriter writer = onePatternModule();
        // Restart position 1 differs from the song's start, so a wrap to the restart cannot be
        // mistaken for one to order 0.
        writer.songLength(3).restartPosition(1).orders({0, 1, 2}).patternCount(3);
        writer.set(0, 0, 0, c.cell);
        // Each row a break can land on has its own period, so the period found on channel 0 shows
        // which row was really played, independently of the row counter.
        writer.set(1, 0, 0, {1, 428, 0, 0});
        writer.set(1, 10, 0, {1, 214, 0, 0});
        writer.set(1, 20, 0, {1, 113, 0, 0});
        writer.set(1, 63, 0, {1, 856, 0, 0});
        writer.set(2, 0, 0, {1, 808, 0, 0});
        withModule(writer, [&] {
            player::playTick();
            EXPECT_EQ(playerState.speed, c.speed);
            EXPECT_EQ(playerState.tickCountdown, c.tickCountdown);
            EXPECT_EQ(player::playbackClock.tickStep, c.tickStep);
            if (c.nextOrder == 0) {
                EXPECT_EQ(playerState.row, 1);
                // Leaves only the callback; the loop goes on to the next case.
                return;
            }
            // Row 64 is the end of the pattern: the effect does not jump at once, but lets the
            // current row last its full ticks before the next pattern starts.
            EXPECT_EQ(playerState.row, 64);
            // At speed 6 the first five calls finish the current row and the sixth reads the first
            // row of the next pattern.
            for (int t = 0; t < c.speed; ++t) {
                player::playTick();
            }
            EXPECT_EQ(playerState.orderPosition, c.nextOrder);
            EXPECT_EQ(playerState.row, c.nextRow);
            // The break row must be used up by the jump, or a later pattern would also start
            // part-way down.
            EXPECT_EQ(playerState.breakRow, 0);
            EXPECT_EQ(channels[0].period, c.nextPeriod);
        });
    }
}

}  // namespace
