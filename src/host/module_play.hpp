// The module player alone, as glimsa-play runs it and the web page does: the checks on the file
// that the host makes before the program sees it, the program's calls from card detection to a
// loaded module, and the lines shown about it. Free of any host library, so every front end
// (the command, the web build) shares it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "machine/machine.hpp"

namespace host {

// What the host knows from the file itself: its signature, if it has one of the five.
struct ModuleFacts {
    std::string signature;  // empty: none (the 15-instrument layout)
    std::uint64_t size = 0;
};

// The signature and size of a module file, from its first bytes (at least 1,084 of them, or the
// whole file when shorter) and its size. A file shorter than a module header gives the message
// (after the file's name) instead.
std::optional<ModuleFacts> moduleFacts(std::span<const std::uint8_t> head, std::uint64_t size,
                                       std::string& message);
// How many header bytes moduleFacts looks at.
inline constexpr std::size_t kModuleFactsBytes = 1084;

// Runs on the emulated PC: from the program's power-on state, finds the card and starts the
// playback of glimsa.mod (startup::startPlayback). Returns 0 with the player running, or 1 with
// the message (after the file's name, or alone when `file` plays no part) when there is no card
// or the module does not load.
int startModulePlayback(std::string& message, bool& aboutFile);
// The one line about a loaded module: signature, channels, patterns, song length.
std::string describeModule(const std::string& file, const ModuleFacts& facts);
// The progress line (without its leading carriage return) after `playedNs` of playback.
std::string progressLine(std::uint64_t playedNs);
// The song has wrapped `loops` times.
bool songWrapped(unsigned loops);
// After startPlayer: runs the machine one event at a time until the first voice-update pass after
// the player's first tick has put the first row's notes on the card, the module's own time 0,
// and returns its time. nullopt (after a second of virtual time) should no such pass come.
std::optional<std::uint64_t> runToFirstVoicePass(machine::Machine& m);

}  // namespace host
