// The host's tap: one picture composed per change of the picture however many consumers take
// it, none when nobody does, and the sound handed to every consumer as one stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/retrace_tap.hpp"
#include "pc/pc.hpp"
#include "program/startup/run_sequence.hpp"
#include "support/program_run.hpp"

namespace {

void waitRetrace() {
    while (pc::in8(0x3DA) & 8) {
    }
    while (!(pc::in8(0x3DA) & 8)) {
    }
}

// Sets mode 13h and changes the picture at every other retrace, for 20 retraces.
void changingPicture() {
    pc::biosSetVideoMode(0x13);
    for (std::uint8_t i = 0; i < 20; ++i) {
        waitRetrace();
        if (i % 2 == 0) {
            pc::writeMemory(0xA000, i, 15);
        }
    }
}

struct Taker final : host::TapConsumer {
    bool takesFrames = true;
    Sound takesSound = Sound::none;
    std::vector<machine::PictureStamp> stamps;
    std::vector<const void*> pictures;
    std::vector<std::int16_t> heard;

    Sound sound() const override { return takesSound; }
    void onSound(std::span<const std::int16_t> block) override {
        heard.insert(heard.end(), block.begin(), block.end());
    }
    void onRetrace(std::uint64_t, host::RetraceTap& tap) override {
        if (takesFrames) {
            stamps.push_back(tap.frame().stamp);
            pictures.push_back(tap.picture().get());
        }
    }
};

machine::MachineConfig noCard() {
    machine::MachineConfig config = testsupport::testConfig();
    config.gf1.reset();
    return config;
}

TEST(RetraceTap, ComposesEachChangedPictureOnceForAllItsTakers) {
    struct Case {
        const char* name;
        unsigned takers;
    };
    for (const Case c : {Case{"one taker", 1}, Case{"three takers", 3}}) {
        SCOPED_TRACE(c.name);
        machine::Machine m(noCard());
        host::RetraceTap tap(m, /*soundOnThisThread=*/false);
        std::vector<Taker> takers(c.takers);
        for (Taker& taker : takers) {
            tap.add(taker);
        }
        tap.start();
        m.run(changingPicture);
        // The mode set and ten writes, each seen at the next retrace: 11 pictures at most, one
        // composition each, whoever asked.
        EXPECT_LE(m.vga().framesComposed(), 12u);
        EXPECT_GE(m.vga().framesComposed(), 10u);
        for (const Taker& taker : takers) {
            EXPECT_EQ(taker.stamps, takers.front().stamps);
            EXPECT_EQ(taker.pictures, takers.front().pictures);  // the same PNG picture objects
        }
    }
}

TEST(RetraceTap, ComposesNothingWhenNobodyTakesThePicture) {
    machine::Machine m(noCard());
    host::RetraceTap tap(m, /*soundOnThisThread=*/false);
    Taker listener;
    listener.takesFrames = false;
    tap.add(listener);
    tap.start();
    m.run(changingPicture);
    EXPECT_EQ(m.vga().framesComposed(), 0u);
}

TEST(RetraceTap, EveryTakerHearsTheWholeStreamTheSameOnEitherThread) {
    std::vector<std::int16_t> streams[2];
    for (const bool thisThread : {false, true}) {
        SCOPED_TRACE(thisThread ? "on the emulation thread" : "on the sound worker");
        machine::Machine m(testsupport::testConfig());
        host::RetraceTap tap(m, thisThread);
        Taker first;
        Taker second;
        first.takesFrames = second.takesFrames = false;
        first.takesSound = second.takesSound = host::TapConsumer::Sound::anyThread;
        tap.add(first);
        tap.add(second);
        tap.start();
        m.run(startup::glimsaMain);
        tap.takeRest();
        tap.close();
        // The whole show at 44,100 Hz from power-on: the resampler's lead dropped, its tail
        // drained.
        const double seconds = static_cast<double>(m.nowNs()) / 1e9;
        EXPECT_NEAR(static_cast<double>(first.heard.size()) / 2, seconds * 44100, 2);
        EXPECT_TRUE(first.heard == second.heard);
        EXPECT_NE(std::count(first.heard.begin(), first.heard.end(), 0),
                  static_cast<std::ptrdiff_t>(first.heard.size()));
        streams[thisThread] = std::move(first.heard);
    }
    EXPECT_TRUE(streams[0] == streams[1]);
}

}  // namespace
