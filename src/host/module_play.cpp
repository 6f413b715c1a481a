/*
 * Checks a module file's header, starts the emulated program's own playback of it, and reports on
 * the result. The header check needs only the bytes passed in, while everything after it reads the
 * program's global state: the loaded module, the player state and the playback clock. So
 * startModulePlayback must succeed before the description, the progress line, the wrap test or the
 * wait for the first voice pass mean anything.
 */
#include "host/module_play.hpp"

#include <cstdio>

#include "pc/pc.hpp"
#include "program/module/loaded_module.hpp"
#include "program/module/loader.hpp"
#include "program/player/player.hpp"
#include "program/startup/program_data.hpp"
#include "program/startup/run_sequence.hpp"
#include "program/ultrasound/card_detect.hpp"

namespace host {

namespace {

constexpr char kModuleName[] = "glimsa.mod";
constexpr std::size_t kSignatureAt = 1080;
constexpr std::size_t kHeaderSize31 = 1084;
constexpr std::size_t kHeaderSize15 = 600;
constexpr std::uint64_t kFirstPassWithinNs = 1'000'000'000;

// Patterns are counted from the highest number in the whole order table, entries past the song
// length included: orders 0, 3, 1 give 4. The result is never below 1.
unsigned patternCount() {
    unsigned highest = 0;
    for (const std::uint8_t pattern : mod::loadedModule.orderTable) {
        highest = pattern > highest ? pattern : highest;
    }
    return highest + 1;
}

}  // namespace

std::optional<ModuleFacts> moduleFacts(std::span<const std::uint8_t> head, std::uint64_t size,
                                       std::string& message) {
    ModuleFacts facts;
    facts.size = size;
    // Both sizes are tested because `head` may hold less than the file; the four signature bytes
    // end exactly at 1084.
    if (size >= kHeaderSize31 && head.size() >= kHeaderSize31) {
        const std::string text(reinterpret_cast<const char*>(head.data()) + kSignatureAt, 4);
        for (const char* known : {"M.K.", "FLT4", "6CHN", "8CHN", "OCTA"}) {
            if (text == known) {
                facts.signature = text;
            }
        }
    }
    // An unknown signature is not an error: the file is then held to the shorter header, so 600
    // bytes pass and 599 are refused.
    const std::uint64_t needed = facts.signature.empty() ? kHeaderSize15 : kHeaderSize31;
    if (size < needed) {
        message = "not a module (" + std::to_string(size) + " bytes, shorter than a module header)";
        return std::nullopt;
    }
    return facts;
}

int startModulePlayback(std::string& message, bool& aboutFile) {
    // The reset comes before the probe, whose result in cardInfo is read just below.
    startup::resetProgramData();
    ultrasound::probeCard();
    if (ultrasound::cardInfo.noSound != 0) {
        message = "no Ultrasound card answered";
        aboutFile = false;
        return 1;
    }
    const std::uint16_t loaded = startup::startPlayback(kModuleName);
    if (loaded != 0) {
        message = loaded == 1 ? "the module file could not be opened"
                              : "not enough DOS memory for the module";
        aboutFile = true;
        // A failed load is freed here; after success the caller frees the module, once the player
        // is stopped.
        mod::freeModule();
        return 1;
    }
    return 0;
}

std::string describeModule(const std::string& file, const ModuleFacts& facts) {
    const mod::LoadedModule& module = mod::loadedModule;
    const unsigned patterns = patternCount();
    return file + ": " +
           (facts.signature.empty() ? std::string("no signature (15 instruments)")
                                    : "\"" + facts.signature + "\"") +
           ", " + std::to_string(module.channelCount) + " channels, " + std::to_string(patterns) +
           " pattern" + (patterns == 1 ? "" : "s") + ", song length " +
           std::to_string(module.songLength);
}

std::string progressLine(std::uint64_t playedNs) {
    const player::PlayerState& state = player::playerState;
    // The stored position is shown less one, and 0 stays 0 so that the unsigned subtraction cannot
    // wrap.
    const unsigned order = state.orderPosition == 0 ? 0 : state.orderPosition - 1u;
    const unsigned row = state.row == 0 ? 0 : (state.row - 1u) & 63u;
    // Whole tenths, rounded down: 75,300,000,000 ns gives 753, shown as 1:15.3.
    const std::uint64_t tenths = playedNs / 100'000'000;
    char line[64];
    std::snprintf(line, sizeof line, "order %3u/%-3u row %2u  %3u:%02u.%u ", order,
                  mod::loadedModule.songLength, row, static_cast<unsigned>(tenths / 600),
                  static_cast<unsigned>(tenths / 10 % 60), static_cast<unsigned>(tenths % 10));
    return line;
}

bool songWrapped(unsigned loops) {
    // At or above, not equal, so a count that passes `loops` between two checks still ends the
    // song.
    return player::playerState.wrapCount >= loops;
}

std::optional<std::uint64_t> runToFirstVoicePass(machine::Machine& m) {
    // startPlayer leaves subTick past the voice passes, so that none runs before the first tick;
    // the tick sets it to 0 and the interrupts after it count it up to the pass.
    const std::uint64_t giveUpNs = m.nowNs() + kFirstPassWithinNs;
    bool ticked = false;
    while (m.nowNs() < giveUpNs) {
        m.idle();
        const std::uint16_t subTick = player::playbackClock.subTick;
        if (subTick < player::kVoiceUpdateSubTick) {
            // Seeing a value below the pass proves the tick has come; without this flag, the value
            // left by startPlayer could be taken for a pass.
            ticked = true;
        } else if (ticked && subTick == player::kVoiceUpdateSubTick) {
            return m.nowNs();
        }
    }
    return std::nullopt;
}

}  // namespace host
