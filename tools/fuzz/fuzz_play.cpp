#include "fuzz_play.hpp"

#include <vector>

#include "machine/machine.hpp"
#include "pc/pc.hpp"
#include "program/module/loader.hpp"
#include "program/player/player.hpp"
#include "program/startup/program_data.hpp"
#include "program/startup/run_sequence.hpp"
#include "program/ultrasound/card_detect.hpp"

namespace fuzzplay {

namespace {
constexpr std::uint64_t kAudioStepNs = 50'000'000;
}  // namespace

PlayResult playModuleBytes(std::span<const std::uint8_t> bytes, std::uint64_t playNs) {
    machine::MachineConfig config;
    config.console = [](std::string_view) {};
    config.hostKey = [] { return std::optional<std::uint8_t>{}; };
    // A folder that does not exist: glimsa.mod can only be the bytes given.
    config.dos.directory = "/nonexistent-glimsa-fuzz-folder";
    config.dos.builtinModule = bytes;
    machine::Machine m(std::move(config));
    PlayResult result;
    std::vector<std::int16_t> audio;
    m.run([&] {
        startup::resetProgramData();
        const pc::FarAddress systemTimer = pc::readInterruptVector(8);
        ultrasound::probeCard();
        result.loadError = startup::startPlayback("glimsa.mod");
        const std::uint64_t start = m.nowNs();
        while (m.nowNs() - start < playNs) {
            m.advanceTo(std::min(m.nowNs() + kAudioStepNs, start + playNs));
            audio.clear();
            result.audioFrames += m.takeAudio(audio);
        }
        result.playedNs = m.nowNs() - start;
        if (result.loadError == 0) {
            player::stopPlayer();  // a module that did not load never started the player
        }
        mod::freeModule();
        result.timerRestored = pc::readInterruptVector(8) == systemTimer;
    });
    return result;
}

}  // namespace fuzzplay
