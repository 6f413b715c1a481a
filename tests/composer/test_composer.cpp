// The composer's song source reader and instrument synthesis: notes to periods, cells to bytes,
// refused sources named by line, and loops that join without a step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "compose.hpp"
#include "instrument_synth.hpp"
#include "song_source.hpp"

namespace {

using composer::parseSong;
using composer::SourceError;

struct NoteCase {
    const char* name;
    int period;
};

// Finetune-0 periods of the three octaves (the player's period table).
TEST(ComposerNotes, NamesGiveTheFinetuneZeroPeriods) {
    // Going up an octave halves the period: C-1 at 856 becomes C-2 at 428, and A-1 at 508 becomes
    // A-2 at 254.
    for (const NoteCase& c :
         {NoteCase{"C-1", 856}, NoteCase{"C#1", 808}, NoteCase{"A-1", 508}, NoteCase{"C-2", 428},
          NoteCase{"A-2", 254}, NoteCase{"G#3", 135}, NoteCase{"B-3", 113}}) {
        EXPECT_EQ(composer::notePeriod(c.name, "here"), c.period) << c.name;
    }
    // C-4 and C-0 lie just outside the three octaves, H is no note letter here, lower case is
    // refused, and C# lacks its octave digit.
    for (const char* bad : {"C-4", "C-0", "H-2", "c-2", "C#"}) {
        EXPECT_THROW(composer::notePeriod(bad, "here"), SourceError) << bad;
    }
}

constexpr const char* kSong = R"(title test
channels 4
orders 00 01
restart 1
instrument 01 beep
    type tone
    cycle 32
pattern 00 first
00 | C-2 01 A04 | --- .. ... | --- .. ... | F#3 .. ED3 |
pattern 01 second
63 | --- .. D00 | --- .. ... | --- .. ... | --- .. ... |
)";

TEST(ComposerSource, RowsBecomeCellsOfTheirPatternAndChannel) {
    const composer::SongSource song = parseSong(kSong, "t.song");
    // Fatal on a wrong count, because the lines below index both patterns.
    ASSERT_EQ(song.patterns.size(), 2u);
    const modwriter::Cell& first = song.patterns[0].cells[0];
    EXPECT_EQ(first.period, 428);
    EXPECT_EQ(first.instrument, 1);
    EXPECT_EQ(first.effect, 0xA);
    EXPECT_EQ(first.param, 0x04);
    // Index 3 is row 0, channel 3. An instrument written as two dots reads as 0, and ED3 splits
    // into effect E and parameter D3.
    const modwriter::Cell& last = song.patterns[0].cells[3];
    EXPECT_EQ(last.period, 151);
    EXPECT_EQ(last.instrument, 0);
    EXPECT_EQ(last.effect, 0xE);
    EXPECT_EQ(last.param, 0xD3);
    // Cells are indexed as row * 4 + channel, so row 63 starts at 252. The pattern lists only that
    // row, so the unlisted rows before it must still take up their cells.
    EXPECT_EQ(song.patterns[1].cells[63 * 4].effect, 0xD);
    EXPECT_EQ(song.restart, 1);
}

TEST(ComposerSource, TheModuleHoldsOrdersRestartAndSignature) {
    const std::vector<std::uint8_t> file = composer::composeModule(parseSong(kSong, "t.song"));
    // The header takes 1084 bytes and each pattern 64 rows * 4 channels * 4 bytes = 1024. This has
    // to hold before the fixed offsets below are read; sample data may follow.
    ASSERT_GE(file.size(), 1084u + 2 * 1024u);
    EXPECT_EQ(file[950], 2);  // song length
    EXPECT_EQ(file[951], 1);  // restart position
    EXPECT_EQ(std::string(file.begin() + 1080, file.begin() + 1084), "M.K.");
    // Pattern 0, row 0, channel 0: C-2 (428 = 0x1AC), instrument 1, effect A04.
    EXPECT_EQ(file[1084], 0x01);
    EXPECT_EQ(file[1085], 0xAC);
    // The instrument number is split over two bytes: its high nibble, 0 here, sits above the
    // period's top bits in byte 1084, and its low nibble 1 sits above effect A, giving 0x1A.
    EXPECT_EQ(file[1086], 0x1A);
    EXPECT_EQ(file[1087], 0x04);
}

struct RefusedCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    const char* text;
    // A fragment that must occur somewhere in the error text, not the whole text.
    const char* message;
};

class RefusedSource : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSource, NamesTheLineAndTheRule) {
    try {
        parseSong(GetParam().text, "t.song");
        // Reached only if nothing was thrown. It records a fatal failure and returns from the
        // test, so a source that parses cannot pass unnoticed.
        FAIL() << "accepted";
    } catch (const SourceError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSource,
    ::testing::Values(
        RefusedCase{"TooFewCells", "orders 00\npattern 00 p\n00 | C-2 01 ... |\n",
                    "t.song:3: a row needs 4 cells, this one has 1"},
        RefusedCase{"RowsOutOfOrder",
                    "orders 00\npattern 00 p\n"
                    "05 | --- .. ... | --- .. ... | --- .. ... | --- .. ... |\n"
                    "04 | --- .. ... | --- .. ... | --- .. ... | --- .. ... |\n",
                    "t.song:4: rows must be listed in increasing order"},
        RefusedCase{
            "BadEffect",
            "orders 00\npattern 00 p\n00 | --- .. A4 | --- .. ... | --- .. ... | --- .. ... |\n",
            "t.song:3: an effect is three hexadecimal digits"},
        RefusedCase{
            "InstrumentOutOfRange",
            "orders 00\npattern 00 p\n00 | C-2 32 ... | --- .. ... | --- .. ... | --- .. ... |\n",
            "t.song:3: an instrument must be 1..31"},
        RefusedCase{"UnknownPatternInOrders", "orders 00 02\npattern 00 p\n",
                    "names pattern 2, which is not defined"},
        RefusedCase{"RestartPastTheOrders", "orders 00\nrestart 1\npattern 00 p\n",
                    "the restart position lies past the order list"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComposerSynth, AMisspeltParameterIsRefusedWithItsLine) {
    const composer::SongSource song = parseSong(
        "orders 00\ninstrument 01 x\n    type tone\n    cylce 32\npattern 00 p\n", "t.song");
    // The parse stays outside the try: the reader has to accept the unknown parameter and keep its
    // line, 4, for the synthesis to report.
    try {
        composer::synthesize(song.instruments[0], song.fileName);
        FAIL() << "accepted";
    } catch (const SourceError& e) {
        EXPECT_NE(std::string(e.what()).find("t.song:4: instrument 1 has no parameter \"cylce\""),
                  std::string::npos)
            << e.what();
    }
}

// A looped tone starts its loop on a zero crossing, and the step from the loop's last point back
// to its first is no larger than the steps inside the loop: no click at the seam.
TEST(ComposerSynth, ToneLoopsStartOnAZeroCrossingAndJoinWithoutAStep) {
    const composer::SongSource song = parseSong(
        "orders 00\n"
        "instrument 01 pad\n    type tone\n    cycle 64\n    chord 0 4 7\n    voices 2\n"
        "    detune 8\n    loop 8192\n    attack 100\n    rate A-2\n"
        "pattern 00 p\n",
        "t.song");
    const composer::SynthesizedInstrument pad =
        composer::synthesize(song.instruments[0], song.fileName);
    ASSERT_EQ(pad.loopLength, 8192u);
    // The loop runs to the very end of the sample, which is why p.back() below is the loop's last
    // point.
    ASSERT_EQ(pad.loopStart + pad.loopLength, pad.points.size());
    // Module files store loop positions in 16-bit words, so an odd start could not be written.
    EXPECT_EQ(pad.loopStart % 2, 0u);
    const auto& p = pad.points;
    // Sampled points seldom fall exactly on zero, so a start within 8 of it, on a scale reaching
    // 127, counts as the crossing.
    EXPECT_LE(std::abs(p[pad.loopStart]), 8);
    int largestStep = 0;
    // Starting one past the loop start keeps both points of each step inside the loop, so neither
    // the attack before it nor the seam itself raises the limit.
    for (std::size_t i = pad.loopStart + 1; i < p.size(); ++i) {
        largestStep = std::max(largestStep, std::abs(p[i] - p[i - 1]));
    }
    EXPECT_LE(std::abs(p[pad.loopStart] - p.back()), largestStep);
}

// A sample played once starts and ends on silence, so that neither its start nor its end clicks;
// the extra byte the upload adds after it repeats the last point, 0.
TEST(ComposerSynth, SamplesPlayedOnceStartAndEndOnSilence) {
    const composer::SongSource song = parseSong(
        "orders 00\n"
        "instrument 01 kick\n    type drum\n    pitch 200 50 20\n    tone 1 100\n"
        "    noise 0.5 10\n    length 120\n"
        "instrument 02 bell\n    type tone\n    wave sine\n    chord 0 12 17.57\n"
        "    loop 4096\n    decay 100\n    ring 200\n    sustain 0\n"
        "pattern 00 p\n",
        "t.song");
    // The bell gives a loop of 4096 but also sustain 0, and is expected to come out unlooped like
    // the drum.
    for (const composer::InstrumentRecipe& recipe : song.instruments) {
        const composer::SynthesizedInstrument made = composer::synthesize(recipe, song.fileName);
        // Guards front() and back() below, which are undefined on an empty vector.
        ASSERT_GE(made.points.size(), 8u) << recipe.name;
        EXPECT_EQ(made.loopLength, 0u) << recipe.name;
        // Sample lengths are also stored in words, so the count has to be even.
        EXPECT_EQ(made.points.size() % 2, 0u) << recipe.name;
        EXPECT_EQ(made.points.front(), 0) << recipe.name;
        EXPECT_EQ(made.points.back(), 0) << recipe.name;
        int peak = 0;
        for (const std::int8_t point : made.points) {
            peak = std::max(peak, std::abs(static_cast<int>(point)));
        }
        // The peak must be exactly full scale. A single point of -128 would give 128 and fail, so
        // the negative side is held to -127 as well.
        EXPECT_EQ(peak, 127) << recipe.name;
    }
}

TEST(ComposerSynth, RingingPartialsAreRefusedOnALoopedTone) {
    const composer::SongSource song = parseSong(
        "orders 00\ninstrument 01 x\n    type tone\n    ring 100\npattern 00 p\n", "t.song");
    // Only the synthesis may throw here; a SourceError from the parse above would fail the test.
    EXPECT_THROW(composer::synthesize(song.instruments[0], song.fileName), SourceError);
}

}  // namespace
