#include "fuzz_play.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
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
constexpr unsigned kEnabledVoices = 20;  // the voices the card set-up enables

// The module layout as the loader tells it: the signature at 1080 decides the 31-instrument
// layout and the channel count; without one the file has 15 instruments and 4 channels.
struct Layout {
    unsigned instruments = 15;
    unsigned channels = 4;
    std::size_t orderTableAt = 472;
    std::size_t headerBytes = 600;
};

Layout layoutOf(std::span<const std::uint8_t> bytes) {
    constexpr std::pair<const char*, unsigned> kSignatures[] = {
        {"M.K.", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"OCTA", 8}};
    if (bytes.size() >= 1084) {
        for (const auto& [text, channels] : kSignatures) {
            if (std::equal(text, text + 4, bytes.begin() + 1080)) {
                return {31, channels, 952, 1084};
            }
        }
    }
    return {};
}

}  // namespace

std::vector<std::uint8_t> fitToFile(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> fitted(bytes.begin(), bytes.end());
    const Layout layout = layoutOf(bytes);
    // Past the end of the file the loader reads zeros, in the header too.
    const auto byteAt = [&fitted](std::size_t at) -> unsigned {
        return at < fitted.size() ? fitted[at] : 0u;
    };
    // Patterns: at most one more than the file holds after the header.
    const std::size_t patternBytes = layout.channels * 256;
    const std::size_t held = fitted.size() > layout.headerBytes
                                 ? (fitted.size() - layout.headerBytes) / patternBytes
                                 : 0;
    const std::size_t patterns = held + 1;  // pattern numbers 0..held
    unsigned highest = 0;
    for (std::size_t i = 0; i < 128; ++i) {
        const std::size_t at = layout.orderTableAt + i;
        if (at < fitted.size()) {
            fitted[at] = static_cast<std::uint8_t>(fitted[at] % patterns);
        }
        highest = std::max(highest, byteAt(at));
    }
    std::size_t at = layout.headerBytes + (highest + 1) * patternBytes;
    std::size_t slack = kSampleSlackBytes;
    for (unsigned i = 0; i < layout.instruments; ++i) {
        const std::size_t field = 20 + 30 * i + 22;
        const std::size_t declared = (byteAt(field) << 8 | byteAt(field + 1)) * 2;
        const std::size_t left = at < fitted.size() ? fitted.size() - at : 0;
        std::size_t length = declared;
        if (length > left) {
            const std::size_t past = std::min(length - left, slack);
            slack -= past;
            length = left + past;
        }
        std::size_t words = length / 2;
        if (field + 1 < fitted.size()) {
            fitted[field] = static_cast<std::uint8_t>(words >> 8);
            fitted[field + 1] = static_cast<std::uint8_t>(words);
        } else if (field < fitted.size()) {
            // Only the high byte is in the file: the length is a multiple of 256 words.
            fitted[field] = static_cast<std::uint8_t>(words >> 8);
            words &= ~std::size_t{0xFF};
        }
        at += words * 2;
    }
    return fitted;
}

PlayResult runModuleBytes(std::span<const std::uint8_t> input, const RunPlan& plan) {
    std::vector<std::uint8_t> fitted;
    if (plan.fitToFile) {
        fitted = fitToFile(input);
    }
    const std::span<const std::uint8_t> bytes =
        plan.fitToFile ? std::span<const std::uint8_t>(fitted) : input;
    machine::MachineConfig config;
    config.gf1->renderAudio = plan.renderAudio;
    config.console = [](std::string_view) {};
    config.hostKey = [] { return std::optional<std::uint8_t>{}; };
    // A folder that does not exist: glimsa.mod can only be the bytes given.
    config.dos.directory = "/nonexistent-glimsa-fuzz-folder";
    config.dos.builtinModule = bytes;
    // After the program's shrink DOS has exactly this much free, in one block.
    const auto freeParagraphs = static_cast<std::uint16_t>(config.dos.freeMemoryKb * 64);
    machine::Machine m(std::move(config));
    PlayResult result;
    std::vector<std::int16_t> audio;
    m.run([&] {
        startup::resetProgramData();
        const pc::FarAddress systemTimer = pc::readInterruptVector(8);
        // The start of playback the show and glimsa-play make. The loader target stops the
        // player again before any time passes.
        ultrasound::probeCard();
        result.loadError = startup::startPlayback("glimsa.mod");
        if (result.loadError == 0) {
            result.started = true;
            const std::uint64_t start = m.nowNs();
            while (m.nowNs() - start < plan.playNs) {
                m.advanceTo(std::min(m.nowNs() + kAudioStepNs, start + plan.playNs));
                if (plan.renderAudio) {
                    audio.clear();
                    result.audioFrames += m.takeAudio(audio);
                }
            }
            result.playedNs = m.nowNs() - start;
            player::stopPlayer();
            const machine::Gf1State& card = m.gf1()->state();
            result.voicesStopped = std::all_of(
                card.voices.begin(), card.voices.begin() + kEnabledVoices,
                [](const machine::Gf1Voice& voice) {
                    return (voice.control & 0x03) == 0x03 && (voice.rampControl & 0x03) == 0x03;
                });
        }
        mod::freeModule();
        result.memoryReturned = m.dos().largestFree() == freeParagraphs;
        result.filesClosed = m.dos().openFiles() == 0;
        result.timerRestored = pc::readInterruptVector(8) == systemTimer;
    });
    return result;
}

void checkInvariants(const PlayResult& result, const RunPlan& plan) {
    const auto fail = [](const char* what) {
        std::fprintf(stderr, "fuzz run: %s\n", what);
        std::abort();
    };
    if (!result.timerRestored) {
        fail("the timer interrupt was not handed back");
    }
    if (!result.memoryReturned) {
        fail("DOS memory was not all given back");
    }
    if (!result.filesClosed) {
        fail("a DOS file was left open");
    }
    if (result.started && result.playedNs != plan.playNs) {
        fail("the player did not run for the whole time");
    }
    if (result.started && !result.voicesStopped) {
        fail("a voice still runs after the player stopped");
    }
}

}  // namespace fuzzplay
