// The card's DRAM as the peek/poke port sees it: 256 KB banks, missing banks, address lines.
#include <gtest/gtest.h>

#include "pc/pc.hpp"
#include "program/ultrasound/ultrasound_io.hpp"
#include "support/program_run.hpp"

namespace {

struct DramCase {
    unsigned memoryKb;
    unsigned addressBits;
    std::uint32_t address;
    bool stored;            // a poke there reads back
    std::uint32_t aliasOf;  // the address that the poke really landed on, when stored
};

class Gf1Dram : public testing::TestWithParam<DramCase> {};

TEST_P(Gf1Dram, PokeAndPeekThroughTheCardPorts) {
    const DramCase c = GetParam();
    machine::MachineConfig config = testsupport::testConfig();
    config.gf1 = machine::Gf1Config{0x220, c.memoryKb, c.addressBits};
    machine::Machine m(config);
    m.run([&] {
        const ultrasound::UltrasoundIo io{0x220};
        io.pokeCardMemory(c.address, 0x5A);
        EXPECT_EQ(io.peekCardMemory(c.address), c.stored ? 0x5A : 0x00);
        if (c.stored) {
            EXPECT_EQ(io.peekCardMemory(c.aliasOf), 0x5A);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    BanksAndAddressLines, Gf1Dram,
    testing::Values(DramCase{256, 20, 0x3FFFF, true, 0x3FFFF},  // last byte of bank 0
                    DramCase{256, 20, 0x40000, false, 0},       // bank 1 not fitted
                    DramCase{512, 20, 0x7FFFF, true, 0x7FFFF}, DramCase{512, 20, 0x80000, false, 0},
                    DramCase{768, 20, 0xBFFFF, true, 0xBFFFF}, DramCase{768, 20, 0xC0000, false, 0},
                    DramCase{1024, 20, 0xFFFFF, true, 0xFFFFF},
                    DramCase{1024, 20, 0x100000, true, 0x00000},  // bit 20 ignored: address 0
                    DramCase{1024, 20, 0x140010, true, 0x40010},
                    DramCase{1024, 24, 0x100000, false, 0}));  // 24 lines: nothing there

TEST(Gf1Registers, ByteWriteToTheLowDataPortWaitsForTheHighByte) {
    machine::Machine m(testsupport::testConfig());
    m.run([&] {
        pc::out8(0x322, 5);     // voice 5
        pc::out8(0x323, 0x01);  // frequency control
        pc::out8(0x324, 0x34);  // latched only
        EXPECT_EQ(m.gf1()->state().voices[5].frequency, 0);
        pc::out8(0x325, 0x12);  // completes the write
        EXPECT_EQ(m.gf1()->state().voices[5].frequency, 0x1234);
        pc::out16(0x324, 0xBEEF);  // a 16-bit OUT writes the whole register at once
        EXPECT_EQ(m.gf1()->state().voices[5].frequency, 0xBEEF);
        pc::out8(0x323, 0x81);
        EXPECT_EQ(pc::in16(0x324), 0xBEEF);
    });
}

TEST(Gf1Registers, ResetHoldStopsVoicesAndLeavingItNeedsOneThenSeven) {
    machine::Machine m(testsupport::testConfig());
    m.run([&] {
        const ultrasound::UltrasoundIo io{0x220};
        io.selectVoice(3);
        io.writeWordRegister(0x09, 0xDF80);
        io.writeByteRegister(0x00, 0x08);
        io.writeByteRegister(0x0E, 0xD3);
        io.writeByteRegister(0x4C, 0);
        const machine::Gf1Voice& voice = m.gf1()->state().voices[3];
        EXPECT_EQ(voice.volume, 0);
        EXPECT_EQ(voice.control, 0x01);
        EXPECT_EQ(m.gf1()->activeVoices(), 14u);
        io.writeByteRegister(0x4C, 7);  // straight from reset: only the run bit takes
        EXPECT_EQ(io.readByteRegister(0x4C), 0x01);
        io.writeByteRegister(0x4C, 7);
        EXPECT_EQ(io.readByteRegister(0x4C), 0x07);
        io.writeByteRegister(0x0E, 0xD3);
        EXPECT_EQ(m.gf1()->activeVoices(), 20u);
    });
}

}  // namespace
