// glimsa-play: the module player alone, on the emulated PC. The same program code as the show
// (card detection, playback set-up, the loader and the timer-interrupt player) without the show:
// virtual time runs until the song has wrapped after its last order, or for a set time.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/audio_output.hpp"
#include "host/options.hpp"
#include "host/pacing.hpp"
#include "pc/pc.hpp"
#include "program/module/loaded_module.hpp"
#include "program/module/loader.hpp"
#include "program/player/player.hpp"
#include "program/startup/run_sequence.hpp"
#include "program/ultrasound/card_detect.hpp"
#include "program/ultrasound/playback_setup.hpp"

namespace {

constexpr char kModuleName[] = "glimsa.mod";
constexpr std::uint64_t kStepNs = 1'000'000;  // one step of virtual time: about one interrupt
constexpr std::uint64_t kProgressEveryNs = 100'000'000;
// Without --seconds: a song that never wraps (one that jumps back with a position jump) still ends.
constexpr unsigned kDefaultLimitSeconds = 3600;
constexpr std::size_t kSignatureAt = 1080;
constexpr std::size_t kHeaderSize31 = 1084;
constexpr std::size_t kHeaderSize15 = 600;

struct PlayOptions {
    std::string file;
    unsigned seconds = 0;
    unsigned loops = 1;
};

// What the host knows from the file itself: its signature, if it has one of the five.
struct FileFacts {
    std::string signature;  // empty: none (the 15-instrument layout)
    std::uintmax_t size = 0;
};

bool readFacts(const std::string& path, FileFacts& facts, std::string& error) {
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code)) {
        error = path + ": no such file";
        return false;
    }
    facts.size = std::filesystem::file_size(path, code);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read this file";
        return false;
    }
    char signature[4] = {};
    if (facts.size >= kHeaderSize31) {
        in.seekg(kSignatureAt);
        in.read(signature, 4);
        const std::string text(signature, 4);
        for (const char* known : {"M.K.", "FLT4", "6CHN", "8CHN", "OCTA"}) {
            if (text == known) {
                facts.signature = text;
            }
        }
    }
    const std::uintmax_t needed = facts.signature.empty() ? kHeaderSize15 : kHeaderSize31;
    if (facts.size < needed) {
        error = path + ": not a module (" + std::to_string(facts.size) +
                " bytes, shorter than a module header)";
        return false;
    }
    return true;
}

unsigned patternCount() {
    unsigned highest = 0;
    for (const std::uint8_t pattern : mod::loadedModule.orderTable) {
        highest = pattern > highest ? pattern : highest;
    }
    return highest + 1;
}

void printProgress(std::uint64_t playedNs) {
    const player::PlayerState& state = player::playerState;
    const unsigned order = state.orderPosition == 0 ? 0 : state.orderPosition - 1u;
    const unsigned row = state.row == 0 ? 0 : (state.row - 1u) & 63u;
    const std::uint64_t tenths = playedNs / 100'000'000;
    std::printf("\rorder %3u/%-3u row %2u  %3u:%02u.%u ", order, mod::loadedModule.songLength, row,
                static_cast<unsigned>(tenths / 600), static_cast<unsigned>(tenths / 10 % 60),
                static_cast<unsigned>(tenths % 10));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"glimsa-play: the module player alone, on the emulated PC with an Ultrasound card",
                 "glimsa-play"};
    app.set_version_flag("--version", "glimsa-play " GLIMSA_VERSION);
    host::MachineOptions options;
    host::addMachineOptions(app, options);
    PlayOptions play;
    app.add_option("FILE", play.file, "The module to play")->required();
    app.add_option("--seconds", play.seconds,
                   "Stop after N seconds of virtual time (default: when the song has wrapped)");
    app.add_option("--loops", play.loops, "Stop when the song has wrapped N times")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    if (const int status = host::parseCommandLine(app, argc, argv); status >= 0) {
        return status;
    }
    if (options.noGus) {
        std::fprintf(stderr, "glimsa-play: the player needs the Ultrasound (remove --no-gus)\n");
        return 1;
    }
    FileFacts facts;
    std::string error;
    if (!readFacts(play.file, facts, error)) {
        std::fprintf(stderr, "glimsa-play: %s\n", error.c_str());
        return 1;
    }
    options.moduleFile = play.file;
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    const std::uint64_t limitNs =
        static_cast<std::uint64_t>(play.seconds != 0 ? play.seconds : kDefaultLimitSeconds) *
        1'000'000'000;

    // Without --headless the song plays through the sound device in real time, the device's
    // queue pacing the machine; headless, as fast as the host can.
    host::SteadyWallClock wallClock;
    host::AudioOutput audio;
    std::unique_ptr<host::Pacer> pacer;
    std::vector<std::int16_t> samples;
    if (!options.headless) {
        if (audio.open()) {
            pacer = std::make_unique<host::Pacer>(wallClock, &audio, 0);
        } else {
            // Real time without sound would only make the listener wait.
            std::fprintf(stderr, "glimsa-play: no sound device (%s); playing headless\n",
                         audio.error().c_str());
        }
    }

    try {
        host::Session session(options);
        machine::Machine& m = session.machine();
        int failure = 0;
        const int status = session.run([&] {
            startup::resetProgramState();
            ultrasound::probeCard();
            if (ultrasound::cardInfo.noSound != 0) {
                std::fprintf(stderr, "glimsa-play: no Ultrasound card answered\n");
                failure = 1;
                return;
            }
            ultrasound::resetCard();
            ultrasound::sizeCardMemory();
            pc::dosResizeBlock(pc::programSegment(), pc::programParagraphs());
            ultrasound::setupPlayback(ultrasound::cardInfo.basePort);
            player::setSongDefaults();
            const std::uint16_t loaded = mod::loadModule(kModuleName);
            if (loaded != 0) {
                std::fprintf(stderr, "glimsa-play: %s: %s\n", play.file.c_str(),
                             loaded == 1 ? "the module file could not be opened"
                                         : "not enough DOS memory for the module");
                mod::freeModule();
                failure = 1;
                return;
            }
            const mod::LoadedModule& module = mod::loadedModule;
            const unsigned patterns = patternCount();
            std::printf("%s: %s, %u channels, %u pattern%s, song length %u\n", play.file.c_str(),
                        facts.signature.empty() ? "no signature (15 instruments)"
                                                : ("\"" + facts.signature + "\"").c_str(),
                        module.channelCount, patterns, patterns == 1 ? "" : "s", module.songLength);
            std::fflush(stdout);
            player::startPlayer();
            const std::uint64_t startNs = m.nowNs();
            std::uint64_t nextProgress = 0;
            while (player::playerState.wrapCount < play.loops && m.nowNs() - startNs < limitNs) {
                m.advanceTo(m.nowNs() + kStepNs);
                if (pacer) {
                    samples.clear();
                    m.takeAudio(samples);
                    pacer->step(m.nowNs(), samples);
                }
                if (terminal && m.nowNs() - startNs >= nextProgress) {
                    printProgress(m.nowNs() - startNs);
                    nextProgress += kProgressEveryNs;
                }
            }
            if (terminal) {
                printProgress(m.nowNs() - startNs);
                std::printf("\n");
            }
            audio.drain();
            player::stopPlayer();
            mod::freeModule();
        });
        return failure != 0 ? failure : status;
    } catch (const host::OptionError& e) {
        std::fprintf(stderr, "glimsa-play: %s\n", e.what());
        return 2;
    }
}
