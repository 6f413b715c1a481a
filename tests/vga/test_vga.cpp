// The VGA model: DAC, BIOS mode sets, the CPU window in chained and unchained addressing, the
// start-address latch and the scan-out.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>

#include "machine/machine.hpp"
#include "pc/pc.hpp"
#include "support/program_run.hpp"

namespace {

using machine::Frame;
using machine::Machine;

std::unique_ptr<Machine> newMachine() {
    machine::MachineConfig config = testsupport::testConfig();
    config.gf1.reset();
    return std::make_unique<Machine>(config);
}

void waitRetrace() {
    while (pc::in8(0x3DA) & 8) {
    }
    while (!(pc::in8(0x3DA) & 8)) {
    }
}

// The unchained 400-line set-up of a mode X program, after a mode 13h set.
void unchain() {
    pc::out16(0x3C4, 0x0604);  // memory mode: chain-4 and odd/even off
    pc::out8(0x3D4, 0x14);     // underline location: doubleword off
    pc::out8(0x3D5, 0x00);
    pc::out8(0x3D4, 0x17);  // mode control: byte addressing
    pc::out8(0x3D5, 0xE3);
    pc::out8(0x3D4, 0x09);  // maximum scan line 0: 400 lines
    pc::out8(0x3D5, 0x00);
}

std::uint32_t rgbOfDac(const machine::VgaState& s, unsigned colour) {
    // The DAC's 6 bits widened by bit replication: 0 -> 00h, 21 -> 55h, 42 -> AAh, 63 -> FFh.
    auto wide = [](unsigned v) { return (v << 2) | (v >> 4); };
    return wide(s.dac[colour * 3]) << 16 | wide(s.dac[colour * 3 + 1]) << 8 |
           wide(s.dac[colour * 3 + 2]);
}

TEST(VgaDac, AutoIncrementsAfterBlueAcrossColoursAndWrapsAt255) {
    auto m = newMachine();
    m->run([] {
        pc::out8(0x3C8, 0xFE);
        for (std::uint8_t v : {1, 2, 3, 4, 5, 6, 7, 8, 0xFF}) {
            pc::out8(0x3C9, v);
        }
        EXPECT_EQ(pc::in8(0x3C8), 0x01);
    });
    const auto& dac = m->vga().state().dac;
    EXPECT_EQ(dac[0xFE * 3 + 0], 1);
    EXPECT_EQ(dac[0xFE * 3 + 2], 3);
    EXPECT_EQ(dac[0xFF * 3 + 0], 4);
    EXPECT_EQ(dac[0xFF * 3 + 2], 6);
    EXPECT_EQ(dac[0], 7);
    EXPECT_EQ(dac[1], 8);
    EXPECT_EQ(dac[2], 0x3F);  // only 6 bits are kept
}

TEST(VgaDac, SelectingAColourRestartsAtRed) {
    auto m = newMachine();
    m->run([] {
        pc::out8(0x3C8, 10);
        pc::out8(0x3C9, 30);
        pc::out8(0x3C8, 20);  // the pending green of colour 10 is dropped
        pc::out8(0x3C9, 40);
        pc::out8(0x3C9, 41);
        pc::out8(0x3C9, 42);
    });
    const auto& dac = m->vga().state().dac;
    EXPECT_EQ(dac[10 * 3], 30);
    EXPECT_EQ(dac[10 * 3 + 1], 0);
    EXPECT_EQ(dac[20 * 3], 40);
    EXPECT_EQ(dac[20 * 3 + 2], 42);
}

TEST(VgaModeSet, Mode13hClearsMemoryAndLoadsTheDefaultPalette) {
    auto m = newMachine();
    m->run([] {
        pc::biosSetVideoMode(0x13);
        for (unsigned i = 0; i < 0x10000; i += 97) {
            pc::writeMemory(0xA000, i, 0x5A);
        }
        pc::out8(0x3C8, 0);
        for (int i = 0; i < 768; ++i) {
            pc::out8(0x3C9, 0x2B);
        }
        pc::out8(0x3C6, 0x0F);
        pc::biosSetVideoMode(0x13);
        EXPECT_EQ(pc::readMemory(0xA000, 97), 0);
        EXPECT_EQ(pc::readMemory(0, 0x449), 0x13);
    });
    const auto& s = m->vga().state();
    for (const auto& plane : s.planes) {
        for (std::uint8_t b : plane) {
            ASSERT_EQ(b, 0);
        }
    }
    EXPECT_EQ(s.pelMask, 0xFF);
    // The BIOS loads 248 colours and leaves the write index after them.
    EXPECT_EQ(s.dacWriteIndex, 0xF8);
    struct Entry {
        unsigned colour, r, g, b;
    };
    const Entry entries[] = {
        {0, 0, 0, 0},     {1, 0, 0, 42},     {4, 42, 0, 0},     {6, 42, 21, 0},    {7, 42, 42, 42},
        {8, 21, 21, 21},  {9, 21, 21, 63},   {14, 63, 63, 21},  {15, 63, 63, 63},  {16, 0, 0, 0},
        {23, 24, 24, 24}, {30, 56, 56, 56},  {31, 63, 63, 63},  {32, 0, 0, 63},    {33, 16, 0, 63},
        {36, 63, 0, 63},  {40, 63, 0, 0},    {44, 63, 63, 0},   {48, 0, 63, 0},    {52, 0, 63, 63},
        {55, 0, 16, 63},  {56, 31, 31, 63},  {59, 55, 31, 63},  {80, 45, 45, 63},  {82, 54, 45, 63},
        {104, 0, 0, 28},  {107, 21, 0, 28},  {128, 14, 14, 28}, {152, 20, 20, 28}, {176, 0, 0, 16},
        {200, 8, 8, 16},  {224, 11, 11, 16}, {247, 11, 12, 16}, {248, 0, 0, 0},    {255, 0, 0, 0},
    };
    for (const Entry& e : entries) {
        EXPECT_EQ(s.dac[e.colour * 3], e.r) << "colour " << e.colour;
        EXPECT_EQ(s.dac[e.colour * 3 + 1], e.g) << "colour " << e.colour;
        EXPECT_EQ(s.dac[e.colour * 3 + 2], e.b) << "colour " << e.colour;
    }
}

TEST(VgaModeSet, Mode03hIsTextAndScansOutBlack) {
    auto m = newMachine();
    m->run([] {
        pc::biosSetVideoMode(0x13);
        pc::writeMemory(0xA000, 0, 15);
        pc::biosSetVideoMode(0x03);
        // The text window is at B8000h; A0000h decodes nothing in this mode.
        pc::writeMemory(0xA000, 4, 15);
        EXPECT_EQ(pc::readMemory(0xA000, 4), 0xFF);
        EXPECT_EQ(pc::readMemory(0xB800, 0), 0x20);
        EXPECT_EQ(pc::readMemory(0xB800, 1), 0x07);
    });
    EXPECT_EQ(m->vga().state().graphics[6] & 1, 0);
    EXPECT_EQ(m->vga().state().sequencer[4], 0x02);
    Frame frame;
    frame.pixels.assign(frame.pixels.size(), 0x123456);
    m->vga().composeFrame(frame);
    for (std::uint32_t p : frame.pixels) {
        ASSERT_EQ(p, 0u);
    }
}

TEST(VgaMemory, ChainedBytesLieInPlaneNMod4AndEachRowShowsTwice) {
    auto m = newMachine();
    m->run([] {
        pc::biosSetVideoMode(0x13);
        pc::writeMemory(0xA000, 320 * 7 + 5, 15);     // (5, 7)
        pc::writeMemory(0xA000, 320 * 199 + 318, 4);  // (318, 199)
        EXPECT_EQ(pc::readMemory(0xA000, 320 * 7 + 5), 15);
    });
    const auto& s = m->vga().state();
    // Chain-4 as IBM VGA: plane n & 3, offset n with bits 1-0 clear.
    EXPECT_EQ(s.planes[1][320 * 7 + 4], 15);
    EXPECT_EQ(s.planes[2][320 * 199 + 316], 4);
    EXPECT_EQ(s.planes[0][320 * 7 + 4], 0);
    Frame frame;
    m->vga().composeFrame(frame);
    EXPECT_EQ(frame.at(5, 14), 0xFFFFFFu);
    EXPECT_EQ(frame.at(5, 15), 0xFFFFFFu);
    EXPECT_EQ(frame.at(5, 13), 0u);
    EXPECT_EQ(frame.at(5, 16), 0u);
    EXPECT_EQ(frame.at(4, 14), 0u);
    EXPECT_EQ(frame.at(318, 398), 0xAA0000u);
    EXPECT_EQ(frame.at(318, 399), 0xAA0000u);
}

TEST(VgaMemory, UnchainedMapMaskPutsPixelXInPlaneXMod4) {
    auto m = newMachine();
    m->run([] {
        pc::biosSetVideoMode(0x13);
        unchain();
        // Pixel (x, y) of the 320-wide screen: plane x mod 4, offset 80 y + x / 4.
        for (unsigned x : {0u, 1u, 2u, 3u, 157u, 319u}) {
            const unsigned y = x % 7 + 3;
            pc::out16(0x3C4, static_cast<std::uint16_t>((1u << (x & 3)) << 8 | 0x02));
            pc::writeMemory(0xA000, 80 * y + x / 4, static_cast<std::uint8_t>(32 + x % 8));
        }
        // Map mask 0Fh: one byte written reaches four pixels.
        pc::out16(0x3C4, 0x0F02);
        pc::writeMemory(0xA000, 80 * 399 + 10, 15);
        // Reads come from the plane the read map names.
        pc::out8(0x3CE, 0x04);
        pc::out8(0x3CF, 0x01);
        EXPECT_EQ(pc::readMemory(0xA000, 80 * 4 + 0), 33);  // pixel (1, 4)
    });
    const auto& s = m->vga().state();
    EXPECT_EQ(s.planes[1][80 * 4 + 0], 33);
    EXPECT_EQ(s.planes[1][80 * 6 + 39], 37);  // pixel (157, 6)
    EXPECT_EQ(s.planes[0][80 * 6 + 39], 0);
    Frame frame;
    m->vga().composeFrame(frame);
    struct Pixel {
        unsigned x, y;
        std::uint32_t rgb;
    };
    // Default palette: 32 = (0, 0, 63), 33 = (16, 0, 63), 34 = (31, 0, 63), 35 = (47, 0, 63),
    // 37 = (63, 0, 47), 39 = (63, 0, 16).
    const Pixel pixels[] = {
        {0, 3, 0x0000FF},    {1, 4, 0x4100FF},    {2, 5, 0x7D00FF}, {3, 6, 0xBE00FF},
        {157, 6, 0xFF00BE},  {319, 7, 0xFF0041},  {1, 3, 0},        {0, 4, 0},
        {156, 6, 0},         {158, 6, 0},         {157, 5, 0},      {157, 7, 0},
        {40, 399, 0xFFFFFF}, {43, 399, 0xFFFFFF}, {39, 399, 0},     {44, 399, 0},
    };
    for (const Pixel& p : pixels) {
        EXPECT_EQ(frame.at(p.x, p.y), p.rgb) << p.x << "," << p.y;
    }
}

TEST(VgaScanOut, StartAddressWrittenAfterRetraceStartsShowsOneFrameLater) {
    auto m = newMachine();
    // Frame N is composed at the start of retrace N + 1.
    std::map<std::uint64_t, std::uint32_t> topLeft;
    m->addRetraceListener([&](std::uint64_t retrace) {
        Frame frame;
        m->vga().composeFrame(frame);
        topLeft[retrace - 1] = frame.at(0, 0);
    });
    m->run([] {
        pc::biosSetVideoMode(0x13);
        unchain();
        pc::out16(0x3C4, 0x0F02);
        for (unsigned i = 0; i < 80; ++i) {
            pc::writeMemory(0xA000, 80 * 1 + i, 1);  // line 1: colour 1
            pc::writeMemory(0xA000, 80 * 2 + i, 2);  // line 2: colour 2
        }
        waitRetrace();  // retrace 1
        waitRetrace();  // retrace 2
        // Start address 80 (line 1), low byte then high byte, in the word form.
        pc::out16(0x3D4, 0x500D);
        pc::out16(0x3D4, 0x000C);
        waitRetrace();          // retrace 3: taken now
        pc::out8(0x3D4, 0x0D);  // 160 (line 2), in the byte form
        pc::out8(0x3D5, 0xA0);
        waitRetrace();  // retrace 4
        waitRetrace();  // retrace 5
    });
    EXPECT_EQ(topLeft.at(1), 0u);
    EXPECT_EQ(topLeft.at(2), 0u);         // written during frame 2: not yet
    EXPECT_EQ(topLeft.at(3), 0x0000AAu);  // colour 1 from line 1
    EXPECT_EQ(topLeft.at(4), 0x00AA00u);  // colour 2 from line 2
}

TEST(VgaScanOut, UnchainedViewWrapsAt64KAndUsesTheEightyBytePitch) {
    auto m = newMachine();
    m->run([] {
        pc::biosSetVideoMode(0x13);
        unchain();
        pc::out16(0x3C4, 0x0F02);
        for (unsigned i = 0; i < 80; ++i) {
            pc::writeMemory(0xA000, 0xFFB0 + i, 9);  // the 80 bytes below 64 KB
            pc::writeMemory(0xA000, 80 * 399 + i, 12);
        }
        pc::out16(0x3D4, 0xB00D);  // start FFB0h
        pc::out16(0x3D4, 0xFF0C);
        waitRetrace();
    });
    Frame frame;
    m->vga().composeFrame(frame);
    EXPECT_EQ(frame.at(0, 0), rgbOfDac(m->vga().state(), 9));
    EXPECT_EQ(frame.at(319, 0), rgbOfDac(m->vga().state(), 9));
    EXPECT_EQ(frame.at(0, 1), 0u);  // offset 0 after the wrap
    EXPECT_EQ(frame.at(5, 399), 0u);
}

TEST(VgaScanOut, PelMaskAndDacTakeEffectInTheComposedFrame) {
    auto m = newMachine();
    m->run([] {
        pc::biosSetVideoMode(0x13);
        pc::writeMemory(0xA000, 0, 0x1F);  // grey 63 in the default palette
        pc::out8(0x3C8, 0x0F);
        pc::out8(0x3C9, 0);
        pc::out8(0x3C9, 32);
        pc::out8(0x3C9, 63);
        pc::out8(0x3C6, 0x0F);  // colour 1Fh is seen as 0Fh
    });
    Frame frame;
    m->vga().composeFrame(frame);
    EXPECT_EQ(frame.at(0, 0), 0x0082FFu);  // 32 -> 82h, 63 -> FFh
}

}  // namespace

namespace {

// One kind of access and whether it may change the picture of the frame in progress.
struct StampCase {
    const char* what;
    void (*access)();
    bool changes;
};

TEST(VgaPictureStamp, ChangesWithEveryWriteThatCanChangeThePictureAndOnlyThen) {
    const StampCase cases[] = {
        {"a new byte in a plane", [] { pc::writeMemory(0xA000, 321, 7); }, true},
        {"the byte a plane holds already", [] { pc::writeMemory(0xA000, 320, 5); }, false},
        {"a byte outside the window", [] { pc::writeMemory(0xB800, 0, 9); }, false},
        {"a read of memory", [] { (void)pc::readMemory(0xA000, 320); }, false},
        {"a new DAC colour",
         [] {
             pc::out8(0x3C8, 5);
             pc::out8(0x3C9, 1);
         },
         true},
        {"the DAC colour it has",
         [] {
             pc::out8(0x3C8, 0);
             pc::out8(0x3C9, 0);
         },
         false},
        {"the PEL mask", [] { pc::out8(0x3C6, 0x7F); }, true},
        {"the map mask (sequencer)", [] { pc::out16(0x3C4, 0x0302); }, false},
        {"the read map (graphics controller)", [] { pc::out16(0x3CE, 0x0204); }, false},
        {"graphics off (graphics controller 06h)", [] { pc::out16(0x3CE, 0x0E06); }, true},
        {"the offset (CRTC 13h)", [] { pc::out16(0x3D4, 0x3013); }, true},
        {"the line compare (CRTC 18h)", [] { pc::out16(0x3D4, 0x1018); }, true},
        {"the start address before its latch (CRTC 0Ch)", [] { pc::out16(0x3D4, 0x100C); }, false},
        {"a retrace that latches the same start address", [] { waitRetrace(); }, false},
        {"a retrace that latches a new start address",
         [] {
             pc::out16(0x3D4, 0x100C);
             waitRetrace();
         },
         true},
        {"a mode set", [] { pc::biosSetVideoMode(0x13); }, true},
    };
    for (const StampCase& c : cases) {
        auto m = newMachine();
        machine::PictureStamp before;
        m->run([&] {
            pc::biosSetVideoMode(0x13);
            pc::writeMemory(0xA000, 320, 5);
            waitRetrace();
            before = m->vga().pictureStamp();
            c.access();
        });
        EXPECT_EQ(m->vga().pictureStamp() != before, c.changes) << c.what;
    }
}

TEST(VgaPictureStamp, AFrameIsComposedAgainOnlyWhenThePictureMayHaveChanged) {
    auto first = newMachine();
    auto second = newMachine();
    machine::IndexedFrame frame;
    first->run([&] {
        pc::biosSetVideoMode(0x13);
        pc::writeMemory(0xA000, 0, 15);
        EXPECT_TRUE(first->vga().refreshFrame(frame));
        EXPECT_FALSE(first->vga().refreshFrame(frame));
        EXPECT_EQ(frame.indices[0], 15);
        pc::writeMemory(0xA000, 0, 4);
        EXPECT_TRUE(first->vga().refreshFrame(frame));
        EXPECT_EQ(frame.indices[0], 4);
        EXPECT_EQ(frame.indices[320], 4);  // row 0 is scanned twice
    });
    // Another VGA with the same history has other stamps: its picture is composed anew.
    second->run([&] {
        pc::biosSetVideoMode(0x13);
        pc::writeMemory(0xA000, 0, 15);
        pc::writeMemory(0xA000, 0, 4);
        pc::writeMemory(0xA000, 0, 1);
    });
    EXPECT_TRUE(second->vga().refreshFrame(frame));
    EXPECT_EQ(frame.indices[0], 1);
}

TEST(VgaScanOut, ColourNumbersCarryThePelMaskInTheirColours) {
    auto m = newMachine();
    m->run([] {
        pc::biosSetVideoMode(0x13);
        pc::writeMemory(0xA000, 0, 0x1F);  // grey 63 in the default palette
        pc::out8(0x3C6, 0x0F);             // shown as colour 0Fh, white
    });
    machine::IndexedFrame indexed;
    m->vga().composeFrame(indexed);
    EXPECT_EQ(indexed.indices[0], 0x1F);
    EXPECT_EQ(indexed.palette[0x1F], 0xFFFFFFu);
    EXPECT_EQ(indexed.palette[0x10], 0u);  // grey 0 is colour 00h under the mask
    Frame rgb;
    indexed.toRgb(rgb);
    Frame composed;
    m->vga().composeFrame(composed);
    EXPECT_EQ(rgb.pixels, composed.pixels);
}

}  // namespace
