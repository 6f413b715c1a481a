// The row sequencer on tiny modules built with the module writer: the song's walk through its
// orders (wrap with and without a usable restart position, a song length of 0, song lengths past
// the 128-entry order table), the instrument change and note decoding, speed 1, and a module whose
// patterns lie beyond the first 64 KB of pattern memory.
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

// Patterns 0..3 each say who they are with a note on channel 0 and end after row 0 (D00).
constexpr std::uint16_t kPatternNote[4] = {856, 428, 214, 113};

// Order entries beyond the given vector keep the writer's own setting, and the order table test
// below counts on those being pattern 0. A song length larger than the vector is therefore
// allowed.
modwriter::ModWriter signedPatterns(std::uint8_t songLength, std::uint8_t restart,
                                    std::vector<std::uint8_t> orders) {
    modwriter::ModWriter writer = onePatternModule();
    writer.songLength(songLength).restartPosition(restart).patternCount(4);
    for (std::size_t i = 0; i < orders.size(); ++i) {
        writer.order(static_cast<int>(i), orders[i]);
    }
    // The D00 on row 0 starts the next order on the following row. At speed 1 one tick then plays
    // one whole pattern, and channel 0's period tells which one it was.
    for (int p = 0; p < 4; ++p) {
        writer.set(p, 0, 0, {1, kPatternNote[p], 0xD, 0x00});
    }
    return writer;
}

// The length of `notes` also sets how many ticks are played, and `wraps` is the count after the
// last of them. Adding a note to a case can therefore change its wrap count too.
struct SongCase {
    const char* name;
    std::uint8_t songLength;
    std::uint8_t restart;
    std::vector<std::uint8_t> orders;
    std::vector<std::uint16_t> notes;  // channel 0's note on each played pattern
    std::uint16_t wraps;
};

TEST(Sequencer, SongWalk) {
    // A wrap counts when the next pattern starts, not when the last one ends. With length 2 and
    // restart 1, ticks 1 and 2 play orders 0 and 1, and ticks 3 to 5 each wrap to order 1: three
    // wraps. With restart 3 the wrap lands on order 3 (pattern 2, 214), which is already past the
    // length, so every later start wraps to it again. Length 0 wraps even on the first tick, hence
    // four wraps in four ticks.
    const SongCase kCases[] = {
        {"restart position within the song", 2, 1, {0, 1}, {856, 428, 428, 428, 428}, 3},
        {"restart position 120 or more goes to order 0",
         2,
         127,
         {0, 1},
         {856, 428, 856, 428, 856},
         2},
        {"restart position past the song repeats one pattern",
         2,
         3,
         {0, 1, 0, 2},
         {856, 428, 214, 214, 214},
         3},
        {"song length 0 wraps on every pattern start", 0, 0, {1, 0}, {428, 428, 428, 428}, 4},
        {"first tick plays row 0 of order 0", 3, 0, {2, 1, 0}, {214, 428, 856, 214}, 1},
    };
    for (const SongCase& c : kCases) {
        SCOPED_TRACE(c.name);
        withModule(signedPatterns(c.songLength, c.restart, c.orders), [&] {
            // The song defaults give speed 6, at which a row lasts six ticks and the recorded
            // periods would repeat. Speed 1 keeps one entry in `notes` per order played.
            playerState.speed = 1;
            std::vector<std::uint16_t> notes;
            for (std::size_t i = 0; i < c.notes.size(); ++i) {
                player::playTick();
                notes.push_back(channels[0].period);
            }
            EXPECT_EQ(notes, c.notes);
            EXPECT_EQ(playerState.wrapCount, c.wraps);
        });
    }
}

// A song length of 200: the order table ends at 127, and the song wraps after it.
TEST(Sequencer, SongLengthPastTheOrderTable) {
    // With no orders given, entries 0 to 126 all play pattern 0 (856). Only the last entry, 127,
    // is set to pattern 1, so 428 can be heard there and nowhere else.
    modwriter::ModWriter writer = signedPatterns(200, 0, {});
    writer.order(127, 1);
    withModule(writer, [&] {
        playerState.speed = 1;
        for (int i = 0; i < 127; ++i) {
            player::playTick();
            ASSERT_EQ(channels[0].period, 856) << "order " << i;
        }
        // This 128th tick plays order 127. The wrap count is still 0 afterwards, because the wrap
        // belongs to the next pattern start.
        player::playTick();
        EXPECT_EQ(channels[0].period, 428);
        EXPECT_EQ(playerState.wrapCount, 0);
        player::playTick();
        EXPECT_EQ(channels[0].period, 856);
        // The position moves on as soon as an order is fetched: after order 0 has been played it
        // already names order 1.
        EXPECT_EQ(playerState.orderPosition, 1);
        EXPECT_EQ(playerState.wrapCount, 1);
    });
}

TEST(Sequencer, SetSongDefaults) {
    withModule(onePatternModule(), [&] {
        // Two values that no default would produce, so that a reset of either field would show.
        // The function must leave both alone.
        playerState.breakRow = 5;
        playerState.rowPointer = 1234;
        player::setSongDefaults();
        // Row 64 is one past the last row and a countdown of 1 runs out on the next tick. Together
        // they make the first tick fetch order 0 and play its row 0 rather than wait out a row.
        EXPECT_EQ(playerState.row, 64);
        EXPECT_EQ(playerState.orderPosition, 0);
        EXPECT_EQ(playerState.speed, 6);
        EXPECT_EQ(playerState.tickCountdown, 1);
        EXPECT_EQ(playerState.breakRow, 5);
        EXPECT_EQ(playerState.rowPointer, 1234u);
        EXPECT_EQ(playerState.channelMask, 0x00FF);
    });
}

TEST(Sequencer, InstrumentWithoutNoteKeepsTheNotePlaying) {
    modwriter::ModWriter writer = onePatternModule();
    writer.instrument(2).data.assign(3000, 0);
    writer.instrument(2).volume = 20;
    writer.set(0, 0, 0, {1, 428, 0, 0});
    writer.set(0, 1, 0, {2, 0, 0, 0});
    withModule(writer, [&] {
        player::playTick();
        EXPECT_EQ(channels[0].trigger, player::kTriggerStart);
        // Cleared by hand so that the trigger found later can only come from row 1.
        channels[0].trigger = 0;
        // At the default speed 6 the first tick played row 0. Five more ticks finish that row and
        // the sixth plays row 1, which has an instrument but no note.
        for (int t = 0; t < 6; ++t) {
            player::playTick();
        }
        const player::ChannelState& ch = channels[0];
        EXPECT_EQ(ch.trigger, player::kTriggerSwitch);
        EXPECT_EQ(ch.channelVolume, 20);
        EXPECT_EQ(ch.instrument, 2);
        EXPECT_EQ(ch.previousInstrument, 1);
        EXPECT_EQ(ch.period, 428);
        // Instrument 1 lies at 0x1000 with 2000 bytes and a spare byte: instrument 2 at 0x17D1.
        EXPECT_EQ(ch.sampleStart.low, 0x17D1);
        EXPECT_EQ(ch.sampleStart.high, 0);
        EXPECT_EQ(ch.voiceEnd, 3000);
    });
}

// The slot values are card address, length, volume, finetune, loop start and loop length. The
// remaining fields are what the channel record must hold after the row.
struct InstrumentCase {
    const char* name;
    mod::SampleSlot slot;
    std::uint16_t volume, voiceMode, voiceEnd, voiceLoopStart, finetuneRow;
};

TEST(Sequencer, InstrumentChange) {
    // A voice mode of 8 means looping, and it takes a loop longer than 2 bytes. Loop 20 + 4 ends
    // at 24, while 160 + 80 = 240 is cut to the sample length of 200. A voice that plays once ends
    // at the sample length but still keeps its loop start, as the case with 20 shows. Finetune
    // 0x18 keeps 8.
    const InstrumentCase kCases[] = {
        {"volume 64 is taken as 63", {0x12345, 200, 64, 0, 0, 0}, 63, 0, 200, 0, 0},
        {"volume 200 is taken as 63", {0x12345, 200, 200, 0, 0, 0}, 63, 0, 200, 0, 0},
        {"loop of 2 bytes plays once", {0x12345, 200, 30, 0, 20, 2}, 30, 0, 200, 20, 0},
        {"loop of 0 bytes plays once", {0x12345, 200, 30, 0, 0, 0}, 30, 0, 200, 0, 0},
        {"loop of 4 bytes ends at the loop end", {0x12345, 200, 30, 0, 20, 4}, 30, 8, 24, 20, 0},
        {"loop past the sample ends at the sample end",
         {0x12345, 200, 30, 0, 160, 80},
         30,
         8,
         200,
         160,
         0},
        {"finetune byte above 15 keeps its low four bits",
         {0x12345, 200, 30, 0x18, 0, 0},
         30,
         0,
         200,
         0,
         8},
    };
    for (const InstrumentCase& c : kCases) {
        SCOPED_TRACE(c.name);
        modwriter::ModWriter writer = onePatternModule();
        writer.set(0, 0, 0, {1, 0, 0, 0});
        withModule(writer, [&] {
            // Overwriting the slot after the module is installed hands the sequencer these exact
            // values, even ones such as volume 200. It has to happen before the tick, which copies
            // the slot into the channel.
            mod::loadedModule.samples[0] = c.slot;
            player::playTick();
            const player::ChannelState& ch = channels[0];
            EXPECT_EQ(ch.channelVolume, c.volume);
            EXPECT_EQ(ch.voiceMode, c.voiceMode);
            EXPECT_EQ(ch.voiceEnd, c.voiceEnd);
            EXPECT_EQ(ch.voiceLoopStart, c.voiceLoopStart);
            EXPECT_EQ(ch.finetuneRow, c.finetuneRow);
            EXPECT_EQ(ch.sampleStart.low, 0x2345);
            EXPECT_EQ(ch.sampleStart.high, 0x1);
            EXPECT_EQ(ch.trigger, player::kTriggerSwitch);
        });
    }
}

// `notePeriod` is the note after table lookup and finetune, while `period` is what the channel
// sounds. They differ when a note is only a portamento target or is delayed; `period` then stays
// at its initial 0.
struct NoteCase {
    const char* name;
    Cell cell;
    std::uint8_t finetune;
    std::uint16_t notePeriod, period, trigger, instrument;
};

TEST(Sequencer, NoteDecoding) {
    // Period 430 lies between 453 and 428 and takes 453. Finetune 8 moves 428 to row 8 of the
    // period table, also 453. Trigger 2 is a started note and 1 an instrument change without one.
    // ED2 holds back both period and trigger, yet the instrument is already recorded.
    const NoteCase kCases[] = {
        {"note with finetune 0", {1, 428, 0, 0}, 0, 428, 428, 2, 1},
        {"note with finetune -8", {1, 428, 0, 0}, 8, 453, 453, 2, 1},
        {"note with finetune 7", {1, 428, 0, 0}, 7, 407, 407, 2, 1},
        {"period between two notes takes the lower note", {1, 430, 0, 0}, 0, 453, 453, 2, 1},
        {"period above 856 takes note 0", {1, 1000, 0, 0}, 0, 856, 856, 2, 1},
        {"channel without instrument: finetune row 0", {0, 428, 0, 0}, 8, 428, 428, 2, 0},
        {"instrument above 31 gives no instrument", {37, 428, 0, 0}, 8, 428, 428, 2, 0},
        {"tone portamento only sets the target", {1, 428, 3, 0}, 0, 428, 0, 1, 1},
        {"tone portamento with volume slide", {0, 428, 5, 0}, 0, 428, 0, 0, 0},
        {"note delay ED0 plays at once", {1, 428, 0xE, 0xD0}, 0, 428, 428, 2, 1},
        {"note delay ED2 holds the note", {1, 428, 0xE, 0xD2}, 0, 428, 0, 0, 1},
    };
    for (const NoteCase& c : kCases) {
        SCOPED_TRACE(c.name);
        modwriter::ModWriter writer = onePatternModule();
        writer.instrument(1).finetune = c.finetune;
        writer.set(0, 0, 0, c.cell);
        withModule(writer, [&] {
            // A non-zero phase, so that a reset to 0 can be told from a phase left alone.
            channels[0].vibratoPosition = 77;
            player::playTick();
            const player::ChannelState& ch = channels[0];
            EXPECT_EQ(ch.notePeriod, c.notePeriod);
            EXPECT_EQ(ch.period, c.period);
            EXPECT_EQ(ch.trigger, c.trigger);
            EXPECT_EQ(ch.instrument, c.instrument);
            // Only a started note resets the vibrato phase.
            EXPECT_EQ(ch.vibratoPosition, c.trigger == 2 ? 0 : 77);
            if (c.instrument == 0) {
                EXPECT_EQ(ch.sampleStart.low, 0);
                EXPECT_EQ(ch.sampleStart.high, 0);
            }
        });
    }
}

// At speed 1 every tick plays a row, so a portamento never moves.
TEST(Sequencer, SpeedOneRunsNoTickHandler) {
    modwriter::ModWriter writer = onePatternModule();
    writer.set(0, 0, 0, {1, 428, 0x1, 0x10});
    // The speed command sits on channel 1 because channel 0's effect is the portamento. It must
    // act within its own row: at the default speed 6, row 0 would go on for five more ticks and
    // the portamento would move 428.
    writer.set(0, 0, 1, {0, 0, 0xF, 0x01});
    writer.set(0, 1, 0, {0, 0, 0x1, 0x10});
    writer.set(0, 2, 0, {0, 0, 0x1, 0x10});
    withModule(writer, [&] {
        for (int t = 0; t < 3; ++t) {
            player::playTick();
            EXPECT_EQ(playerState.speed, 1);
            EXPECT_EQ(playerState.tickCountdown, 1);
            EXPECT_EQ(channels[0].period, 428);
            EXPECT_EQ(channels[0].ticksInRow, 0);
        }
        // The row counter names the next row to play, so it is 3 after rows 0, 1 and 2.
        EXPECT_EQ(playerState.row, 3);
    });
}

// Eight channels × 40 patterns: 80 KB of pattern memory. Pattern 33 starts at byte 67,584, past
// the first 64 KB; a 16-bit row position would read pattern 1 (67,584 - 65,536 = 2,048) instead.
TEST(Sequencer, PatternsPastTheFirst64Kilobytes) {
    modwriter::ModWriter writer;
    writer.signature("8CHN").channels(8).songLength(2).orders({33, 39}).patternCount(40);
    writer.instrument(1).data.assign(100, 0);
    // The decoy: a row position cut to 16 bits would land here and sound 856 instead of 428.
    writer.set(1, 0, 7, {1, 856, 0, 0});
    writer.set(33, 0, 7, {1, 428, 0, 0});
    writer.set(33, 63, 7, {1, 214, 0, 0});
    writer.set(39, 5, 7, {1, 113, 0, 0});
    withModule(writer, [&] {
        playerState.speed = 1;
        player::playTick();
        // A row takes 8 channels × 4 bytes = 32 bytes and a pattern 64 × 32 = 2048. The pointer
        // has already moved past the row just played, hence the extra 32.
        EXPECT_EQ(playerState.rowPointer, 33u * 2048 + 32);
        EXPECT_EQ(channels[7].period, 428);
        for (int r = 1; r < 64; ++r) {
            player::playTick();
        }
        EXPECT_EQ(channels[7].period, 214);
        // Six ticks play rows 0 to 5 of pattern 39. The note is on row 5, and the pointer ends at
        // row 6.
        for (int r = 0; r < 6; ++r) {
            player::playTick();
        }
        EXPECT_EQ(channels[7].period, 113);
        EXPECT_EQ(playerState.rowPointer, 39u * 2048 + 6 * 32);
    });
}

}  // namespace
