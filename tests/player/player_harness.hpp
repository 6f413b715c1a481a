// Shared set-up of the player tests: an emulated PC with the card at 0x220, the player pointed at
// it, and a module installed straight into the player's view of memory (the order table, the
// sample slots and the pattern bytes of a module built with the module writer), without the
// loader. Sample slots get consecutive card addresses from 0x1000, one spare byte after each.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "machine/machine.hpp"
#include "mod_writer.hpp"
#include "pc/pc.hpp"
#include "program/module/loaded_module.hpp"
#include "program/player/player.hpp"
#include "program/player/tables.hpp"
#include "program/startup/program_data.hpp"
#include "program/ultrasound/ultrasound_io.hpp"

namespace player_test {

inline constexpr std::uint16_t kCardBase = 0x220;
inline constexpr std::uint32_t kFirstSampleAddress = 0x1000;

inline machine::MachineConfig cardMachine() {
    machine::MachineConfig config;
    config.gf1 = machine::Gf1Config{kCardBase, 1024, 20};
    config.console = [](std::string_view) {};
    return config;
}

// Resets every program record the player reads and points the player at the card.
inline void resetPlayer() {
    startup::resetProgramData();
    ultrasound::playerCard.basePort = kCardBase;
}

// Puts the writer's module into LoadedModule and a DOS block, as a load would leave it. Must run
// inside Machine::run.
inline void installModule(const modwriter::ModWriter& writer) {
    const std::vector<std::uint8_t> file = writer.build();
    const std::size_t patternBytes = writer.sampleOffset() - writer.patternOffset();
    pc::dosResizeBlock(pc::programSegment(), pc::programParagraphs());
    const pc::DosResult block =
        pc::dosAllocate(static_cast<std::uint16_t>((patternBytes + 15) / 16));
    ASSERT_TRUE(block.ok) << "pattern block of " << patternBytes << " bytes";
    for (std::size_t i = 0; i < patternBytes; ++i) {
        pc::writeMemory(block.ax, static_cast<std::uint32_t>(i), file[writer.patternOffset() + i]);
    }
    mod::LoadedModule& module = mod::loadedModule;
    module.isExtended = writer.layout() == modwriter::Layout::Instruments31 ? 1 : 0;
    module.channelCount = static_cast<std::uint16_t>(writer.channelCount());
    module.volumeScale = writer.channelCount() == 8 ? 32 : writer.channelCount() == 6 ? 48 : 64;
    const std::size_t songAt = module.isExtended ? 950 : 470;
    module.songLength = file[songAt];
    module.restartPosition = file[songAt + 1];
    for (int i = 0; i < 128; ++i) {
        module.orderTable[i] = file[songAt + 2 + i];
    }
    module.patternMemory = block.ax;
    std::uint32_t address = kFirstSampleAddress;
    for (int n = 1; n <= writer.instrumentCount(); ++n) {
        const modwriter::Instrument& instrument = writer.instrument(n);
        mod::SampleSlot& slot = module.samples[n - 1];
        const std::uint16_t words = instrument.lengthField();
        slot.length = words > 2 ? static_cast<std::uint16_t>(words * 2) : 0;
        slot.volume = instrument.volume;
        slot.finetune = instrument.finetune;
        slot.loopStart = static_cast<std::uint16_t>(instrument.loopStart * 2);
        slot.loopLength = static_cast<std::uint16_t>(instrument.loopLength * 2);
        if (slot.length != 0) {
            slot.cardAddress = address;
            address += slot.length + 1u;
        }
    }
}

// A module of four channels and one pattern, instrument 1 a 2000-byte sample at volume 40.
inline modwriter::ModWriter onePatternModule() {
    modwriter::ModWriter writer;
    writer.songLength(1).orders({0});
    writer.instrument(1).data.assign(2000, 0);
    writer.instrument(1).volume = 40;
    return writer;
}

// The lines of a trace, without their time stamps.
inline std::vector<std::string> traceLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        lines.push_back(space == std::string::npos ? line : line.substr(space + 1));
    }
    return lines;
}

// Runs `code` on a fresh machine with the module installed and the song defaults set.
template <typename Code>
void withModule(const modwriter::ModWriter& writer, Code code) {
    machine::Machine m(cardMachine());
    m.run([&] {
        resetPlayer();
        player::buildFrequencyTable();
        installModule(writer);
        player::setSongDefaults();
        code();
    });
}

}  // namespace player_test
