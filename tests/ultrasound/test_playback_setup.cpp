// The card set-up for playback and the channel pans, checked port by port against the card's
// register layout at base 0x220.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "machine/machine.hpp"
#include "program/player/playback_setup.hpp"
#include "program/player/tables.hpp"
#include "program/startup/program_data.hpp"
#include "program/ultrasound/ultrasound_io.hpp"
#include "support/golden.hpp"

namespace {

machine::MachineConfig cardAt220() {
    machine::MachineConfig config;
    config.gf1 = machine::Gf1Config{0x220, 1024, 20};
    config.console = [](std::string_view) {};
    return config;
}

// The trace without times, and reads without the value read: "out8 323 4c", "in8 220".
std::vector<std::string> accesses(const std::string& trace) {
    std::vector<std::string> out;
    std::istringstream lines(trace);
    std::string time;
    std::string kind;
    std::string port;
    std::string value;
    while (lines >> time >> kind >> port >> value) {
        out.push_back(kind.rfind("in", 0) == 0 ? kind + " " + port
                                               : kind + " " + port + " " + value);
    }
    return out;
}

std::string hex2(unsigned value) {
    static const char digits[] = "0123456789abcdef";
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

void writeByte(std::vector<std::string>& out, const char* reg, const char* value) {
    out.push_back(std::string("out8 323 ") + reg);
    out.push_back(std::string("out8 325 ") + value);
}

void readByte(std::vector<std::string>& out, const char* reg) {
    out.push_back(std::string("out8 323 ") + reg);
    out.push_back("in8 325");
}

void delay(std::vector<std::string>& out) {
    for (int i = 0; i < 6; ++i) {
        out.push_back("in8 220");
    }
}

// What the set-up must do at base 0x220, written out from the card's register map.
std::vector<std::string> expectedSetup() {
    std::vector<std::string> out;
    writeByte(out, "4c", "00");
    delay(out);
    writeByte(out, "4c", "01");
    delay(out);
    writeByte(out, "41", "00");
    writeByte(out, "45", "00");
    writeByte(out, "49", "00");
    writeByte(out, "0e", "d3");
    out.push_back("in8 226");
    readByte(out, "41");
    readByte(out, "49");
    readByte(out, "8f");
    for (int voice = 31; voice >= 0; --voice) {
        out.push_back("out8 322 " + hex2(static_cast<unsigned>(voice)));
        writeByte(out, "00", "03");
        writeByte(out, "0d", "03");
    }
    readByte(out, "41");
    readByte(out, "49");
    readByte(out, "8f");
    writeByte(out, "4c", "07");
    for (unsigned voice = 0; voice < 20; ++voice) {
        out.push_back("out8 322 " + hex2(voice));
        writeByte(out, "06", "3f");
        out.push_back("out8 323 09");
        out.push_back("out16 324 4e20");
    }
    return out;
}

class PlaybackSetup : public ::testing::Test {
  protected:
    void SetUp() override { startup::resetProgramData(); }
};

TEST_F(PlaybackSetup, WritesTheCardInOrderAtBase220) {
    machine::Machine m(cardAt220());
    m.trace().collect();
    m.run([] { player::setupPlayback(0x220); });

    EXPECT_EQ(accesses(m.trace().text()), expectedSetup());
    EXPECT_GOLDEN("setup_playback_220.trace", m.trace().text());
    EXPECT_EQ(ultrasound::playerCard.basePort, 0x220);

    const machine::Gf1State& card = m.gf1()->state();
    EXPECT_EQ(card.activeVoicesReg, 0xD3);
    EXPECT_EQ(card.reset, 7);
    for (unsigned voice = 0; voice < 32; ++voice) {
        SCOPED_TRACE(voice);
        EXPECT_EQ(card.voices[voice].control & 0x03, 0x03);
        EXPECT_EQ(card.voices[voice].rampControl & 0x03, 0x03);
        if (voice < 20) {
            EXPECT_EQ(card.voices[voice].rampRate, 0x3F);
            EXPECT_EQ(card.voices[voice].volume, 0x4E20);
        }
    }
}

TEST_F(PlaybackSetup, BuildsTheFrequencyTableEvenWithoutACard) {
    machine::MachineConfig config = cardAt220();
    config.gf1.reset();
    machine::Machine m(config);
    EXPECT_EQ(player::FrequencyTable[428], 0);
    m.run([] { player::setupPlayback(0x240); });
    EXPECT_EQ(ultrasound::playerCard.basePort, 0x240);
    EXPECT_EQ(player::FrequencyTable[428], 276);
    EXPECT_EQ(player::FrequencyTable[108], 1094);
    EXPECT_EQ(player::FrequencyTable[107], 0);

    // A fresh run starts from the loaded program's records: base 0x200, the table all zero.
    startup::resetProgramData();
    EXPECT_EQ(ultrasound::playerCard.basePort, 0x200);
    EXPECT_EQ(player::FrequencyTable[428], 0);
}

struct PanCase {
    std::uint16_t channels;
    std::vector<std::uint8_t> pans;
};

class ChannelPans : public PlaybackSetup, public ::testing::WithParamInterface<PanCase> {};

TEST_P(ChannelPans, PlacesEachChannelsVoiceAndNoOther) {
    const PanCase& c = GetParam();
    machine::Machine m(cardAt220());
    m.run([] { player::setupPlayback(0x220); });
    m.trace().collect();
    m.run([&] { player::setChannelPans(c.channels); });

    std::vector<std::string> expected;
    for (unsigned voice = 0; voice < c.pans.size(); ++voice) {
        expected.push_back("out8 322 " + hex2(voice));
        expected.push_back("out8 323 0c");
        expected.push_back("out8 325 " + hex2(c.pans[voice]));
    }
    EXPECT_EQ(accesses(m.trace().text()), expected);
    for (unsigned voice = 0; voice < 32; ++voice) {
        // Voices past the channels keep the pan the reset left them (7, the centre).
        EXPECT_EQ(m.gf1()->state().voices[voice].pan, voice < c.pans.size() ? c.pans[voice] : 7)
            << "voice " << voice;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ChannelPans,
                         ::testing::Values(PanCase{4, {6, 9, 9, 6}}, PanCase{6, {6, 6, 9, 9, 9, 6}},
                                           PanCase{8, {6, 6, 9, 9, 9, 9, 6, 6}}));

}  // namespace
