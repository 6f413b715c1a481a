// The module's own time 0 for the player-only command: the moment the player's first voice-update
// pass puts the first row's notes on the card.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/machine.hpp"

namespace host {

// After startPlayer: runs the machine one event at a time until the first voice-update pass after
// the player's first tick has run, and returns its time. nullopt (after a second of virtual
// time) should no such pass come.
std::optional<std::uint64_t> runToFirstVoicePass(machine::Machine& m);

}  // namespace host
