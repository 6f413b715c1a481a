// The card set-up for playback and the channel pans, checked port by port against the card's
// register layout at base 0x220.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.hpp"
#include "program/player/playback_setup.hpp"
#include "program/player/tables.hpp"
#include "program/startup/program_data.hpp"
#include "program/ultrasound/ultrasound_io.hpp"
#include "support/golden.hpp"
#include "support/named_trace.hpp"

namespace {

// No host keys are configured, and console output is discarded.
machine::MachineConfig cardAt220() {
    machine::MachineConfig config;
    config.gf1 = machine::Gf1Config{0x220, 1024, 20};
    config.console = [](std::string_view) {};
    return config;
}

// The set-up's accesses by name, reads without the value read: "select reset", "reset <- 00",
// "mix-control ->".
std::vector<std::string> accesses(const std::string& trace) {
    return testsupport::namedLines(trace, testsupport::ReadValues::drop);
}

std::string voiceName(unsigned voice) {
    std::string name = "v";
    name += std::to_string(voice);
    return name;
}

std::string voiceSelect(unsigned voice) {
    std::string line = "select ";
    line += voiceName(voice);
    return line;
}

// Two lowercase digits with a leading zero, to match the trace text: 9 gives "09". Bits above the
// low eight are dropped.
std::string hex2(unsigned value) {
    static const char digits[] = "0123456789abcdef";
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

// A register is reached in two steps, its number first and then its data, so each write makes two
// trace lines.
void writeGlobal(std::vector<std::string>& out, const std::string& reg, const std::string& value) {
    out.push_back("select " + reg);
    out.push_back(reg + " <- " + value);
}

void readGlobal(std::vector<std::string>& out, const std::string& reg) {
    out.push_back("select " + reg);
    out.push_back(reg + " ->");
}

// A write to the selected voice's register (a byte, or a word through the data low port).
void writeVoice(std::vector<std::string>& out, unsigned voice, const std::string& reg,
                const std::string& value) {
    // The select line names only the register, while the data line also names the voice. The voice
    // must therefore have been selected earlier, with voiceSelect.
    out.push_back("select " + reg);
    out.push_back(voiceName(voice) + " " + reg + " <- " + value);
}

// One pause is six reads of the same port. Their values are dropped from the trace lines, so the
// expectation does not depend on what the card answers.
void delay(std::vector<std::string>& out) {
    for (int i = 0; i < 6; ++i) {
        out.push_back("mix-control ->");
    }
}

// What the set-up must do at base 0x220, written out from the card's register map.
std::vector<std::string> expectedSetup() {
    std::vector<std::string> out;
    writeGlobal(out, "reset", "00");
    delay(out);
    writeGlobal(out, "reset", "01");
    delay(out);
    writeGlobal(out, "dma-control", "00");
    writeGlobal(out, "timer-control", "00");
    writeGlobal(out, "sampling-control", "00");
    // The low five bits of d3 are 19, one less than the 20 voices that get a ramp rate and volume
    // at the end.
    writeGlobal(out, "active-voices", "d3");
    out.push_back("irq-status ->");
    readGlobal(out, "dma-control");
    readGlobal(out, "sampling-control");
    readGlobal(out, "irq-source");
    // The test looks at the old value and then decrements, so the body sees 31 down to 0 and the
    // unsigned counter stops without a wrapped pass. The order matters, because the lists are
    // compared entry by entry.
    for (unsigned voice = 32; voice-- > 0;) {
        out.push_back(voiceSelect(voice));
        writeVoice(out, voice, "voice-control", "03");
        writeVoice(out, voice, "ramp-control", "03");
    }
    readGlobal(out, "dma-control");
    readGlobal(out, "sampling-control");
    readGlobal(out, "irq-source");
    writeGlobal(out, "reset", "07");
    // Ramp rate and volume come only after the reset register holds 07, and only for voices 0 to
    // 19; the other twelve are just stopped.
    for (unsigned voice = 0; voice < 20; ++voice) {
        out.push_back(voiceSelect(voice));
        writeVoice(out, voice, "ramp-rate", "3f");
        writeVoice(out, voice, "current-volume", "4e20");
    }
    return out;
}

// Player and card records are global to the process, so each test, including the pan tests derived
// from this fixture, begins with them reset.
class PlaybackSetup : public ::testing::Test {
  protected:
    void SetUp() override { startup::resetProgramData(); }
};

TEST_F(PlaybackSetup, WritesTheCardInOrderAtBase220) {
    machine::Machine m(cardAt220());
    // Collecting starts before the run, or the first accesses would be absent from the comparison.
    m.trace().collect();
    m.run([] { player::setupPlayback(0x220); });

    EXPECT_EQ(accesses(m.trace().text()), expectedSetup());
    EXPECT_GOLDEN("setup_playback_220.trace", m.trace().text());
    EXPECT_EQ(ultrasound::playerCard.basePort, 0x220);

    // The trace shows what was sent; this shows what the card model kept. Only the low two control
    // bits are compared, which leaves the model free to set others.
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
    // Zero before the run proves that setupPlayback fills the entry and that it is not left over
    // from an earlier test.
    EXPECT_EQ(player::FrequencyTable[428], 0);
    m.run([] { player::setupPlayback(0x240); });
    EXPECT_EQ(ultrasound::playerCard.basePort, 0x240);
    // Entries fall as the index rises, with a nearly constant product: 428 * 276 is 118128 and 108
    // * 1094 is 118152. Index 107 stays zero, just below the filled part.
    EXPECT_EQ(player::FrequencyTable[428], 276);
    EXPECT_EQ(player::FrequencyTable[108], 1094);
    EXPECT_EQ(player::FrequencyTable[107], 0);

    // A fresh run starts from the loaded program's records: base 0x200, the table all zero.
    startup::resetProgramData();
    EXPECT_EQ(ultrasound::playerCard.basePort, 0x200);
    EXPECT_EQ(player::FrequencyTable[428], 0);
}

// The list holds one pan for each channel, indexed by voice, so its length must equal channels.
struct PanCase {
    std::uint16_t channels;
    std::vector<std::uint8_t> pans;
};

// The parameter comes in through the interface class because the fixture already derives from
// Test; TestWithParam would bring in a second Test base.
class ChannelPans : public PlaybackSetup, public ::testing::WithParamInterface<PanCase> {};

TEST_P(ChannelPans, PlacesEachChannelsVoiceAndNoOther) {
    const PanCase& c = GetParam();
    machine::Machine m(cardAt220());
    // The set-up runs first on the same machine with its trace not collected. The second run then
    // finds a prepared card, and its trace holds nothing but the pan writes.
    m.run([] { player::setupPlayback(0x220); });
    m.trace().collect();
    m.run([&] { player::setChannelPans(c.channels); });

    std::vector<std::string> expected;
    for (unsigned voice = 0; voice < c.pans.size(); ++voice) {
        expected.push_back(voiceSelect(voice));
        writeVoice(expected, voice, "pan", hex2(c.pans[voice]));
    }
    EXPECT_EQ(accesses(m.trace().text()), expected);
    for (unsigned voice = 0; voice < 32; ++voice) {
        // Voices past the channels keep the pan the reset left them (7, the centre).
        EXPECT_EQ(m.gf1()->state().voices[voice].pan, voice < c.pans.size() ? c.pans[voice] : 7)
            << "voice " << voice;
    }
}

// With 4 channels, voices 0 and 3 go to 6, one step below the centre 7, and voices 1 and 2 to 9,
// two steps above it. The longer rows check that the placing does not simply repeat every four
// channels: voice 4 gets 9, not 6.
INSTANTIATE_TEST_SUITE_P(Rows, ChannelPans,
                         ::testing::Values(PanCase{4, {6, 9, 9, 6}}, PanCase{6, {6, 6, 9, 9, 9, 6}},
                                           PanCase{8, {6, 6, 9, 9, 9, 9, 6, 6}}));

}  // namespace
