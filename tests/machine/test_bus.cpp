// The I/O bus and the machine's core: port decode, trace lines, the vector table, the clock.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "machine/machine.hpp"
#include "pc/pc.hpp"
#include "support/program_run.hpp"

namespace {

using machine::Machine;

TEST(Bus, UnclaimedPortsReadFFAndSwallowWrites) {
    machine::MachineConfig config = testsupport::testConfig();
    config.gf1.reset();
    const auto run = testsupport::runProgram(config, [] {
        pc::out8(0x2A0, 0x12);
        EXPECT_EQ(pc::in8(0x2A0), 0xFF);
        EXPECT_EQ(pc::in16(0x310), 0xFFFF);
    });
    EXPECT_EQ(run.trace, "0.000 out8 2a0 12\n0.000 in8 2a0 ff\n0.000 in16 310 ffff\n");
}

TEST(Bus, RefusesTwoDevicesOnOnePort) {
    machine::MachineConfig config = testsupport::testConfig();
    // At 2D0 the card's 3D0-3D7 would lie on the VGA's CRT controller ports.
    config.gf1 = machine::Gf1Config{0x2D0, 1024, 20};
    EXPECT_THROW(Machine{config}, std::invalid_argument);
    config.gf1 = machine::Gf1Config{0x2C0, 1024, 20};
    EXPECT_THROW(Machine{config}, std::invalid_argument);
}

TEST(Bus, SixteenBitOutToAByteDeviceReachesTwoPorts) {
    // The VGA's sequencer takes index and value as one 16-bit OUT to 3C4.
    Machine m(testsupport::testConfig());
    m.run([] { pc::out16(0x3C4, 0x0F02); });
    EXPECT_EQ(m.vga().state().sequencerIndex, 0x02);
    EXPECT_EQ(m.vga().state().sequencer[2], 0x0F);
}

TEST(Bus, ThePortMapGivesEachPortsWidthAndWhetherItIsPolled) {
    // The card at 240: only its data low port (344) takes whole words; the 8-bit data port and
    // the select ports get two byte accesses. Only the VGA's input status is polled.
    machine::MachineConfig config = testsupport::testConfig();
    config.gf1 = machine::Gf1Config{0x240, 1024, 20};
    Machine m(config);
    struct Case {
        std::uint16_t port;
        bool word;
        bool polled;
    };
    for (const Case c :
         {Case{0x344, true, false}, Case{0x345, false, false}, Case{0x343, false, false},
          Case{0x347, false, false}, Case{0x240, false, false}, Case{0x3DA, false, true},
          Case{0x3D4, false, false}, Case{0x2A0, false, false}}) {
        EXPECT_EQ(m.bus().isWordPort(c.port), c.word) << std::hex << c.port;
        EXPECT_EQ(m.bus().isPolledPort(c.port), c.polled) << std::hex << c.port;
    }
    // A 16-bit OUT to 345 is two byte writes: the high data byte, then 346 (nothing there).
    m.run([] {
        pc::out8(0x343, 0x43);
        pc::out16(0x344, 0x1234);
        pc::out8(0x343, 0x44);
        pc::out16(0x345, 0x0005);
    });
    EXPECT_EQ(m.gf1()->state().dramAddressLow, 0x1234);
    EXPECT_EQ(m.gf1()->state().dramAddressHigh, 0x05);
}

TEST(Machine, VectorTableStartsWithTheBiosTimerHandlerOnVector8) {
    Machine m(testsupport::testConfig());
    m.run([] {
        const pc::FarAddress timer = pc::readInterruptVector(8);
        EXPECT_EQ(timer.segment, 0xF000);
        EXPECT_EQ(timer.offset, 0xFEA5);
        // The table lives in memory at 0000:0020 (offset word, then segment word).
        EXPECT_EQ(pc::readMemory(0, 0x20), 0xA5);
        EXPECT_EQ(pc::readMemory(0, 0x21), 0xFE);
        EXPECT_EQ(pc::readMemory(0, 0x22), 0x00);
        EXPECT_EQ(pc::readMemory(0, 0x23), 0xF0);
    });
}

int programTicks = 0;
void countingHandler() {
    ++programTicks;
    pc::out8(0x20, 0x20);
}

TEST(Machine, TimerInterruptsReachTheHandlerOnVector8AtTheirTimes) {
    // The BIOS leaves the timer at divisor 65536: one interrupt every 65536 / 1193182 s.
    Machine m(testsupport::testConfig());
    m.trace().collect();
    programTicks = 0;
    m.run([&m] {
        pc::writeInterruptVector(8, pc::addressOf(countingHandler));
        m.advanceTo(machine::kNsPerSecond);  // one second: 18 interrupts
    });
    EXPECT_EQ(programTicks, 18);
    // The first at 54925.4 us (65536 / 1193182 s, rounded up to the next ns).
    EXPECT_NE(m.trace().text().find("54925.402 irq 0\n54925.402 out8 020 20\n"), std::string::npos)
        << m.trace().text().substr(0, 200);
}

TEST(Machine, NoInterruptWhileTheFlagIsClearAndTheHeldOneComesWhenItIsSet) {
    Machine m(testsupport::testConfig());
    programTicks = 0;
    m.run([&m] {
        pc::writeInterruptVector(8, pc::addressOf(countingHandler));
        pc::disableInterrupts();
        m.advanceTo(200'000'000);  // three timer periods pass
        EXPECT_EQ(programTicks, 0);
        pc::enableInterrupts();  // the controller held one request
        EXPECT_EQ(programTicks, 1);
    });
}

TEST(Machine, BiosTimerHandlerCountsTheDaysTicks) {
    Machine m(testsupport::testConfig());
    m.run([&m] { m.advanceTo(10 * machine::kNsPerSecond); });
    // 10 s at 1193182 / 65536 Hz = 182 ticks, counted at 0040:006C.
    const unsigned ticks = m.readMemory(0x46C) | m.readMemory(0x46D) << 8;
    EXPECT_EQ(ticks, 182u);
}

TEST(Machine, RetraceStartsAtLine412OfEachFrame) {
    // 800 dots a line at 25.175 MHz, 449 lines a frame: retrace 1 at line 412 = 13092.353 us,
    // retrace 2 one frame (14268.057 us) later.
    EXPECT_EQ(machine::vga_timing::retraceStartNs(1), 13'092'353u);
    EXPECT_EQ(machine::vga_timing::retraceStartNs(2), 27'360'476u);
    EXPECT_EQ(machine::vga_timing::retraceStartNs(71), 1'011'860'973u);
}

TEST(Machine, RetracePollsMoveTimeToTheNextEdge) {
    Machine m(testsupport::testConfig());
    m.trace().collect();
    m.run([] {
        while (pc::in8(0x3DA) & 8) {
        }
        while (!(pc::in8(0x3DA) & 8)) {
        }
    });
    // Bit 0 goes up at line 400, bit 3 at line 412: three reads, and the wait ends at the exact
    // start of the retrace.
    EXPECT_EQ(m.trace().text(), "0.000 in8 3da 00\n12711.022 in8 3da 01\n13092.353 in8 3da 09\n");
    EXPECT_EQ(m.nowNs(), 13'092'353u);
}

TEST(Machine, ProgramExitEndsTheRunNotTheProcessAndRecordsStartFresh) {
    for (int i = 0; i < 3; ++i) {
        Machine m(testsupport::testConfig());
        EXPECT_EQ(m.run([] { pc::dosExit(42); }), 42);
        EXPECT_TRUE(m.hasExited());
    }
}

TEST(Machine, PrintStopsAtTheDollarAndLeavesItInAl) {
    Machine m(testsupport::testConfig());
    m.run([] { EXPECT_EQ(pc::dosPrint("ab\r\ncd$ef"), 0x24); });
    EXPECT_EQ(m.consoleText(), "ab\r\ncd");
}

}  // namespace
