// The whole program's start-up with the built-in module, read from its port trace: the memory
// shrink, then the playback set-up, then the module file opened, read and closed, with one card
// memory write sequence per sample byte (and per extra byte) in between.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "program/module/loaded_module.hpp"
#include "program/startup/run_sequence.hpp"
#include "support/program_run.hpp"

namespace {

TEST(LoadTrace, ShrinkSetUpFileAndOneCardWritePerSampleByte) {
    machine::MachineConfig config = testsupport::testConfig();
    std::uint32_t sampleBytes = 0;
    // Escape held from the first retrace on: the show ends after a few frames.
    const auto shortShow = [](machine::Machine& m) {
        m.keyboard().schedulePress(machine::vga_timing::retraceStartNs(1), machine::kEscapeKey);
    };
    const testsupport::ProgramRun run = testsupport::runProgram(
        config,
        [&sampleBytes] {
            try {
                startup::glimsaMain();
            } catch (const machine::ProgramExit&) {
                for (const mod::SampleSlot& slot : mod::loadedModule.samples) {
                    sampleBytes += slot.length == 0 ? 0 : slot.length + 1u;
                }
                throw;
            }
        },
        shortShow);
    ASSERT_EQ(run.status, 0) << run.console;
    ASSERT_GT(sampleBytes, 0u);

    std::vector<std::string> services;  // "int 21 4a00" and the like, in order
    unsigned dramWrites = 0;            // writes of the card's DRAM data port (base 220 + 107)
    unsigned dramWritesDuringLoad = 0;
    bool loading = false;
    std::istringstream lines(run.trace);
    std::string time, kind, a, b;
    while (lines >> time >> kind >> a >> b) {
        if (kind == "int") {
            services.push_back(a + " " + b);
            if (a + " " + b == "21 3d00") {
                loading = true;
            } else if (a + " " + b == "21 3e00") {
                loading = false;
            }
        } else if (kind == "out8" && a == "327") {
            ++dramWrites;
            dramWritesDuringLoad += loading ? 1 : 0;
        }
    }
    const auto at = [&](const std::string& service) {
        for (std::size_t i = 0; i < services.size(); ++i) {
            if (services[i] == service) {
                return static_cast<long>(i);
            }
        }
        return -1L;
    };
    ASSERT_GE(at("21 4a00"), 0);
    EXPECT_LT(at("21 4a00"), at("21 3d00"));
    EXPECT_LT(at("21 3d00"), at("21 3f00"));
    EXPECT_LT(at("21 3f00"), at("21 3e00"));
    // The playback set-up (20 active voices, register 0E <- D3) comes before the file is opened.
    const auto setUp = run.trace.find("out8 323 0e\n");
    const auto activeVoices = run.trace.find("out8 325 d3\n", setUp);
    ASSERT_NE(activeVoices, std::string::npos);
    EXPECT_LT(activeVoices, run.trace.find("int 21 3d00"));
    // Every sample byte and every extra byte, each written once; the probe and the sizing wrote
    // the other six (AA and 55 at the first base, AA at each of the four bank tests).
    EXPECT_EQ(dramWritesDuringLoad, sampleBytes);
    EXPECT_EQ(dramWrites, sampleBytes + 6);
}

}  // namespace
