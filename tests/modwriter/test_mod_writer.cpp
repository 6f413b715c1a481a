// The module writer puts every field at its file offset: instrument records from offset 20, 30
// bytes each with big-endian words; song length, restart and orders after the last record; the
// signature at 1080; patterns from 1084 (600 without a signature); sample data after the patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mod_writer.hpp"

namespace {

using modwriter::Cell;
using modwriter::Layout;
using modwriter::ModWriter;

std::vector<std::int8_t> ramp(int count) {
    std::vector<std::int8_t> points;
    for (int i = 0; i < count; ++i) {
        points.push_back(static_cast<std::int8_t>(i + 1));
    }
    return points;
}

TEST(ModWriterTest, ThirtyOneInstrumentHeaderOffsets) {
    ModWriter w;
    w.signature("6CHN").channels(6).songLength(3).restartPosition(2).orders({0, 2, 1});
    auto& ins = w.instrument(3);  // record at 20 + 30 * 2 = 80
    ins.samples(ramp(200));
    ins.finetune = 0x0F;
    ins.volume = 0x40;
    ins.loopStart = 0x1234;
    ins.loopLength = 0xABCD;
    w.instrument(31).lengthWords = 0x0102;  // record at 20 + 30 * 30 = 920
    const auto f = w.build();

    EXPECT_EQ(f[102], 0x00);  // length 100 words, big-endian at 42 + 30 * 2
    EXPECT_EQ(f[103], 100);
    EXPECT_EQ(f[104], 0x0F);  // finetune
    EXPECT_EQ(f[105], 0x40);  // volume
    EXPECT_EQ(f[106], 0x12);  // loop start
    EXPECT_EQ(f[107], 0x34);
    EXPECT_EQ(f[108], 0xAB);  // loop length
    EXPECT_EQ(f[109], 0xCD);
    EXPECT_EQ(f[942], 0x01);  // instrument 31's length field at 42 + 30 * 30
    EXPECT_EQ(f[943], 0x02);
    EXPECT_EQ(f[950], 3);
    EXPECT_EQ(f[951], 2);
    EXPECT_EQ(f[952], 0);
    EXPECT_EQ(f[953], 2);
    EXPECT_EQ(f[954], 1);
    EXPECT_EQ(std::string(f.begin() + 1080, f.begin() + 1084), "6CHN");
    // Three patterns of 6 × 256 bytes, then instrument 3's 200 bytes.
    EXPECT_EQ(f.size(), 1084u + 3 * 1536 + 200);
}

TEST(ModWriterTest, FifteenInstrumentHeaderOffsets) {
    ModWriter w(Layout::Instruments15);
    w.songLength(5).restartPosition(1).orders({1, 0});
    auto& ins = w.instrument(15);  // record at 20 + 30 * 14 = 440
    ins.samples(ramp(6));
    ins.loopStart = 0x0007;
    ins.loopLength = 0x0102;
    const auto f = w.build();

    EXPECT_EQ(f[462], 0);  // length 3 words
    EXPECT_EQ(f[463], 3);
    EXPECT_EQ(f[466], 0x00);
    EXPECT_EQ(f[467], 0x07);
    EXPECT_EQ(f[468], 0x01);
    EXPECT_EQ(f[469], 0x02);
    EXPECT_EQ(f[470], 5);
    EXPECT_EQ(f[471], 1);
    EXPECT_EQ(f[472], 1);
    EXPECT_EQ(f[473], 0);
    EXPECT_EQ(f.size(), 600u + 2 * 1024 + 6);  // no signature; two four-channel patterns
    EXPECT_THROW(w.instrument(16), std::out_of_range);
}

TEST(ModWriterTest, TitleAndNamesArePaddedAndCut) {
    ModWriter w;
    w.title("song");
    w.instrument(1).name = "0123456789012345678901XX";  // 24 characters, 22 kept
    const auto f = w.build();
    EXPECT_EQ(std::string(f.begin(), f.begin() + 5), std::string("song\0", 5));
    EXPECT_EQ(std::string(f.begin() + 20, f.begin() + 42), "0123456789012345678901");
    EXPECT_EQ(f[42], 0);  // the name does not run into the length field
}

TEST(ModWriterTest, CellEncoding) {
    struct Case {
        Cell cell;
        std::array<std::uint8_t, 4> bytes;
    };
    const Case kCases[] = {
        {{0, 0, 0, 0}, {0x00, 0x00, 0x00, 0x00}},
        {{1, 428, 0x0C, 0x40}, {0x01, 0xAC, 0x1C, 0x40}},
        {{0x1F, 0x0FFF, 0x0F, 0xFF}, {0x1F, 0xFF, 0xFF, 0xFF}},
        {{0x10, 113, 0x03, 0x08}, {0x10, 0x71, 0x03, 0x08}},
        {{0x0F, 856, 0x0E, 0xC3}, {0x03, 0x58, 0xFE, 0xC3}},
        // Bits beyond the fields are dropped: period bit 12, effect bit 4.
        {{2, 0x1123, 0x1A, 0}, {0x01, 0x23, 0x2A, 0x00}},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(modwriter::encodeCell(c.cell), c.bytes)
            << "instrument " << int{c.cell.instrument} << " period " << c.cell.period;
    }
}

TEST(ModWriterTest, CellsLandAtPatternRowChannel) {
    ModWriter w;
    w.signature("8CHN").channels(8).orders({0, 1});
    w.set(1, 63, 7, {1, 428, 0x0C, 0x20});
    w.set(0, 1, 2, {0x12, 214, 0x04, 0x55});
    const auto f = w.build();
    // Pattern p, row r, channel c at 1084 + ((p × 64 + r) × 8 + c) × 4.
    const std::size_t last = 1084 + ((1 * 64 + 63) * 8 + 7) * 4;
    EXPECT_EQ(last + 4, 1084u + 2 * 2048);
    EXPECT_EQ(f[last], 0x01);
    EXPECT_EQ(f[last + 1], 0xAC);
    EXPECT_EQ(f[last + 2], 0x1C);
    EXPECT_EQ(f[last + 3], 0x20);
    const std::size_t second = 1084 + (1 * 8 + 2) * 4;
    EXPECT_EQ(f[second], 0x10);
    EXPECT_EQ(f[second + 1], 214);
    EXPECT_EQ(f[second + 2], 0x24);
    EXPECT_EQ(f[second + 3], 0x55);
}

TEST(ModWriterTest, ChannelCountIsIndependentOfTheSignature) {
    ModWriter w;
    w.signature("M.K.").channels(8);
    EXPECT_EQ(w.build().size(), 1084u + 2048);
    ModWriter other;
    other.signature("8CHN");  // channels stay 4
    EXPECT_EQ(other.build().size(), 1084u + 1024);
}

TEST(ModWriterTest, CellOnAChannelBeyondTheCountIsAnError) {
    ModWriter w;
    w.set(0, 0, 5, {1, 428, 0, 0});
    EXPECT_THROW(w.build(), std::logic_error);
}

TEST(ModWriterTest, PatternCountFollowsTheLargestOrderEntry) {
    struct Case {
        std::vector<std::pair<int, std::uint8_t>> orders;
        int patterns;
    };
    const Case kCases[] = {
        {{}, 1},                   // all zeros: one pattern
        {{{0, 3}, {1, 1}}, 4},     // largest among the played orders
        {{{0, 0}, {127, 9}}, 10},  // an entry beyond the song length counts too
        {{{5, 255}}, 256},
    };
    for (const auto& c : kCases) {
        ModWriter w;
        w.songLength(1);
        for (const auto& [position, pattern] : c.orders) {
            w.order(position, pattern);
        }
        EXPECT_EQ(w.storedPatternCount(), c.patterns);
        EXPECT_EQ(w.build().size(), 1084u + static_cast<std::size_t>(c.patterns) * 1024);
    }
}

TEST(ModWriterTest, PatternCountOverrideWritesExtraOrFewerPatterns) {
    ModWriter w;
    w.orders({0, 1});
    w.set(1, 0, 0, {1, 428, 0, 0});
    w.patternCount(3);
    EXPECT_EQ(w.build().size(), 1084u + 3 * 1024);
    w.patternCount(1);  // pattern 1 is left out of the file
    EXPECT_EQ(w.build().size(), 1084u + 1024);
}

TEST(ModWriterTest, SampleDataFollowsThePatternsInInstrumentOrder) {
    ModWriter w;
    w.orders({1});  // two patterns
    w.instrument(2).samples(std::vector<std::int8_t>{-1, -128, 127, 0});
    w.instrument(1).samples(std::vector<std::int8_t>{10, 11});
    const auto f = w.build();
    const std::size_t start = 1084 + 2 * 1024;
    EXPECT_EQ(w.sampleOffset(), start);
    ASSERT_EQ(f.size(), start + 6);
    const std::vector<std::uint8_t> tail(f.begin() + static_cast<std::ptrdiff_t>(start), f.end());
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{10, 11, 0xFF, 0x80, 0x7F, 0x00}));
}

TEST(ModWriterTest, LengthFieldCanDisagreeWithTheData) {
    ModWriter w;
    auto& ins = w.instrument(1);
    ins.samples(ramp(4));
    ins.lengthWords = 0x8000;  // claims 65,536 bytes, supplies 4
    const auto f = w.build();
    EXPECT_EQ(f[42], 0x80);
    EXPECT_EQ(f[43], 0x00);
    EXPECT_EQ(f.size(), 1084u + 1024 + 4);
}

TEST(ModWriterTest, TruncationCutsTheFileShort) {
    ModWriter w;
    w.instrument(1).samples(ramp(10));
    const auto whole = w.build();
    w.truncateAt(1100);
    const auto cut = w.build();
    ASSERT_EQ(cut.size(), 1100u);
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
    w.truncateAt(100000);  // beyond the end: nothing to cut
    EXPECT_EQ(w.build().size(), whole.size());
}

TEST(ModWriterTest, WriteFileStoresTheBuiltBytes) {
    ModWriter w;
    w.signature("FLT4").instrument(1).samples(ramp(8));
    const auto path = std::filesystem::path(GLIMSA_BINARY_DIR) / "modwriter_test.mod";
    w.writeFile(path);
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> read((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    EXPECT_EQ(read, w.build());
    std::filesystem::remove(path);
}

}  // namespace
