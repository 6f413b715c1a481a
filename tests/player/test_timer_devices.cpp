// The timer channel and the interrupt controller as the player uses them: a new divisor written
// with a control word starts a full period after its high byte (and nothing fires while the count
// is incomplete), a count without a control word waits for the end of the running period, and no
// second IRQ 0 is delivered until the first has been acknowledged.
#include <gtest/gtest.h>

#include <string>

#include "machine/machine.hpp"
#include "pc/pc.hpp"

namespace {

using machine::Machine;

machine::MachineConfig quietMachine() {
    machine::MachineConfig config;
    config.gf1.reset();
    config.console = [](std::string_view) {};
    return config;
}

int interrupts = 0;
bool acknowledge = true;
void handler() {
    ++interrupts;
    if (acknowledge) {
        pc::out8(0x20, 0x20);
    }
}

std::string irqTimes(const std::string& trace) {
    std::string out;
    std::size_t at = 0;
    while ((at = trace.find(" irq 0\n", at)) != std::string::npos) {
        const std::size_t start = trace.rfind('\n', at);
        out += trace.substr(start == std::string::npos ? 0 : start + 1, at - (start + 1)) + ";";
        ++at;
    }
    return out;
}

// Input clock edges: 5 ms is edge 5966 (rounded up); 1193 edges later is edge 7159, 5999.923 us,
// and every 1193 edges after that (each time rounded up to the next ns).
TEST(TimerDevices, ControlWordStartsTheNewDivisorAfterTheHighByte) {
    Machine m(quietMachine());
    m.trace().collect();
    interrupts = 0;
    acknowledge = true;
    m.run([&m] {
        pc::writeInterruptVector(8, pc::addressOf(handler));
        m.advanceTo(5'000'000);
        pc::out8(0x43, 0x36);
        pc::out8(0x40, 0xA9);
        pc::out8(0x40, 0x04);
        m.advanceTo(8'000'000);
    });
    EXPECT_EQ(irqTimes(m.trace().text()), "5999.923;6999.771;7999.618;");
    EXPECT_EQ(m.pit().divisor(), 1193u);
}

TEST(TimerDevices, NothingFiresWhileTheCountIsIncomplete) {
    Machine m(quietMachine());
    m.trace().collect();
    interrupts = 0;
    acknowledge = true;
    m.run([&m] {
        pc::writeInterruptVector(8, pc::addressOf(handler));
        pc::out8(0x43, 0x36);
        pc::out8(0x40, 0xA9);
        m.advanceTo(105'000'000);  // the 65,536 period of the BIOS would have fired here
        EXPECT_EQ(interrupts, 0);
        pc::out8(0x40, 0x04);
        m.advanceTo(106'500'000);
    });
    // Edge 125285 (105 ms rounded up) + 1193.
    EXPECT_EQ(irqTimes(m.trace().text()), "106000.594;");
}

// Without a control word the running 65,536-clock period ends first (54925.402 us); then periods
// of 1193 clocks follow.
TEST(TimerDevices, CountWithoutControlWordWaitsForThePeriodEnd) {
    Machine m(quietMachine());
    m.trace().collect();
    interrupts = 0;
    acknowledge = true;
    m.run([&m] {
        pc::writeInterruptVector(8, pc::addressOf(handler));
        m.advanceTo(1'000'000);
        pc::out8(0x40, 0xA9);
        pc::out8(0x40, 0x04);
        m.advanceTo(57'000'000);
    });
    EXPECT_EQ(irqTimes(m.trace().text()), "54925.402;55925.249;56925.097;");
}

TEST(TimerDevices, NoSecondIrq0UntilTheFirstIsAcknowledged) {
    Machine m(quietMachine());
    interrupts = 0;
    acknowledge = false;
    m.run([&m] {
        pc::writeInterruptVector(8, pc::addressOf(handler));
        m.advanceTo(500'000'000);  // nine periods of 65,536 clocks
        EXPECT_EQ(interrupts, 1);
        acknowledge = true;
        pc::out8(0x20, 0x20);  // the late acknowledgement: the held request comes at once
        pc::enableInterrupts();
        EXPECT_EQ(interrupts, 2);
        m.advanceTo(1'000'000'000);
        EXPECT_EQ(interrupts, 11);  // then periods 10 to 18 of the running schedule
    });
}

}  // namespace
