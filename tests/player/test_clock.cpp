// The playback clock on the emulated PC, interrupt by interrupt: which interrupts are ticks, which
// run the two voice passes, which are passed on to the system's timer handler, that every one is
// acknowledged exactly once, the tick step for the tick rates in use, tempo changes that keep the
// phase, and what startPlayer and stopPlayer leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "player_harness.hpp"
#include "support/named_trace.hpp"

namespace {

using player_test::cardMachine;
using player_test::installModule;
using player_test::onePatternModule;
using player_test::resetPlayer;

// What one timer interrupt did, read from the port trace and the BIOS tick count.
struct InterruptRecord {
    unsigned acknowledgements = 0;  // OUT 20h,20h
    bool passedOn = false;          // the BIOS handler counted its tick
    bool tick = false;              // the sequencer ran (subTick reset to 0)
    bool rampDown = false;          // voices selected, no frequency written
    bool voiceUpdate = false;       // frequency control written
};

std::uint32_t biosTicks(const machine::Machine& m) {
    std::uint32_t ticks = 0;
    for (unsigned i = 0; i < 4; ++i) {
        ticks |= static_cast<std::uint32_t>(m.readMemory(0x46C + i)) << (8 * i);
    }
    return ticks;
}

// How many of the named lines are `what`, or start with `what` when `prefix` is set.
unsigned countOf(const std::vector<std::string>& lines, const std::string& what,
                 bool prefix = false) {
    return static_cast<unsigned>(std::count_if(
        lines.begin(), lines.end(),
        [&](const std::string& line) { return prefix ? line.rfind(what, 0) == 0 : line == what; }));
}

// A voice select on the card: "select v0" .. "select v31" (not a register's "select pan").
bool isVoiceSelect(const std::string& line) {
    return line.rfind("select v", 0) == 0 && line.size() > 8 &&
           std::isdigit(static_cast<unsigned char>(line[8])) != 0;
}

// Runs `count` timer interrupts after startPlayer on a module whose row 0 starts a note on
// channel 0; records[i] is interrupt i + 1.
std::vector<InterruptRecord> runInterrupts(machine::Machine& m, modwriter::ModWriter writer,
                                           unsigned count) {
    std::vector<InterruptRecord> records;
    m.trace().collect();
    m.run([&] {
        resetPlayer();
        installModule(writer);
        player::setSongDefaults();
        player::startPlayer();
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t from = m.trace().text().size();
            const std::uint32_t ticksBefore = biosTicks(m);
            m.advanceTo(m.pit().nextEventNs());
            const auto segment = testsupport::namedLines(m.trace().text().substr(from));
            ASSERT_EQ(countOf(segment, "irq 0"), 1u) << "interrupt " << i + 1;
            InterruptRecord record;
            record.acknowledgements = countOf(segment, "pic command <- 20");
            record.passedOn = biosTicks(m) == ticksBefore + 1;
            record.tick = player::playbackClock.subTick == 0;
            record.voiceUpdate = countOf(segment, "select frequency-control") > 0;
            record.rampDown =
                !record.voiceUpdate && std::any_of(segment.begin(), segment.end(), isVoiceSelect);
            records.push_back(record);
        }
    });
    return records;
}

modwriter::ModWriter noteOnRowZero() {
    modwriter::ModWriter writer = onePatternModule();
    writer.set(0, 0, 0, {1, 428, 0, 0});
    return writer;
}

TEST(PlaybackClock, InterruptTable) {
    machine::Machine m(cardMachine());
    const auto records = runInterrupts(m, noteOnRowZero(), 170);
    ASSERT_EQ(records.size(), 170u);
    struct Expect {
        unsigned interrupt;
        bool tick, rampDown, voiceUpdate, passedOn;
    };
    constexpr Expect kTable[] = {
        {1, false, false, false, false},  {20, false, false, false, false},
        {21, true, false, false, false},  {22, false, false, false, false},
        {24, false, false, false, false}, {25, false, true, false, false},
        {26, false, false, true, false},  {27, false, false, false, false},
        {40, false, false, false, false}, {41, true, false, false, false},
        {45, false, true, false, false},  {46, false, false, true, false},
        {54, false, false, false, false}, {55, false, false, false, true},
        {56, false, false, false, false}, {61, true, false, false, false},
        {110, false, false, false, true}, {165, false, true, false, true},
    };
    for (const Expect& e : kTable) {
        const InterruptRecord& r = records[e.interrupt - 1];
        EXPECT_EQ(r.tick, e.tick) << "interrupt " << e.interrupt;
        EXPECT_EQ(r.rampDown, e.rampDown) << "interrupt " << e.interrupt;
        EXPECT_EQ(r.voiceUpdate, e.voiceUpdate) << "interrupt " << e.interrupt;
        EXPECT_EQ(r.passedOn, e.passedOn) << "interrupt " << e.interrupt;
    }
    for (unsigned i = 1; i <= records.size(); ++i) {
        EXPECT_EQ(records[i - 1].acknowledgements, 1u) << "interrupt " << i;
        EXPECT_EQ(records[i - 1].passedOn, i % 55 == 0) << "interrupt " << i;
        EXPECT_EQ(records[i - 1].tick, i >= 21 && (i - 21) % 20 == 0) << "interrupt " << i;
    }
}

TEST(PlaybackClock, FirstTickPlaysRowZero) {
    machine::Machine m(cardMachine());
    modwriter::ModWriter writer = noteOnRowZero();
    m.run([&] {
        resetPlayer();
        installModule(writer);
        player::setSongDefaults();
        player::startPlayer();
        for (int i = 0; i < 20; ++i) {
            m.advanceTo(m.pit().nextEventNs());
        }
        EXPECT_EQ(player::channels[0].period, 0);
        EXPECT_EQ(player::playerState.row, 64);
        m.advanceTo(m.pit().nextEventNs());
        EXPECT_EQ(player::channels[0].period, 428);
        EXPECT_EQ(player::playerState.row, 1);
        EXPECT_EQ(player::playerState.orderPosition, 1);
    });
}

TEST(PlaybackClock, TickStepForRates) {
    struct Case {
        std::uint16_t hz;
        std::uint32_t step;
    };
    // floor(hz × 2^32 / 1000).
    constexpr Case kCases[] = {{50, 0x0CCCCCCC}, {12, 0x03126E97}, {102, 0x1A1CAC08}};
    for (const Case& c : kCases) {
        startup::resetProgramData();
        player::setTickRate(c.hz);
        EXPECT_EQ(player::playbackClock.tickStep, c.step) << c.hz << " ticks a second";
    }
}

// F20 (tempo 32: 12 ticks a second) on row 0, played by the 21st interrupt. The phase left by
// 21 steps of 0x0CCCCCCC (0x0CCCCCBC) carries on: 80 steps of 0x03126E97 reach the next carry, so
// the second tick is interrupt 101; a phase reset to 0 would need 84 (interrupt 105).
TEST(PlaybackClock, TempoChangeKeepsPhase) {
    modwriter::ModWriter writer = onePatternModule();
    writer.set(0, 0, 0, {0, 0, 0xF, 0x20});
    machine::Machine m(cardMachine());
    const auto records = runInterrupts(m, writer, 110);
    std::vector<unsigned> ticks;
    for (unsigned i = 1; i <= records.size(); ++i) {
        if (records[i - 1].tick) {
            ticks.push_back(i);
        }
    }
    EXPECT_EQ(ticks, (std::vector<unsigned>{21, 101}));
    EXPECT_EQ(player::playbackClock.tickStep, 0x03126E97u);
}

TEST(PlaybackClock, StartAndStopRestoreTheSystem) {
    machine::Machine m(cardMachine());
    modwriter::ModWriter writer = onePatternModule();
    m.run([&] {
        resetPlayer();
        installModule(writer);
        player::setSongDefaults();
        const pc::FarAddress systemTimer = pc::readInterruptVector(8);
        EXPECT_EQ(systemTimer,
                  (pc::FarAddress{machine::kBiosTimerHandlerOffset, machine::kBiosSegment}));
        player::channels[0].channelVolume = 33;
        player::channels[3].frequency = 500;
        player::startPlayer();
        EXPECT_EQ(m.pit().divisor(), 1193u);
        EXPECT_EQ(pc::readInterruptVector(8), pc::addressOf(player::handleTimerInterrupt));
        EXPECT_EQ(player::playbackClock.previousTimerHandler, systemTimer);
        EXPECT_EQ(player::playbackClock.subTick, 20);
        EXPECT_EQ(player::playbackClock.chainCountdown, 55);
        EXPECT_EQ(player::playbackClock.tickStep, 0x0CCCCCCCu);
        EXPECT_EQ(player::channels[0].channelVolume, 0);
        EXPECT_EQ(player::channels[3].frequency, 0);
        EXPECT_TRUE(m.interruptFlag());
        m.advanceTo(m.nowNs() + 30'000'000);

        m.trace().collect();
        const std::size_t from = m.trace().text().size();
        player::stopPlayer();
        const auto lines = testsupport::namedLines(m.trace().text().substr(from));
        EXPECT_EQ(pc::readInterruptVector(8), systemTimer);
        EXPECT_EQ(m.pit().divisor(), 65536u);
        EXPECT_TRUE(m.interruptFlag());
        // Mix control off, the timer back to 65,536, then every one of the 20 voices stopped,
        // voice 19 first.
        std::vector<std::string> want = {"mix-control <- 03", "pit control <- 36",
                                         "pit counter-0 <- 00", "pit counter-0 <- 00"};
        for (int voice = 19; voice >= 0; --voice) {
            std::string v = "v";
            v += std::to_string(voice);
            std::string select = "select ";
            select += v;
            want.insert(want.end(), {select, "select voice-control", v + " voice-control <- 03",
                                     "select ramp-control", v + " ramp-control <- 03"});
        }
        EXPECT_EQ(lines, want);
        const auto& voices = m.gf1()->state().voices;
        for (int voice = 0; voice < 20; ++voice) {
            EXPECT_EQ(voices[voice].control & 0x03, 0x03) << "voice " << voice;
        }
        // The system's own handler is back: the BIOS tick counts every interrupt.
        const std::uint32_t before = biosTicks(m);
        m.advanceTo(m.pit().nextEventNs());
        EXPECT_EQ(biosTicks(m), before + 1);
    });
}

}  // namespace
