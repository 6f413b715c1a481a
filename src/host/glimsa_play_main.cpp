// glimsa-play: the module player alone, on the emulated PC. The same program code as the show
// (card detection, playback set-up, the loader and the timer-interrupt player) without the show:
// virtual time runs until the song has wrapped after its last order, or for a set time. Time is
// counted, and the WAV starts, from the first voice-update pass: the module's own time 0.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/last_resort.hpp"
#include "host/media.hpp"
#include "host/module_play.hpp"
#include "host/options.hpp"
#include "host/pacing.hpp"
#include "host/process_setup.hpp"
#include "host/session.hpp"
#include "program/module/loader.hpp"
#include "program/player/player.hpp"

namespace {

constexpr std::uint64_t kStepNs = 1'000'000;  // one step of virtual time: about one interrupt
constexpr std::uint64_t kProgressEveryNs = 100'000'000;
// Without --seconds: a song that never wraps (one that jumps back with a position jump) still ends.
constexpr std::uint64_t kDefaultLimitNs = 3600 * machine::kNsPerSecond;
constexpr double kLongestSeconds = 86'400;

struct PlayOptions {
    std::string file;
    double seconds = 0;  // given: play this long, and the wrap rule only with --loops
    unsigned loops = 1;
};

bool readFacts(const std::string& path, host::ModuleFacts& facts, std::string& error) {
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::status(path, code);
    if (!std::filesystem::is_regular_file(status)) {
        error = path + ": " + host::notAFile(status.type(), "module");
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read this file";
        return false;
    }
    std::vector<std::uint8_t> head(host::kModuleFactsBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    std::string message;
    const auto known = host::moduleFacts(head, size, message);
    if (!known) {
        error = path + ": " + message;
        return false;
    }
    facts = *known;
    return true;
}

// The sound device in real time: the sound queued as the tap hands it over, the machine paced by
// the device's queue.
class PacedSound final : public host::TapConsumer {
  public:
    PacedSound(machine::Machine& machine, host::Pacer& pacer) : machine_(machine), pacer_(pacer) {}
    Sound sound() const override { return Sound::emulationThread; }
    void onSound(std::span<const std::int16_t> block) override {
        pacer_.step(machine_.nowNs(), block);
    }

  private:
    machine::Machine& machine_;
    host::Pacer& pacer_;
};

void printProgress(std::uint64_t playedNs) {
    std::printf("\r%s", host::progressLine(playedNs).c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) try {
    host::ensureStandardStreams();
    host::installStopSignals();
    CLI::App app{"glimsa-play: the module player alone, on the emulated PC with an Ultrasound card",
                 "glimsa-play"};
    app.set_version_flag("--version", "glimsa-play " GLIMSA_VERSION);
    host::MachineOptions options;
    host::addMachineOptions(app, options);
    PlayOptions play;
    app.add_option("FILE", play.file, "The module to play")->required();
    const CLI::Option* secondsOption = app.add_option(
        "--seconds", play.seconds,
        "Play N seconds (a decimal number) instead of until the song wraps; with --loops, stop "
        "at whichever comes first");
    const CLI::Option* loopsOption =
        app.add_option("--loops", play.loops, "Stop when the song has wrapped N times")
            ->check(CLI::Validator(
                [](const std::string& text) {
                    unsigned value = 0;
                    const auto [end, error] =
                        std::from_chars(text.data(), text.data() + text.size(), value);
                    const bool whole = error == std::errc{} && end == text.data() + text.size();
                    return whole && value >= 1 ? std::string{} : "'" + text + "' is not 1 or more";
                },
                "1 or more"))
            ->capture_default_str();
    if (const int status = host::parseCommandLine(app, argc, argv); status >= 0) {
        return status;
    }
    const bool timed = secondsOption->count() > 0;
    // The wrap rule holds without --seconds, and with it only when --loops is given too.
    const bool byLoops = !timed || loopsOption->count() > 0;
    if (timed && !(play.seconds > 0 && play.seconds <= kLongestSeconds)) {
        std::fprintf(stderr, "glimsa-play: --seconds %s: a number of seconds above 0, up to %.0f\n",
                     secondsOption->as<std::string>().c_str(), kLongestSeconds);
        return 2;
    }
    if (options.noGus) {
        std::fprintf(stderr, "glimsa-play: the player needs the Ultrasound (remove --no-gus)\n");
        return 1;
    }
    host::ModuleFacts facts;
    std::string error;
    if (!readFacts(play.file, facts, error)) {
        std::fprintf(stderr, "glimsa-play: %s\n", error.c_str());
        return 1;
    }
    options.moduleFile = play.file;
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    const std::uint64_t limitNs =
        timed ? static_cast<std::uint64_t>(std::llround(play.seconds * 1e9)) : kDefaultLimitNs;
    // A timed WAV holds exactly the frames of the time played.
    const std::uint64_t limitFrames =
        static_cast<std::uint64_t>(std::llround(play.seconds * machine::Machine::kAudioRateHz));

    // Without --headless the song plays through the sound device in real time, the device's
    // queue pacing the machine; headless, as fast as the host can.
    host::SteadyWallClock wallClock;
    std::unique_ptr<host::SoundDevice> audio;
    std::unique_ptr<host::Pacer> pacer;
    if (!options.headless) {
        // The sound library is loaded only here: a headless run never pays for it.
        std::string why;
        host::Media* media = host::loadMedia(why);
        if (media != nullptr) {
            audio = media->makeSoundDevice();
        }
        if (audio && audio->open()) {
            pacer = std::make_unique<host::Pacer>(wallClock, audio.get(), 0);
        } else {
            // Real time without sound would only make the listener wait.
            std::fprintf(stderr, "glimsa-play: no sound device (%s); playing headless\n",
                         audio ? audio->error().c_str() : why.c_str());
        }
    }

    try {
        host::Session session(options);
        machine::Machine& m = session.machine();
        std::optional<PacedSound> pacedSound;
        if (pacer) {
            pacedSound.emplace(m, *pacer);
            session.tap().add(*pacedSound);
        }
        int failure = 0;
        // The WAV waits for the module's time 0.
        session.holdWav();
        bool progressShown = false;
        const int status = session.run([&] {
            std::string message;
            bool aboutFile = false;
            if (host::startModulePlayback(message, aboutFile) != 0) {
                if (aboutFile) {
                    std::fprintf(stderr, "glimsa-play: %s: %s\n", play.file.c_str(),
                                 message.c_str());
                } else {
                    std::fprintf(stderr, "glimsa-play: %s\n", message.c_str());
                }
                failure = 1;
                return;
            }
            // Should no voice pass come, time counts (and the WAV starts) from here.
            const std::uint64_t startNs = host::runToFirstVoicePass(m).value_or(m.nowNs());
            session.startWav(startNs);
            std::printf("%s\n", host::describeModule(play.file, facts).c_str());
            std::fflush(stdout);
            progressShown = terminal;
            std::uint64_t endNs = startNs + limitNs;
            if (timed) {
                session.limitWav(limitFrames);
                // The WAV's last frame is complete only at its end, up to a frame's time past
                // the seconds asked for.
                endNs = std::max(endNs, machine::scaleCeil(session.wavStartFrame() + limitFrames,
                                                           machine::kNsPerSecond,
                                                           machine::Machine::kAudioRateHz));
            }
            std::uint64_t nextProgress = 0;
            // A stop signal ends the loop after a step or, when it falls inside a step, at that
            // step's retrace (the session stops the run there); the first step is always played.
            while (!(byLoops && host::songWrapped(play.loops)) && m.nowNs() < endNs &&
                   (m.nowNs() == startNs || host::stopSignalStatus() == 0)) {
                m.advanceTo(std::min(m.nowNs() + kStepNs, endNs));
                if (pacer) {
                    session.tap().takeSound();
                }
                if (terminal && m.nowNs() - startNs >= nextProgress) {
                    printProgress(m.nowNs() - startNs);
                    nextProgress += kProgressEveryNs;
                }
            }
            if (m.nowNs() >= endNs) {
                session.fillWavToLimit();
            }
            if (terminal) {
                printProgress(m.nowNs() - startNs);
            }
            if (audio && host::stopSignalStatus() == 0) {
                audio->drain();
            }
            player::stopPlayer();
            mod::freeModule();
        });
        if (progressShown) {
            // The progress line ends, however the run ended.
            std::printf("\n");
        }
        return failure != 0 ? failure : status;
    } catch (const host::OptionError& e) {
        std::fprintf(stderr, "glimsa-play: %s\n", e.what());
        return 2;
    }
} catch (...) {
    return host::reportEscapedFailure("glimsa-play");
}
