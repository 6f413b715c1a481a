// Sample upload: five port writes per byte, the extra byte, samples back to back from card
// address 0 with the carry into the high address byte, and the card's 1 MB address limit.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "host/builtin_module.hpp"
#include "load_fixture.hpp"
#include "mod_writer.hpp"
#include "support/named_trace.hpp"

namespace {

using module_test::load;
using module_test::LoadOptions;
using modwriter::ModWriter;

// The writes of the upload by name: every port write before the pans (which begin with a voice
// select), without times: "select dram-address-low", "dram-address-low <- 0000", ...
std::vector<std::string> uploadWrites(const std::string& trace) {
    std::vector<std::string> out;
    for (const std::string& line : testsupport::namedLines(trace)) {
        const bool select = line.rfind("select ", 0) == 0;
        const bool voiceSelect = select && line.size() > 8 && line[7] == 'v' &&
                                 std::isdigit(static_cast<unsigned char>(line[8])) != 0;
        if (voiceSelect) {
            break;
        }
        // A named write carries "<-"; a write to a port nobody names keeps its raw "out" line.
        if (select || line.find(" <- ") != std::string::npos || line.rfind("out", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

// One byte to card memory: the address in two parts, then the byte through the data port.
std::vector<std::string> pokeAt(const std::string& low, const std::string& high,
                                const std::string& value) {
    return {"select dram-address-low", "dram-address-low <- " + low, "select dram-address-high",
            "dram-address-high <- " + high, "dram-data <- " + value};
}

TEST(SampleUpload, FivePortWritesPerByteThenTheLastByteAgain) {
    ModWriter writer;
    writer.instrument(1).data = {0x10, 0x81, 0x7F, 0x00, 0xFF, 0xC3};
    const auto loaded = load(writer.build());
    std::vector<std::string> expected;
    const char* lows[] = {"0000", "0001", "0002", "0003", "0004", "0005", "0006"};
    const char* values[] = {"10", "81", "7f", "00", "ff", "c3", "c3"};
    for (int i = 0; i < 7; ++i) {
        const auto poke = pokeAt(lows[i], "00", values[i]);
        expected.insert(expected.end(), poke.begin(), poke.end());
    }
    EXPECT_EQ(uploadWrites(loaded->loadTrace), expected);
    EXPECT_EQ(loaded->module.samples[0].cardAddress, 0u);
    EXPECT_EQ(loaded->cardWriteAddress(), 7u);
}

TEST(SampleUpload, SamplesLieBackToBackAndTheAddressCarriesMidSample) {
    ModWriter writer;
    writer.instrument(1).data.assign(65000, 0x11);
    writer.instrument(2).data.assign(518, 0x22);  // ends with its extra byte at 0x00FFEF
    writer.instrument(3).data = {};
    for (int i = 0; i < 0x20; ++i) {
        writer.instrument(4).data.push_back(static_cast<std::uint8_t>(0xC0 + i));
    }
    writer.instrument(5).data = {1, 2, 3, 4, 5, 6};
    const auto loaded = load(writer.build());
    const auto& slots = loaded->module.samples;
    EXPECT_EQ(slots[0].cardAddress, 0x000000u);
    EXPECT_EQ(slots[1].cardAddress, 0x00FDE9u);
    EXPECT_EQ(slots[3].cardAddress, 0x00FFF0u);
    EXPECT_EQ(slots[4].cardAddress, 0x010011u);
    EXPECT_EQ(loaded->cardWriteAddress(), 0x010018u);

    EXPECT_EQ(loaded->card(0x00FDE7), 0x11);  // sample 1's extra byte
    EXPECT_EQ(loaded->card(0x00FDE8), 0x11);
    EXPECT_EQ(loaded->card(0x00FDE9), 0x22);
    EXPECT_EQ(loaded->card(0x00FFEF), 0x22);
    for (std::uint32_t i = 0; i < 0x20; ++i) {
        EXPECT_EQ(loaded->card(0x00FFF0 + i), 0xC0 + i) << "offset " << i;
    }
    EXPECT_EQ(loaded->card(0x010010), 0xDF);
    EXPECT_EQ(loaded->card(0x010011), 1);
    EXPECT_EQ(loaded->card(0x010016), 6);
    EXPECT_EQ(loaded->card(0x010017), 6);
    EXPECT_EQ(loaded->card(0x010018), 0);

    // Around the carry: 0x00FFFF with high byte 0, then 0x010000 with high byte 1.
    const std::vector<std::string> writes = uploadWrites(loaded->loadTrace);
    const std::size_t at = 0xFFFFu * 5;
    ASSERT_GE(writes.size(), at + 10);
    const std::vector<std::string> around(writes.begin() + at, writes.begin() + at + 10);
    std::vector<std::string> expected = pokeAt("ffff", "00", "cf");
    const auto next = pokeAt("0000", "01", "d0");
    expected.insert(expected.end(), next.begin(), next.end());
    EXPECT_EQ(around, expected);
    // One poke per byte and per extra byte: 65,001 + 519 + 33 + 7.
    EXPECT_EQ(writes.size(), 0x010018u * 5);
}

struct LimitCase {
    const char* name;
    std::size_t lastButOneBytes;         // after sixteen samples of 65,534 bytes and one of 6
    std::vector<std::uint16_t> lengths;  // slots 16, 17, 18
    std::uint32_t cardWriteAddress;
};

class CardLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(CardLimit, ASampleThatWouldPass1MbAndAllAfterItStayOff) {
    const LimitCase& c = GetParam();
    ModWriter writer;
    for (int n = 1; n <= 16; ++n) {
        writer.instrument(n).data.assign(65534, static_cast<std::uint8_t>(n));
    }
    writer.instrument(17).data = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    writer.instrument(18).data.assign(c.lastButOneBytes, 0xB0);
    writer.instrument(19).data = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6};
    const auto loaded = load(writer.build(), LoadOptions{.trace = false});
    const auto& slots = loaded->module.samples;
    EXPECT_EQ(loaded->module.errorCode, 0);
    EXPECT_EQ(slots[15].length, 65534);
    EXPECT_EQ(slots[15].cardAddress, 983025u);
    EXPECT_EQ(loaded->card(1048559), 16);  // the extra byte of slot 15
    EXPECT_EQ(slots[16].cardAddress, 1048560u);
    EXPECT_EQ(loaded->card(1048566), 0xA6);
    EXPECT_EQ(slots[16].length, c.lengths[0]);
    EXPECT_EQ(slots[17].length, c.lengths[1]);
    EXPECT_EQ(slots[18].length, c.lengths[2]);
    EXPECT_EQ(slots[18].cardAddress, 0u);  // never uploaded
    EXPECT_EQ(loaded->cardWriteAddress(), c.cardWriteAddress);
    // Nothing wrapped round onto the first sample.
    EXPECT_EQ(loaded->card(0), 1);
    EXPECT_EQ(loaded->card(6), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CardLimit,
    ::testing::Values(
        // 1,048,567 + 8 + 1 = 1,048,576: fits exactly; the next one does not.
        LimitCase{"FitsExactly", 8, {6, 8, 0}, 1048576u},
        // 1,048,567 + 10 + 1 passes the limit: it and the 6-byte sample after it stay off.
        LimitCase{"OneBytePast", 10, {6, 0, 0}, 1048567u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SampleUpload, BanksTheCardLacksAreTheCardsBusiness) {
    ModWriter writer;
    for (int n = 1; n <= 5; ++n) {
        writer.instrument(n).data.assign(65534, static_cast<std::uint8_t>(0x30 + n));
    }
    const auto loaded = load(writer.build(), LoadOptions{.trace = false, .cardMemoryKb = 256});
    // All five are uploaded as written; the fifth starts at 262,140 and runs past 256 KB.
    EXPECT_EQ(loaded->module.samples[4].length, 65534);
    EXPECT_EQ(loaded->module.samples[4].cardAddress, 262140u);
    EXPECT_EQ(loaded->cardWriteAddress(), 327675u);
    EXPECT_EQ(loaded->card(262143), 0x35);
    EXPECT_EQ(loaded->card(262144), 0);
}

// Whatever module the binary carries, it must load: one of the two layouts, its kept samples
// back to back on the card from address 0.
TEST(BuiltinModule, LoadsAndPutsEveryKeptSampleOnTheCard) {
    const auto bytes = host::builtinModule();
    const auto loaded =
        load(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), LoadOptions{.trace = false});
    const mod::LoadedModule& module = loaded->module;
    EXPECT_EQ(module.errorCode, 0);
    EXPECT_NE(module.patternMemory, 0);
    std::uint32_t next = 0;
    int kept = 0;
    for (const mod::SampleSlot& slot : module.samples) {
        if (slot.length != 0) {
            EXPECT_EQ(slot.cardAddress, next);
            next += slot.length + 1u;
            ++kept;
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_EQ(loaded->cardWriteAddress(), next);
}

}  // namespace
