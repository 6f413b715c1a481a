// Card probe, reset and memory sizing, checked as port traces.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program/startup/program_data.hpp"
#include "program/ultrasound/card_detect.hpp"
#include "support/golden.hpp"
#include "support/program_run.hpp"

namespace {

// testConfig supplies the quiet console and the empty key input; only the card's base and memory
// size vary between tests.
machine::MachineConfig cardAt(std::uint16_t base, unsigned memoryKb = 1024) {
    machine::MachineConfig config = testsupport::testConfig();
    config.gf1 = machine::Gf1Config{base, memoryKb, 20};
    return config;
}

// The records are reset inside the run, just before the steps, and not afterwards. A test can
// therefore still read what the steps left in ultrasound::cardInfo once the trace is returned.
std::string traceOf(machine::MachineConfig config, void (*steps)()) {
    return testsupport::runProgram(std::move(config),
                                   [steps] {
                                       startup::resetProgramData();
                                       steps();
                                   })
        .trace;
}

// One port access from the trace: the value is the one written for an out and the one read for an
// in.
struct Access {
    std::string kind;
    unsigned port;
    unsigned value;
};

// The extraction takes four words at a time and ignores line ends, so it relies on four fields in
// each trace line; a shorter line would shift the ones after it. Lines of other kinds are passed
// over before their fields are parsed as hexadecimal.
std::vector<Access> accesses(const std::string& trace) {
    std::vector<Access> out;
    std::istringstream lines(trace);
    std::string time, kind, port, value;
    while (lines >> time >> kind >> port >> value) {
        if (kind.rfind("in", 0) == 0 || kind.rfind("out", 0) == 0) {
            out.push_back({kind, static_cast<unsigned>(std::stoul(port, nullptr, 16)),
                           static_cast<unsigned>(std::stoul(value, nullptr, 16))});
        }
    }
    return out;
}

// The bases the probe tried, in order: the base of every register-select write of 0x4C
// "hold in reset" that opens a try.
std::vector<unsigned> basesTried(const std::string& trace) {
    std::vector<unsigned> bases;
    const std::vector<Access> all = accesses(trace);
    // Written as i + 1 < size so that an empty trace ends the loop at once; size() - 1 would wrap
    // to a huge number.
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        const Access& select = all[i];
        const Access& data = all[i + 1];
        // The mask accepts 0x303, 0x313 and so on up to 0x3F3, whatever the base digit. For the
        // card at 0x240 the select port is 0x343, the data port 0x345, and 0x343 - 0x103 gives
        // 0x240 back. A try also ends with the same pair of writes, so a base equal to the last
        // one recorded is not added twice.
        if (select.kind == "out8" && (select.port & 0xF0F) == 0x303 && select.value == 0x4C &&
            data.port == select.port + 2 && data.value == 0 &&
            (bases.empty() || bases.back() != select.port - 0x103)) {
            bases.push_back(select.port - 0x103);
        }
    }
    return bases;
}

void probeOnly() {
    ultrasound::probeCard();
}
void probeAndReset() {
    ultrasound::probeCard();
    ultrasound::resetCard();
}
void probeResetAndSize() {
    ultrasound::probeCard();
    ultrasound::resetCard();
    ultrasound::sizeCardMemory();
}

TEST(CardProbe, CardAt200IsFoundFirstAndNoOtherBaseIsTouched) {
    const std::string trace = traceOf(cardAt(0x200), probeOnly);
    EXPECT_GOLDEN("probe_200.trace", trace);
    // Going on to base 0x210 would select a register through port 0x313, which lies outside both
    // ranges and fails here.
    for (const Access& a : accesses(trace)) {
        const bool cardPort =
            (a.port >= 0x200 && a.port <= 0x20F) || (a.port >= 0x300 && a.port <= 0x307);
        EXPECT_TRUE(cardPort) << a.kind << " " << std::hex << a.port;
    }
    EXPECT_EQ(basesTried(trace), std::vector<unsigned>{0x200});
    EXPECT_EQ(ultrasound::cardInfo.basePort, 0x200);
}

TEST(CardProbe, CardAt2F0IsFoundAfterTheFifteenEarlierBasesInOrder) {
    const std::string trace = traceOf(cardAt(0x2F0), probeOnly);
    EXPECT_GOLDEN("probe_2f0.trace", trace);
    std::vector<unsigned> expected;
    // Sixteen bases, 0x200 to 0x2F0: fifteen tries that find nothing and the one that finds the
    // card.
    for (unsigned base = 0x200; base <= 0x2F0; base += 0x10) {
        expected.push_back(base);
    }
    EXPECT_EQ(basesTried(trace), expected);
}

TEST(CardProbe, EveryTryHoldsResetPausesRunsPokesPeeksAndHoldsResetAgain) {
    // One try at 0x240, port by port: reset hold, 14 delay reads of 0x300, run, the two test
    // bytes (the 0x44 address byte as a 16-bit OUT), the read-back, reset hold.
    const std::vector<Access> all = accesses(traceOf(cardAt(0x240), probeOnly));
    std::vector<Access> expected = {{"out8", 0x343, 0x4C}, {"out8", 0x345, 0x00}};
    for (int i = 0; i < 14; ++i) {
        expected.push_back({"in8", 0x300, 0xFF});
    }
    const std::vector<Access> rest = {
        {"out8", 0x343, 0x4C},    {"out8", 0x345, 0x01},  // run
        {"out8", 0x343, 0x43},    {"out16", 0x344, 0x0000}, {"out8", 0x343, 0x44},
        {"out16", 0x345, 0x0000}, {"out8", 0x347, 0xAA},  // 0xAA at 0
        {"out8", 0x343, 0x43},    {"out16", 0x344, 0x0100}, {"out8", 0x343, 0x44},
        {"out16", 0x345, 0x0000}, {"out8", 0x347, 0x55},  // 0x55 at 0x100
        {"out8", 0x343, 0x43},    {"out16", 0x344, 0x0000}, {"out8", 0x343, 0x44},
        {"out16", 0x345, 0x0000}, {"in8", 0x347, 0xAA},   // read back 0
        {"out8", 0x343, 0x4C},    {"out8", 0x345, 0x00},  // hold again
    };
    // The whole try is now 35 accesses: 2 for the hold, 14 delay reads and 19 from the run to the
    // second hold.
    expected.insert(expected.end(), rest.begin(), rest.end());
    // The probe stops at the card, so its try is the last in the trace and is taken from the end.
    // The tries at 0x200 to 0x230 before it are not compared here.
    const std::vector<Access> found(all.end() - static_cast<std::ptrdiff_t>(expected.size()),
                                    all.end());
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found[i].kind, expected[i].kind) << "access " << i;
        EXPECT_EQ(found[i].port, expected[i].port) << "access " << i;
        EXPECT_EQ(found[i].value, expected[i].value) << "access " << i;
    }
    // Exactly three characters are taken, so the check does not depend on a terminating zero after
    // them.
    EXPECT_STREQ(std::string(ultrasound::cardInfo.portText, 3).c_str(), "240");
}

TEST(CardReset, WritesAndReadsInTheirOrder) {
    const std::string trace = traceOf(cardAt(0x240), probeAndReset);
    EXPECT_GOLDEN("reset_240.trace", trace);
    // After the probe's reads: 4C<-0, 14 delays, 4C<-1, 14 delays, 41/45/49 <- 0, 0E <- CE,
    // status read, three register reads, 32 voices stopped in ascending order, three reads, 4C<-7.
    const std::vector<Access> all = accesses(trace);
    // Port 0x342 selects the voice at this base, so the values written there give the order in
    // which the voices were visited.
    std::vector<unsigned> voices;
    for (const Access& a : all) {
        if (a.kind == "out8" && a.port == 0x342) {
            voices.push_back(a.value);
        }
    }
    // The count must hold before the loop below indexes the list; it also shows that no voice was
    // selected a second time.
    ASSERT_EQ(voices.size(), 32u);
    for (unsigned v = 0; v < 32; ++v) {
        EXPECT_EQ(voices[v], v);
    }
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2].port, 0x343u);
    EXPECT_EQ(all[all.size() - 2].value, 0x4Cu);
    EXPECT_EQ(all.back().value, 0x07u);
}

// testsMade counts the banks tried, including the missing one that ends the sizing. With 256 KB
// the first test already fails, so it is 1; with 1024 KB it is 4.
struct SizeCase {
    unsigned memoryKb;
    const char* sizeText;
    const char* golden;
    unsigned testsMade;
};

class CardSizing : public testing::TestWithParam<SizeCase> {};

TEST_P(CardSizing, StopsAtTheFirstMissingBank) {
    const SizeCase& c = GetParam();
    const std::string trace = traceOf(cardAt(0x240, c.memoryKb), probeResetAndSize);
    EXPECT_GOLDEN(c.golden, trace);
    // The size text is four characters, padded on the left with a space, as in " 768".
    EXPECT_EQ(std::string(ultrasound::cardInfo.sizeText, 4), c.sizeText);
    // Each test writes 0x44 with the bank's address bits 16..19 as a 16-bit OUT: 04, 08, 0C, 10.
    std::vector<unsigned> highs;
    const std::vector<Access> all = accesses(trace);
    for (std::size_t i = 1; i < all.size(); ++i) {
        // Bank tests are the only accesses wanted here. Writes with zero high address bits, such
        // as those of the probe at addresses 0 and 0x100, are left out.
        if (all[i].kind == "out16" && all[i].port == 0x345 && all[i].value != 0) {
            highs.push_back(all[i].value);
        }
    }
    const std::vector<unsigned> allHighs{0x04, 0x04, 0x08, 0x08, 0x0C, 0x0C, 0x10, 0x10};
    // Each bank test sets the high address twice, so the expected list is cut to two entries a
    // test: 768 KB makes 3 tests and gives 04 04 08 08 0C 0C.
    EXPECT_EQ(highs, std::vector<unsigned>(allHighs.begin(), allHighs.begin() + 2 * c.testsMade));
}

INSTANTIATE_TEST_SUITE_P(EachMemorySize, CardSizing,
                         testing::Values(SizeCase{256, " 256", "size_256.trace", 1},
                                         SizeCase{512, " 512", "size_512.trace", 2},
                                         SizeCase{768, " 768", "size_768.trace", 3},
                                         SizeCase{1024, "1024", "size_1024.trace", 4}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             // The test framework needs unique names made of plain letters and
                             // digits; the size gives kb256, kb512 and so on.
                             return "kb" + std::to_string(info.param.memoryKb);
                         });

TEST(CardProbe, NoCardTriesAllSixteenBasesThroughTheVgaPortsWithoutHarm) {
    machine::MachineConfig config = testsupport::testConfig("y");
    // Removes the card from the machine. The single host key y is there for the run to read, and
    // the probe must end with noSound set.
    config.gf1.reset();
    const std::string trace = traceOf(config, probeOnly);
    EXPECT_EQ(basesTried(trace).size(), 16u);
    EXPECT_EQ(ultrasound::cardInfo.noSound, 1);
}

// In these cases codes up to 0x5B, and those from 0x80 on, move up by 0x20 within eight bits,
// while 0x5C to 0x7F stay. So Y, 0x59, becomes 0x79 and meets y, which does not move; 0xE5 wraps
// round to 0x05. The neighbours 0x5B and 0x5C pin the edge, and 1 shows that digits move too.
TEST(KeyFolding, FoldsAsThePromptDoes) {
    const std::pair<unsigned, unsigned> cases[] = {
        {'y', 0x79},  {'Y', 0x79},  {'n', 0x6E},  {'N', 0x6E},  {'1', 0x51},  {0x1B, 0x3B},
        {0x00, 0x20}, {0xE5, 0x05}, {0x5B, 0x7B}, {0x5C, 0x5C}, {0x7F, 0x7F}, {0x80, 0xA0}};
    for (const auto& [key, folded] : cases) {
        EXPECT_EQ(ultrasound::foldKeyCode(static_cast<std::uint8_t>(key)), folded) << key;
    }
}

}  // namespace
