// The program's console output and exit status on every start-up path.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.hpp"

namespace {

const std::string kTitle = "\r\ndaLumo PReSeNtS: Glimsa - PARTY VERSION!\r\n";
const std::string kWarning =
    "WARNING!! Gravis Ultrasound NOT found! Continue without sound? (Y/N) ";
const std::string kFatal = "FATAL: Internal error - please report (EDX=0F233Fh)";

std::string report(const std::string& size, const std::string& port) {
    return "Gravis Ultrasound with " + size + "kb DRAM Detected at " + port + "h\r\n";
}

struct PathCase {
    const char* name;
    bool card;
    std::uint16_t base;
    unsigned memoryKb;
    unsigned addressBits;
    std::string keys;  // bytes from the host's standard input
    std::string console;
    int status;
};

class StartupPath : public testing::TestWithParam<PathCase> {};

TEST_P(StartupPath, PrintsAndExitsAsTheRunSequenceDoes) {
    const PathCase& c = GetParam();
    machine::MachineConfig config = testsupport::testConfig(c.keys);
    if (c.card) {
        config.gf1 = machine::Gf1Config{c.base, c.memoryKb, c.addressBits};
    } else {
        config.gf1.reset();
    }
    // With a card, Escape held from early on makes the show end after its first frames,
    // whatever it shows. (Without a card a scheduled key would answer the prompt instead.)
    const auto shortShow = [](machine::Machine& m) {
        m.keyboard().schedulePress(machine::vga_timing::retraceStartNs(2), machine::kEscapeKey);
    };
    const testsupport::ProgramRun run = testsupport::runProgram(
        config, {}, c.card ? shortShow : std::function<void(machine::Machine&)>{});
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(run.status, c.status);
}

// Key codes fold to the exit status: 0x00-0x5B and 0x80-0xFF gain 0x20, 0x5C-0x7F stay.
INSTANTIATE_TEST_SUITE_P(
    AllPaths, StartupPath,
    testing::Values(
        PathCase{"card256", true, 0x220, 256, 20, "", kTitle + report(" 256", "220"), 0},
        PathCase{"card512at240", true, 0x240, 512, 20, "", kTitle + report(" 512", "240"), 0},
        PathCase{"card768", true, 0x260, 768, 20, "", kTitle + report(" 768", "260"), 0},
        PathCase{"card1024at200", true, 0x200, 1024, 20, "", kTitle + report("1024", "200"), 0},
        PathCase{"card1024at2f0", true, 0x2F0, 1024, 20, "", kTitle + report("1024", "2f0"), 0},
        PathCase{"noCardY", false, 0, 0, 20, "Y", kTitle + kWarning, 0},
        PathCase{"noCardy", false, 0, 0, 20, "y", kTitle + kWarning, 0},
        PathCase{"noCardn", false, 0, 0, 20, "n", kTitle + kWarning, 0x6E},
        PathCase{"noCardN", false, 0, 0, 20, "N", kTitle + kWarning, 0x6E},
        PathCase{"noCard1", false, 0, 0, 20, "1", kTitle + kWarning, 0x51},
        PathCase{"noCardEscape", false, 0, 0, 20, "\x1b", kTitle + kWarning, 0x3B},
        PathCase{"noCardEnter", false, 0, 0, 20, "\r", kTitle + kWarning, 0x2D},
        PathCase{"noCardCode0", false, 0, 0, 20, std::string(1, '\0'), kTitle + kWarning, 0x20},
        PathCase{"noCardCodeE5", false, 0, 0, 20, "\xe5", kTitle + kWarning, 0x05},
        PathCase{"noCardEndOfInput", false, 0, 0, 20, "", kTitle + kWarning, 0x3B},
        // With 24 address lines the fourth sizing test reaches 0x100000, past the 1 MB fitted:
        // every bank answered but "address 0" does not.
        PathCase{"fatal", true, 0x220, 1024, 24, "", kTitle + kFatal, 0x24}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(StartupPath, KeyScheduledOnTheCommandLineAnswersThePromptBeforeStandardInput) {
    machine::MachineConfig config = testsupport::testConfig("y");
    config.gf1.reset();
    const auto keyN = [](machine::Machine& m) {
        m.keyboard().schedulePress(machine::vga_timing::retraceStartNs(3),
                                   *machine::keyFromName("n"));
    };
    const testsupport::ProgramRun run = testsupport::runProgram(config, {}, keyN);
    EXPECT_EQ(run.status, 0x6E);
    // The wait for the key moved virtual time on to retrace 3, where the key was pressed.
    EXPECT_NE(run.trace.find("41628.599 int 21 4c6e"), std::string::npos) << run.trace;
}

}  // namespace
