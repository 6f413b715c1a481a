// The run sequence after a load that failed: the reason on the console after the report line,
// the loader's code as the exit status, and neither player nor show started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mod_writer.hpp"
#include "support/program_run.hpp"

namespace {

constexpr char kTitleAndReport[] =
    "\r\ndaLumo PReSeNtS: Glimsa - PARTY VERSION!\r\n"
    "Gravis Ultrasound with 1024kb DRAM Detected at 220h\r\n";

struct FailedLoadCase {
    const char* name;
    bool missingFile;
    unsigned freeMemoryKb;
    int status;
    const char* message;
};

class FailedLoad : public ::testing::TestWithParam<FailedLoadCase> {};

TEST_P(FailedLoad, PrintsWhyAndEndsWithTheLoadersCode) {
    const FailedLoadCase& c = GetParam();
    machine::MachineConfig config = testsupport::testConfig();
    config.dos.directory = GLIMSA_SOURCE_DIR "/tests/module";
    // One four-channel pattern (64 paragraphs) and one small sample.
    modwriter::ModWriter writer;
    writer.instrument(1).data = {1, 2, 3, 4, 5, 6};
    const std::vector<std::uint8_t> module = writer.build();
    config.dos.builtinModule = module;
    config.dos.freeMemoryKb = c.freeMemoryKb;
    if (c.missingFile) {
        config.dos.moduleFile = GLIMSA_SOURCE_DIR "/tests/module/missing.mod";
    }
    const testsupport::ProgramRun run = testsupport::runProgram(config);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.console, std::string(kTitleAndReport) + c.message);
    // The load's file is closed and the program ends right after: no timer hook (the PIT's
    // control port), no video mode set.
    const std::size_t exitAt = run.trace.find("int 21 4c");
    ASSERT_NE(exitAt, std::string::npos);
    EXPECT_EQ(run.trace.find("out8 043"), std::string::npos);
    EXPECT_EQ(run.trace.find("int 10"), std::string::npos);
    EXPECT_EQ(run.trace.substr(exitAt), "int 21 4c0" + std::to_string(c.status) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedLoad,
    ::testing::Values(
        FailedLoadCase{"MissingFile", true, 600, 1, "Cannot open glimsa.mod\r\n"},
        FailedLoadCase{"NoMemoryForPatterns", false, 0, 3, "Not enough memory for glimsa.mod\r\n"},
        // The pattern takes 64 paragraphs and a header of 65 KB's 4,160: 4,095 are left.
        FailedLoadCase{"NoMemoryForTransferBuffer", false, 65, 3,
                       "Not enough memory for glimsa.mod\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
