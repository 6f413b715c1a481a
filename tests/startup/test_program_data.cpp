// The program's data record and its one reset, and the playback start the show, glimsa-play and
// the fuzz target share.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "machine/machine.hpp"
#include "pc/pc.hpp"
#include "program/module/loader.hpp"
#include "program/player/player.hpp"
#include "program/show/end_scroller.hpp"
#include "program/show/intro.hpp"
#include "program/startup/program_data.hpp"
#include "program/startup/run_sequence.hpp"
#include "program/ultrasound/card_detect.hpp"
#include "support/program_run.hpp"

namespace {

constexpr std::uint64_t kHalfSecondNs = 500'000'000;

// Half a second of the built-in module through the shared start, leaving every record touched.
void playHalfASecond(machine::Machine& m) {
    // A failed ASSERT leaves only this lambda, not the calling test, which is why the caller
    // checks the records again before it relies on them.
    m.run([&m] {
        ultrasound::probeCard();
        ASSERT_EQ(startup::startPlayback("glimsa.mod", startup::CardReport::printed), 0);
        m.advanceTo(m.nowNs() + kHalfSecondNs);
    });
}

// Playback fills the card, module and player records; the show does not run here, so its records
// are written by hand.
TEST(ProgramData, ResetPutsEveryRecordBackToItsPowerOnValue) {
    machine::Machine m(testsupport::testConfig());
    playHalfASecond(m);
    show::introState.cursor = 1234;
    // Colour 255's blue and, below, the end of the last line-buffer row: a reset that clears only
    // the start of these arrays would be caught.
    show::introState.palette[767] = 9;
    show::scrollerState.startAddress = 80;
    show::scrollerState.lineBuffer.rows[17][319] = 1;
    // Proves that the records really differ from their power-on values; otherwise the checks below
    // could pass with a reset that does nothing.
    ASSERT_EQ(ultrasound::cardInfo.basePort, 0x220);
    ASSERT_NE(player::FrequencyTable[428], 0);
    ASSERT_NE(player::playbackClock.tickStep, 0u);
    ASSERT_NE(player::playerState.speed, 0);

    startup::resetProgramData();

    EXPECT_EQ(ultrasound::cardInfo.basePort, 0);
    // The explicit length makes the four zero bytes part of the comparison; without it the string
    // would end at the first.
    EXPECT_EQ(std::string(ultrasound::cardInfo.sizeText, 4), std::string(4, '\0'));
    // Power-on values are not all zero (0x200 here, then 8, 64 and 0x00FF), so clearing the memory
    // would not be enough.
    EXPECT_EQ(ultrasound::playerCard.basePort, 0x200);
    EXPECT_EQ(mod::loadedModule.channelCount, 8);
    EXPECT_EQ(mod::loadedModule.volumeScale, 64);
    EXPECT_EQ(mod::loadedModule.patternMemory, 0);
    EXPECT_EQ(mod::loadedModule.samples[0].length, 0);
    EXPECT_EQ(mod::loaderState.fileHandle, 0);
    EXPECT_EQ(mod::loaderState.cardWriteAddress.low, 0);
    EXPECT_EQ(player::playerState.channelMask, 0x00FF);
    EXPECT_EQ(player::playerState.speed, 0);
    EXPECT_EQ(player::playerState.rowPointer, 0u);
    for (const player::ChannelState& channel : player::channels) {
        EXPECT_EQ(channel.instrument, 0);
        EXPECT_EQ(channel.frequency, 0);
    }
    EXPECT_EQ(player::playbackClock.tickStep, 0u);
    EXPECT_EQ(player::playbackClock.previousTimerHandler, pc::FarAddress{});
    for (const std::uint16_t value : player::FrequencyTable) {
        ASSERT_EQ(value, 0);
    }
    EXPECT_EQ(show::introState.cursor, 0);
    EXPECT_EQ(show::introState.palette[767], 0);
    EXPECT_EQ(show::scrollerState.startAddress, 0);
    EXPECT_EQ(show::scrollerState.lineBuffer.rows[17][319], 0);
    // The size and port digits of the last report must be placeholders again; the $ ends a string
    // for DOS's print call.
    EXPECT_EQ(std::string(startup::programData.reportLine.text),
              "Gravis Ultrasound with ????kb DRAM Detected at ???h\r\n$");
}

TEST(ProgramData, ARunAfterAnotherInOneProcessWritesTheSamePorts) {
    // The second run finds the program's records as the first left them, as a test or a fuzz
    // input following another does; its reset must make it the same run, port for port.
    std::string traces[2];
    for (std::string& trace : traces) {
        // The machine is new in each round, but the program's records are global and outlive it,
        // so only the reset separates the runs.
        machine::Machine m(testsupport::testConfig());
        m.trace().collect();
        m.run([&m] {
            startup::resetProgramData();
            ultrasound::probeCard();
            ASSERT_EQ(startup::startPlayback("glimsa.mod"), 0);
            m.advanceTo(m.nowNs() + kHalfSecondNs);
            // The player is stopped before the module it plays from is freed.
            player::stopPlayer();
            mod::freeModule();
        });
        trace = m.trace().text();
    }
    // Guards the comparison below, which two empty traces would also pass.
    EXPECT_GT(traces[0].size(), 100'000u);
    // Compared as a bool so that a failure does not print both long traces.
    EXPECT_TRUE(traces[0] == traces[1]);
}

TEST(StartPlayback, StartsThePlayerOnlyWhenTheModuleLoaded) {
    struct Case {
        const char* name;
        unsigned freeMemoryKb;
        bool module;
        std::uint16_t error;
    };
    for (const Case c : {Case{"loaded", 600, true, 0}, Case{"no file", 600, false, 1},
                         Case{"no memory", 60, true, 3}}) {
        SCOPED_TRACE(c.name);
        machine::MachineConfig config = testsupport::testConfig();
        config.dos.freeMemoryKb = c.freeMemoryKb;
        if (!c.module) {
            // An empty built-in module leaves nothing to open under that name, which gives error
            // 1.
            config.dos.builtinModule = {};
        }
        machine::Machine m(config);
        m.run([&c] {
            startup::resetProgramData();
            // Read before the start, as the player's own handler goes into vector 8, the timer
            // interrupt.
            const pc::FarAddress systemTimer = pc::readInterruptVector(8);
            ultrasound::probeCard();
            EXPECT_EQ(startup::startPlayback("glimsa.mod"), c.error);
            // The vector must be unchanged exactly when loading failed: with error 0 it has to
            // differ, with 1 or 3 it has to be the same.
            EXPECT_EQ(pc::readInterruptVector(8) == systemTimer, c.error != 0);
            // There is a player to stop only after a successful start, while freeModule runs in
            // all three cases, failed loads included.
            if (c.error == 0) {
                player::stopPlayer();
            }
            mod::freeModule();
        });
    }
}

}  // namespace
