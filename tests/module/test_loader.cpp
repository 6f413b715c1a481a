// The module loader over small fixtures: both layouts and every signature, the pattern count,
// the pattern reads, instrument lengths, loops, long and cut-short files, memory failures and a
// missing file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "load_fixture.hpp"
#include "mod_writer.hpp"

namespace {

using module_test::kFreeParagraphs600Kb;
using module_test::load;
using module_test::LoadOptions;
using modwriter::Cell;
using modwriter::Layout;
using modwriter::ModWriter;

// A cell whose four file bytes are 11 23 fa 5b.
constexpr Cell kMarkCell{0x1F, 0x123, 0xA, 0x5B};
// The first two fields of the cell share bytes: 1F is split into 1 and F, the 1 going above the
// top digit of 123 to make 11 23 and the F going above the A to make fa. The parameter 5b stands
// alone.
const std::vector<std::uint8_t> kMarkBytes{0x11, 0x23, 0xFA, 0x5B};

// Reads one byte at a time through the fixture, so a range may cross a 64 KB boundary. The offset
// counts from the start of the pattern block, or from card address 0 when card is true.
std::vector<std::uint8_t> bytesAt(const module_test::Loaded& loaded, std::uint32_t offset,
                                  std::size_t count, bool card = false) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        out.push_back(card ? loaded.card(offset + i) : loaded.pattern(offset + i));
    }
    return out;
}

// The pans are taken from the voice state of the card model and not from the module structure, so
// a match shows that the loader's settings reached the card.
std::vector<std::uint8_t> pansOf(const module_test::Loaded& loaded, unsigned voices) {
    std::vector<std::uint8_t> out;
    for (unsigned v = 0; v < voices; ++v) {
        out.push_back(loaded.machine->gf1()->state().voices[v].pan);
    }
    return out;
}

// --- Layouts and signatures ---------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    Layout layout;
    const char* signature;
    int channels;
    // 1 for the 31-instrument layout, 0 for the older one with 15.
    std::uint8_t isExtended;
    // Expected scale by channel count: 64 for four channels, 48 for six, 32 for eight.
    std::uint16_t volumeScale;
    std::uint32_t lastCellOfPattern0;  // byte offset of row 63, last channel
    std::uint32_t pattern1;            // byte offset of pattern 1
    std::vector<std::string> dosCalls;
};

// DOS functions in call order: open, read the header, allocate the pattern block, read the
// patterns, allocate the transfer buffer, read the one sample, free the buffer, close. The pattern
// block is not freed here, since the loaded module goes on holding it.
const std::vector<std::string> kCalls31{"3d00", "3f00", "4800", "3f00",
                                        "4800", "3f00", "4900", "3e00"};
// The older layout is known only after the signature test has failed, so the file position is
// moved back (42) and the header read a second time. From the first allocation on, the order is
// the same as above.
const std::vector<std::string> kCalls15{"3d00", "3f00", "4200", "3f00", "4800",
                                        "3f00", "4800", "3f00", "4900", "3e00"};

// The parameterised tests run under the prefix "Signatures/", so the plain TEST further down can
// use the name Layouts too without belonging to this fixture.
class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, SelectChannelsScaleAndWhereThePatternsAndSamplesLie) {
    const LayoutCase& c = GetParam();
    ModWriter writer(c.layout);
    // The older layout has no signature field, so its case carries an empty string that must not
    // be handed to the writer.
    if (c.layout == Layout::Instruments31) {
        writer.signature(c.signature);
    }
    writer.channels(c.channels).songLength(2).restartPosition(1).orders({0, 1});
    // One mark goes in the last cell of pattern 0 and one in the first cell of pattern 1. They are
    // neighbours in memory, so a wrong channel count or pattern size moves at least one of them
    // off its expected offset.
    writer.set(0, 63, c.channels - 1, kMarkCell).set(1, 0, 0, kMarkCell);
    writer.instrument(1).data = {1, 2, 3, 4, 5, 6};

    const auto loaded = load(writer.build());
    const mod::LoadedModule& module = loaded->module;
    EXPECT_EQ(loaded->result, 0);
    EXPECT_EQ(module.errorCode, 0);
    EXPECT_EQ(module.isExtended, c.isExtended);
    EXPECT_EQ(module.channelCount, c.channels);
    EXPECT_EQ(module.volumeScale, c.volumeScale);
    EXPECT_EQ(module.songLength, 2);
    EXPECT_EQ(module.restartPosition, 1);
    EXPECT_EQ(module.orderTable[0], 0);
    EXPECT_EQ(module.orderTable[1], 1);
    EXPECT_NE(module.patternMemory, 0);
    EXPECT_EQ(bytesAt(*loaded, c.lastCellOfPattern0, 4), kMarkBytes);
    EXPECT_EQ(bytesAt(*loaded, c.pattern1, 4), kMarkBytes);
    EXPECT_EQ(module.samples[0].length, 6);
    // Six sample bytes, the last one repeated as the extra byte, then a 0 that shows the upload
    // stopped there.
    EXPECT_EQ(bytesAt(*loaded, 0, 8, true), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 6, 0}));
    EXPECT_EQ(loaded->dosCalls(), c.dosCalls);
    EXPECT_EQ(pansOf(*loaded, static_cast<unsigned>(c.channels)),
              (c.channels == 4   ? std::vector<std::uint8_t>{6, 9, 9, 6}
               : c.channels == 6 ? std::vector<std::uint8_t>{6, 6, 9, 9, 9, 6}
                                 : std::vector<std::uint8_t>{6, 6, 9, 9, 9, 9, 6, 6}));
    EXPECT_EQ(loaded->machine->dos().openFiles(), 0u);
}

// The offsets follow from 64 rows of 4-byte cells: six channels give 64 × 6 × 4 = 1,536 bytes per
// pattern, so pattern 1 starts at 1,536 and the last cell of pattern 0 at 1,532.
INSTANTIATE_TEST_SUITE_P(
    Signatures, Layouts,
    ::testing::Values(
        LayoutCase{"MK", Layout::Instruments31, "M.K.", 4, 1, 64, 1020, 1024, kCalls31},
        LayoutCase{"FLT4", Layout::Instruments31, "FLT4", 4, 1, 64, 1020, 1024, kCalls31},
        LayoutCase{"SixChannels", Layout::Instruments31, "6CHN", 6, 1, 48, 1532, 1536, kCalls31},
        LayoutCase{"EightChannels", Layout::Instruments31, "8CHN", 8, 1, 32, 2044, 2048, kCalls31},
        LayoutCase{"OCTA", Layout::Instruments31, "OCTA", 8, 1, 32, 2044, 2048, kCalls31},
        LayoutCase{"FifteenInstruments", Layout::Instruments15, "", 4, 0, 64, 1020, 1024,
                   kCalls15}),
    [](const auto& info) { return std::string(info.param.name); });

// Any other four bytes at 1080 make a 15-instrument module read from offset 0, whatever else
// the file holds: here the song length, restart and orders come from instrument 16's name.
TEST(Layouts, UnknownSignatureReadsTheOlderLayout) {
    // Two of these differ from accepted signatures only in letter case, so the comparison has to
    // be exact.
    for (const char* signature : {"m.k.", "CD81", "8chn"}) {
        SCOPED_TRACE(signature);
        ModWriter writer;
        writer.signature(signature).orders({0});
        // Instrument 16 starts at 20 + 15 × 30 = 470, which is where the older layout keeps its
        // song length. The four name bytes are therefore read as song length 7, restart 3 and the
        // first two orders, 1 and 2.
        writer.instrument(16).name = std::string("\x07\x03\x01\x02", 4);
        // The older order table covers bytes 472 to 599. A volume above 2 inside it would be taken
        // for a higher pattern number and spoil the count of three patterns checked below.
        for (int n = 16; n <= 20; ++n) {
            writer.instrument(n).volume = 0;  // bytes 495, 525, ... lie in the old order table
        }
        const auto loaded = load(writer.build());
        EXPECT_EQ(loaded->module.isExtended, 0);
        EXPECT_EQ(loaded->module.channelCount, 4);
        EXPECT_EQ(loaded->module.volumeScale, 64);
        EXPECT_EQ(loaded->module.songLength, 7);
        EXPECT_EQ(loaded->module.restartPosition, 3);
        EXPECT_EQ(loaded->module.orderTable[0], 1);
        EXPECT_EQ(loaded->module.orderTable[1], 2);
        EXPECT_EQ(loaded->module.errorCode, 0);
        // Three patterns of 1,024 bytes: 3,072 bytes = 192 paragraphs and one arena header.
        EXPECT_EQ(loaded->freeParagraphs(), kFreeParagraphs600Kb - 193);
    }
}

// --- Pattern count and the pattern reads
// ----------------------------------------------------------

struct PatternCountCase {
    const char* name;
    std::uint8_t songLength;
    std::vector<std::pair<int, std::uint8_t>> orders;
    unsigned blockParagraphs;  // patterns × 64
    // DOS reads that fill the pattern block. A read takes at most 65,535 bytes, so each full 64 KB
    // costs two, and a total that is a multiple of 64 KB ends with a read of 0 bytes: 4 × 2 + 1 =
    // 9 for 256 patterns.
    int patternReads;
};

class PatternCount : public ::testing::TestWithParam<PatternCountCase> {};

TEST_P(PatternCount, CoversEveryOrderEntryAndReadsInPiecesOf64Kb) {
    const PatternCountCase& c = GetParam();
    ModWriter writer;
    writer.songLength(c.songLength);
    for (const auto& [position, pattern] : c.orders) {
        writer.order(position, pattern);
    }
    const int patterns = writer.storedPatternCount();
    // The mark sits in the very last cell stored, so it must turn up in the last four bytes of the
    // block: with four patterns, 256 × 16 - 4 = 4,092. A count that is too low or too high misses
    // it.
    writer.set(patterns - 1, 63, 3, kMarkCell);
    // Pattern 63 ends at byte 65,535 and pattern 64 starts at 65,536, so these marks lie on both
    // sides of the 64 KB boundary. The final 5b of the first mark is the byte fetched by the
    // one-byte read, which makes a slip in splitting the reads visible.
    if (patterns > 64) {
        writer.set(63, 63, 3, kMarkCell).set(64, 0, 0, kMarkCell);
    }
    writer.instrument(1).data = {9, 8, 7, 6, 5, 4};

    const auto loaded = load(writer.build());
    EXPECT_EQ(loaded->module.errorCode, 0);
    // What stays allocated is the pattern block and its one-paragraph arena header; the transfer
    // buffer has already been given back.
    EXPECT_EQ(loaded->freeParagraphs(), kFreeParagraphs600Kb - c.blockParagraphs - 1);
    EXPECT_EQ(loaded->patternReads(), c.patternReads);
    EXPECT_EQ(bytesAt(*loaded, c.blockParagraphs * 16 - 4, 4), kMarkBytes);
    if (patterns > 64) {
        EXPECT_EQ(bytesAt(*loaded, 65532, 8),
                  (std::vector<std::uint8_t>{0x11, 0x23, 0xFA, 0x5B, 0x11, 0x23, 0xFA, 0x5B}));
    }
    // The samples come from right after the last pattern.
    EXPECT_EQ(bytesAt(*loaded, 0, 7, true), (std::vector<std::uint8_t>{9, 8, 7, 6, 5, 4, 4}));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, PatternCount,
    ::testing::Values(
        // All zero: one pattern, one read of 1,024 bytes.
        PatternCountCase{"AllZero", 1, {}, 64, 1}, PatternCountCase{"SongLengthZero", 0, {}, 64, 1},
        // Order entries beyond the song length still count.
        PatternCountCase{"HigherPatternsPastSongLength", 1, {{0, 0}, {1, 3}, {100, 2}}, 256, 1},
        // Exactly 65,536 bytes: 65,535 + 1, then a read of 0 bytes.
        PatternCountCase{"Exactly64Kb", 1, {{0, 63}}, 4096, 3},
        // Entry 255: 256 patterns, 262,144 bytes: four pieces of 65,535 + 1, then 0 bytes.
        PatternCountCase{"Entry255", 1, {{127, 255}}, 16384, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Instruments
// ------------------------------------------------------------------------------------

TEST(Instruments, ShortSamplesAreSkippedInTheFileAndTakeNoCardMemory) {
    // Samples of one or two words are dropped and three words is the shortest kept. The dropped
    // bytes still have to be passed over in the file: otherwise E1 to E6 would land on the card
    // where instrument 5's 21 to 26 belong.
    ModWriter writer;
    writer.instrument(1).data = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16};  // 3 words
    writer.instrument(2).data = {};                                    // 0 words
    writer.instrument(3).data = {0xE1, 0xE2};                          // 1 word
    writer.instrument(4).data = {0xE3, 0xE4, 0xE5, 0xE6};              // 2 words
    writer.instrument(5).data = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26};  // 3 words
    const auto loaded = load(writer.build());
    const auto& slots = loaded->module.samples;
    EXPECT_EQ(slots[0].length, 6);
    EXPECT_EQ(slots[0].cardAddress, 0u);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(slots[i].length, 0) << "slot " << i;
        EXPECT_EQ(slots[i].cardAddress, 0u) << "slot " << i;
    }
    EXPECT_EQ(slots[4].length, 6);
    // Instrument 1 takes seven card bytes, six of data and the extra one, and the three dropped
    // slots add nothing, so the next kept sample starts at 7.
    EXPECT_EQ(slots[4].cardAddress, 7u);
    EXPECT_EQ(loaded->cardWriteAddress(), 14u);
    EXPECT_EQ(bytesAt(*loaded, 0, 15, true),
              (std::vector<std::uint8_t>{0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x16, 0x21, 0x22, 0x23,
                                         0x24, 0x25, 0x26, 0x26, 0x00}));
}

// Finetune is masked, not sign-extended: 0x1F gives 15, 0x25 gives 5, and 8 stays 8. The volumes
// run from 60 to 240 and come through unclipped.
TEST(Instruments, VolumeAsStoredAndTheLowFourBitsOfFinetune) {
    ModWriter writer;
    const std::uint8_t finetunes[] = {0, 7, 8, 15, 0x1F, 0x25, 0xF8};
    const std::uint16_t expected[] = {0, 7, 8, 15, 15, 5, 8};
    for (int i = 0; i < 7; ++i) {
        writer.instrument(i + 1).finetune = finetunes[i];
        writer.instrument(i + 1).volume = static_cast<std::uint8_t>(60 + 30 * i);
    }
    const auto loaded = load(writer.build());
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(loaded->module.samples[i].finetune, expected[i]) << "slot " << i;
        EXPECT_EQ(loaded->module.samples[i].volume, 60 + 30 * i) << "slot " << i;
    }
}

// The inputs are raw header words. The expected values are in bytes, as the sample slot holds them
// after the load.
struct LoopCase {
    const char* name;
    Layout layout;
    std::uint16_t lengthWords;
    std::uint16_t loopStart;   // header word
    std::uint16_t loopLength;  // header word
    std::uint16_t length;      // expected, bytes
    std::uint16_t expectedStart;
    std::uint16_t expectedLength;
};

class Loops : public ::testing::TestWithParam<LoopCase> {};

// The loop start is kept even when it lies past the sample, and the length is cut to what remains
// after it, down to 0. In CutAtTheEnd, words 80 and 40 double to 160 and 80; since 240 passes the
// sample's 200 bytes, the length becomes 40.
TEST_P(Loops, AreDoubledInTheNewLayoutAndCutAtTheSampleEnd) {
    const LoopCase& c = GetParam();
    ModWriter writer(c.layout);
    writer.instrument(1).data.assign(static_cast<std::size_t>(c.lengthWords) * 2, 0x40);
    writer.instrument(1).loopStart = c.loopStart;
    writer.instrument(1).loopLength = c.loopLength;
    // Nothing below reads the trace, and a full-length sample alone makes 65,535 × 5 = 327,675
    // port writes.
    const auto loaded = load(writer.build(), LoadOptions{.trace = false});
    const mod::SampleSlot& slot = loaded->module.samples[0];
    EXPECT_EQ(slot.length, c.length);
    EXPECT_EQ(slot.loopStart, c.expectedStart);
    EXPECT_EQ(slot.loopLength, c.expectedLength);
}

// The long cases guard against 16-bit arithmetic. In TailLoopOfALongSample, 200 + 65,400 = 65,600
// would wrap to 64 and seem to lie inside the sample, leaving the loop uncut. In
// LongSampleStartPastKept, a start of 33,000 words doubles to 66,000 and is held at 65,535 instead
// of wrapping to 464.
INSTANTIATE_TEST_SUITE_P(
    Cases, Loops,
    ::testing::Values(
        LoopCase{"Doubled", Layout::Instruments31, 100, 10, 20, 200, 20, 40},
        LoopCase{"AsBytesInOldLayout", Layout::Instruments15, 100, 10, 20, 200, 10, 20},
        LoopCase{"ReachesTheEnd", Layout::Instruments31, 100, 80, 20, 200, 160, 40},
        LoopCase{"CutAtTheEnd", Layout::Instruments31, 100, 80, 40, 200, 160, 40},
        LoopCase{"CutAtTheEndOldLayout", Layout::Instruments15, 100, 80, 150, 200, 80, 120},
        LoopCase{"StartsAtTheEnd", Layout::Instruments31, 100, 100, 4, 200, 200, 0},
        LoopCase{"StartsPastTheEnd", Layout::Instruments15, 100, 300, 4, 200, 300, 0},
        LoopCase{"StartPast16BitsOldLayout", Layout::Instruments15, 100, 0xFFF0, 0x20, 200, 0xFFF0,
                 0},
        LoopCase{"NoSampleNoLoop", Layout::Instruments31, 2, 0, 1, 0, 0, 0},
        // A long sample keeps 65,534 bytes; doubled loop values are cut to them.
        LoopCase{"LongSampleWholeLoop", Layout::Instruments31, 40000, 0, 40000, 65534, 0, 65534},
        LoopCase{"LongSampleCut", Layout::Instruments31, 40000, 20000, 20000, 65534, 40000, 25534},
        // Start and length add up past 16 bits: the sum is made without overflow, and the loop
        // is cut at the end as any other, in either layout.
        LoopCase{"LongSampleSumPast16Bits", Layout::Instruments31, 40000, 30000, 40000, 65534,
                 60000, 5534},
        LoopCase{"TailLoopOfALongSample", Layout::Instruments31, 32767, 100, 32700, 65534, 200,
                 65334},
        LoopCase{"TailLoopOfALongSampleOldLayout", Layout::Instruments15, 32767, 200, 65400, 65534,
                 200, 65334},
        LoopCase{"SumPast16BitsOldLayout", Layout::Instruments15, 32767, 0x10, 0xFFF0, 65534, 0x10,
                 65518},
        LoopCase{"WholeWordsOldLayout", Layout::Instruments15, 32767, 0xFFFF, 0xFFFF, 65534, 0xFFFF,
                 0},
        LoopCase{"LongSampleStartPastKept", Layout::Instruments31, 40000, 33000, 2, 65534, 65535,
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Instruments, ALongSampleKeeps65534BytesAndTheNextIsReadFromItsOwnPlace) {
    ModWriter writer;
    std::vector<std::uint8_t> data(80000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The i >> 8 term keeps the data from repeating every 256 bytes, so a block copied from
        // 256 bytes too early or too late does not match by chance.
        data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    }
    writer.instrument(1).data = data;  // length field 40,000 words
    // The loader has to pass over the 80,000 - 65,534 = 14,466 bytes it does not keep before it
    // reads this sample; otherwise the tail of instrument 1 would be uploaded in its place.
    writer.instrument(2).data = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46};
    const auto loaded = load(writer.build(), LoadOptions{.trace = false});
    const auto& slots = loaded->module.samples;
    EXPECT_EQ(slots[0].length, 65534);
    EXPECT_EQ(slots[1].length, 6);
    EXPECT_EQ(slots[1].cardAddress, 65535u);
    EXPECT_EQ(loaded->cardWriteAddress(), 65542u);
    bool same = true;
    // The loop stops at the first wrong byte, so a bad upload reports one failure and not
    // thousands.
    for (std::uint32_t i = 0; i < 65534 && same; ++i) {
        same = loaded->card(i) == data[i];
        EXPECT_TRUE(same) << "card byte " << i;
    }
    // Card byte 65,533 is the last one kept and 65,534 its repeat. Instrument 2 follows from
    // 65,535 to 65,540, with its own repeat at 65,541.
    EXPECT_EQ(bytesAt(*loaded, 65533, 9, true),
              (std::vector<std::uint8_t>{data[65533], data[65533], 0x41, 0x42, 0x43, 0x44, 0x45,
                                         0x46, 0x46}));
}

// --- Files that end early ---------------------------------------------------------------------

// Four channels, one pattern; instrument 1 holds 16 bytes 1..16, instrument 2 six bytes 0x41...
ModWriter cutShortModule() {
    ModWriter writer;
    // The mark fills bytes 1,020 to 1,023 of the pattern: lost when the file is cut inside the
    // patterns, still present when it is cut inside a sample.
    writer.set(0, 63, 3, kMarkCell);
    writer.instrument(1).data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    writer.instrument(2).data = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46};
    return writer;
}

TEST(CutShort, InTheHeaderTheFileReadsAsTheOlderLayout) {
    // Each cut leaves the signature at 1,080 to 1,083 incomplete; 1,082 keeps just two of its four
    // bytes. A short header is still not an error, so errorCode stays 0.
    for (std::size_t cut : {1u, 20u, 600u, 1082u}) {
        SCOPED_TRACE(cut);
        ModWriter writer = cutShortModule();
        writer.truncateAt(cut);
        const auto loaded = load(writer.build(), LoadOptions{.dirtyMemory = true});
        EXPECT_EQ(loaded->module.errorCode, 0);
        EXPECT_EQ(loaded->module.isExtended, 0);
        EXPECT_EQ(loaded->machine->dos().openFiles(), 0u);
        // The transfer buffer is given back; only the pattern memory is still held.
        module_test::runOn(*loaded, [] { mod::freeModule(); });
        EXPECT_EQ(loaded->freeParagraphs(), kFreeParagraphs600Kb);
    }
}

TEST(CutShort, InThePatternsTheRestReadsAsZero) {
    ModWriter writer = cutShortModule();
    // The file keeps 1,000 of the pattern's 1,024 bytes, so the last 24, mark included, must be
    // zero. That check means something only if the memory did not start out as zero.
    writer.truncateAt(1084 + 1000);
    const auto loaded = load(writer.build(), LoadOptions{.dirtyMemory = true});
    EXPECT_EQ(loaded->module.errorCode, 0);
    EXPECT_EQ(loaded->module.isExtended, 1);
    EXPECT_EQ(bytesAt(*loaded, 1000, 24), std::vector<std::uint8_t>(24, 0));
    // The header is whole, so both samples keep their stated lengths although none of their data
    // is in the file. Zeroes are uploaded for them and the card address still moves on by 16 + 1 +
    // 6 + 1 = 24.
    EXPECT_EQ(loaded->module.samples[0].length, 16);
    EXPECT_EQ(loaded->module.samples[1].length, 6);
    EXPECT_EQ(bytesAt(*loaded, 0, 24, true), std::vector<std::uint8_t>(24, 0));
    EXPECT_EQ(loaded->cardWriteAddress(), 24u);
}

TEST(CutShort, InASampleTheRestAndEveryLaterSampleReadAsZero) {
    ModWriter writer = cutShortModule();
    // The file ends ten bytes into instrument 1. Its last byte then reads as zero, and so does the
    // extra byte that repeats it. Instrument 2 must come out as zeroes too, not as old contents of
    // the transfer buffer.
    writer.truncateAt(1084 + 1024 + 10);
    const auto loaded = load(writer.build(), LoadOptions{.dirtyMemory = true});
    EXPECT_EQ(loaded->module.errorCode, 0);
    EXPECT_EQ(bytesAt(*loaded, 1020, 4), kMarkBytes);
    EXPECT_EQ(bytesAt(*loaded, 0, 25, true),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0}));
    EXPECT_EQ(loaded->cardWriteAddress(), 24u);
}

// --- Memory and a missing file ------------------------------------------------------------------

TEST(Memory, NoRoomForThePatterns) {
    ModWriter writer;
    writer.signature("8CHN").channels(8).songLength(3).orders({0, 0, 0});
    writer.instrument(1).data = {1, 2, 3, 4, 5, 6};
    // A volume other than zero in the file makes the 0 checked below meaningful: the instrument
    // entries are not filled in when the pattern allocation fails.
    writer.instrument(1).volume = 50;
    // One 8-channel pattern needs 128 paragraphs; 1 KB is 64.
    const auto loaded = load(writer.build(), LoadOptions{.freeMemoryKb = 1});
    const mod::LoadedModule& module = loaded->module;
    EXPECT_EQ(loaded->result, 3);
    EXPECT_EQ(module.errorCode, 3);
    // Layout, channels, scale and song length are set before the allocation, so they hold the
    // file's values even after error 3.
    EXPECT_EQ(module.isExtended, 1);
    EXPECT_EQ(module.channelCount, 8);
    EXPECT_EQ(module.volumeScale, 32);
    EXPECT_EQ(module.songLength, 3);
    EXPECT_EQ(module.patternMemory, 0);
    EXPECT_EQ(module.samples[0].length, 0);
    EXPECT_EQ(module.samples[0].volume, 0);
    EXPECT_EQ(loaded->card(0), 0);
    // The pans are set on this failure path as well.
    EXPECT_EQ(pansOf(*loaded, 8), (std::vector<std::uint8_t>{6, 6, 9, 9, 9, 9, 6, 6}));
    // There is no free (49) because no block was obtained, but the file is still closed.
    EXPECT_EQ(loaded->dosCalls(), (std::vector<std::string>{"3d00", "3f00", "4800", "3e00"}));
    EXPECT_EQ(loaded->machine->dos().openFiles(), 0u);
}

TEST(Memory, NoRoomForTheTransferBuffer) {
    ModWriter writer;
    writer.set(0, 0, 0, kMarkCell);
    writer.instrument(1).data = {1, 2, 3, 4, 5, 6};
    // 65 KB = 4,160 paragraphs: the pattern (64 + 1) leaves 4,095, one short of 4,096.
    const auto loaded = load(writer.build(), LoadOptions{.freeMemoryKb = 65});
    const mod::LoadedModule& module = loaded->module;
    EXPECT_EQ(module.errorCode, 3);
    // This failure comes after the patterns were read, so the module still owns their block and
    // freeModule is needed to give it back.
    EXPECT_NE(module.patternMemory, 0);
    EXPECT_EQ(bytesAt(*loaded, 0, 4), kMarkBytes);
    EXPECT_EQ(module.samples[0].length, 0);
    EXPECT_EQ(module.samples[0].volume, 0);
    EXPECT_EQ(loaded->card(0), 0);
    EXPECT_EQ(pansOf(*loaded, 4), (std::vector<std::uint8_t>{6, 9, 9, 6}));
    EXPECT_EQ(loaded->freeParagraphs(), 4095u);
    EXPECT_EQ(loaded->dosCalls(),
              (std::vector<std::string>{"3d00", "3f00", "4800", "3f00", "4800", "3e00"}));
    module_test::runOn(*loaded, [] { mod::freeModule(); });
    EXPECT_EQ(loaded->freeParagraphs(), 4160u);

    // One KB more and both blocks fit.
    const auto enough = load(writer.build(), LoadOptions{.freeMemoryKb = 66});
    // 66 KB is 4,224 paragraphs. The pattern block and its header leave 4,159, enough for the
    // 4,096 of the buffer and a header of its own.
    EXPECT_EQ(enough->module.errorCode, 0);
    EXPECT_EQ(enough->module.samples[0].length, 6);
}

TEST(MissingFile, ChangesNothingAndTouchesNoCard) {
    const auto loaded = load({}, LoadOptions{.fileExists = false});
    EXPECT_EQ(loaded->result, 1);
    const mod::LoadedModule& module = loaded->module;
    EXPECT_EQ(module.errorCode, 1);
    EXPECT_EQ(module.isExtended, 0);
    // Eight channels with scale 64 is a pair that no layout case above produces: these are the
    // values the module holds before a load, left alone because the open failed.
    EXPECT_EQ(module.channelCount, 8);
    EXPECT_EQ(module.volumeScale, 64);
    EXPECT_EQ(module.songLength, 0);
    EXPECT_EQ(module.restartPosition, 0);
    EXPECT_EQ(module.patternMemory, 0);
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(module.orderTable[i], 0) << "order " << i;
    }
    for (const mod::SampleSlot& slot : module.samples) {
        // The fields are combined with OR, so the result is 0 exactly when all six of them are 0.
        EXPECT_EQ(slot.cardAddress | slot.length | slot.volume | slot.finetune | slot.loopStart |
                      slot.loopLength,
                  0u);
    }
    // One open call and nothing else: no read, no close, no card access.
    std::istringstream lines(loaded->loadTrace);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) {
        // Each trace line starts with a time and a space, which are cut off so that only the event
        // is compared.
        all.push_back(line.substr(line.find(' ') + 1));
    }
    EXPECT_EQ(all, (std::vector<std::string>{"int 21 3d00"}));
    EXPECT_EQ(loaded->freeParagraphs(), kFreeParagraphs600Kb);
}

TEST(FreeModule, GivesThePatternMemoryBackOnce) {
    ModWriter writer;
    writer.instrument(1).data = {1, 2, 3, 4, 5, 6};
    const auto loaded = load(writer.build());
    EXPECT_EQ(loaded->freeParagraphs(), kFreeParagraphs600Kb - 65);
    loaded->machine->trace().collect();
    // The length so far marks where the load's own trace ends, so only lines added by the two
    // freeModule calls are compared.
    const std::size_t before = loaded->machine->trace().text().size();
    module_test::runOn(*loaded, [] {
        mod::freeModule();
        mod::freeModule();
    });
    EXPECT_EQ(loaded->freeParagraphs(), kFreeParagraphs600Kb);
    EXPECT_EQ(loaded->module.patternMemory, 0);
    const std::string calls = loaded->machine->trace().text().substr(before);
    // Only the first line's time is removed and the rest is compared whole, so a second DOS free,
    // or any other traced event, would make this fail.
    EXPECT_EQ(calls.substr(calls.find(' ') + 1), "int 21 4900\n");
}

}  // namespace
