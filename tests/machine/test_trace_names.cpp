// The decoded view of the port trace: each access named from the hardware vocabulary, and golden
// traces compared on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/trace_names.hpp"
#include "support/golden.hpp"

namespace {

struct DecodeCase {
    std::vector<std::string> raw;
    std::vector<std::string> decoded;
};

class TraceNames : public testing::TestWithParam<DecodeCase> {};

TEST_P(TraceNames, NameDeviceVoiceAndRegister) {
    machine::TraceDecoder decoder;
    std::vector<std::string> decoded;
    for (const std::string& line : GetParam().raw) {
        decoded.push_back(decoder.decode(line));
    }
    EXPECT_EQ(decoded, GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TraceNames,
    testing::Values(
        // The selects carry over: the data write names voice 3's ramp control.
        DecodeCase{{"1.000 out8 322 03", "1.000 out8 323 0d", "1.000 out8 325 40"},
                   {"1.000 gf1 220 select v3", "1.000 gf1 220 select ramp-control",
                    "1.000 gf1 220 v3 ramp-control <- 40"}},
        // A read number answers with its register's name; a global register has no voice.
        DecodeCase{
            {"out8 342 05", "out8 343 8a", "in16 344 0020", "out8 343 4c", "out8 345 07"},
            {"gf1 240 select v5", "gf1 240 select position-high",
             "gf1 240 v5 position-high -> 0020", "gf1 240 select reset", "gf1 240 reset <- 07"}},
        // A byte to the data low port only latches; a word to the high port reaches the next.
        DecodeCase{{"out8 323 01", "out8 324 14", "out8 323 44", "out16 325 0005"},
                   {"gf1 220 select frequency-control", "gf1 220 v0 frequency-control low <- 14",
                    "gf1 220 select dram-address-high",
                    "gf1 220 dram-address-high <- 05 (word, 00 to the next port)"}},
        // Each base keeps its own selects.
        DecodeCase{{"out8 322 02", "out8 332 07", "out8 323 0c", "out8 325 09"},
                   {"gf1 220 select v2", "gf1 230 select v7", "gf1 220 select pan",
                    "gf1 220 v2 pan <- 09"}},
        DecodeCase{{"out8 220 03", "in8 226 00", "in8 227 aa", "out8 327 55", "in8 300 ff"},
                   {"gf1 220 mix-control <- 03", "gf1 220 irq-status -> 00", "gf1 220 2x7 -> aa",
                    "gf1 220 dram-data <- 55", "gf1 200 3x0 -> ff"}},
        // The VGA: word OUTs to an index port are index and value; the index is remembered.
        DecodeCase{{"out16 3c4 0f02", "out8 3d4 0c", "out8 3d5 1f", "in8 3da 09", "out8 3c8 05",
                    "out8 3c9 3f"},
                   {"vga seq map-mask <- 0f", "vga select crtc start-address-high",
                    "vga crtc start-address-high <- 1f", "vga input-status-1 -> 09",
                    "vga dac-write-index <- 05", "vga dac-data <- 3f"}},
        // The PC's own devices, and lines that are no port access, kept as they are.
        DecodeCase{
            {"5.000 irq 0", "5.000 out8 020 20", "out8 043 36", "out8 040 a9", "in8 060 01",
             "0.000 int 21 0900", "# ramp-down pass"},
            {"5.000 irq 0", "5.000 pic command <- 20", "pit control <- 36", "pit counter-0 <- a9",
             "keyboard data -> 01", "0.000 int 21 0900", "# ramp-down pass"}}));

TEST(TraceNames, GoldenTracesReportTheInterruptAndTheRegisterAtTheFirstDifference) {
    // A copy of a golden trace with one voice's frequency changed after the second interrupt.
    const std::string golden =
        "0.000 out8 322 00\n0.000 out8 323 01\n0.000 out16 324 0114\n1.000 irq 0\n"
        "1.000 out8 020 20\n2.000 irq 0\n2.000 out8 322 01\n2.000 out8 323 01\n"
        "2.000 out16 324 0171\n";
    std::string changed = golden;
    changed.replace(changed.rfind("0171"), 4, "0172");
    EXPECT_EQ(testsupport::compareTraceTexts("x.trace", golden, golden), "");
    const std::string message = testsupport::compareTraceTexts("x.trace", golden, changed);
    EXPECT_NE(message.find("after interrupt 2 (2.000 irq 0)"), std::string::npos) << message;
    EXPECT_NE(message.find("golden: 2.000 gf1 220 v1 frequency-control <- 0171"), std::string::npos)
        << message;
    EXPECT_NE(message.find("actual: 2.000 gf1 220 v1 frequency-control <- 0172"), std::string::npos)
        << message;
    EXPECT_EQ(message.find("line"), std::string::npos) << message;
}

}  // namespace
