// The effects of the pattern cells: four tables of sixteen handlers, chosen by the cell's command
// or, for command 0xE, by its extended command. A row handler runs once on the tick that plays the
// row, with the parameter byte (or x, the low four bits, for extended commands); a tick handler on
// every later tick of the row, reading its parameter from the channel's effectParameter.
#pragma once

#include <cstdint>

#include "program/player/sequencer.hpp"

namespace player {

using RowEffect = void (*)(ChannelState& channel, std::uint8_t parameter);
using TickEffect = void (*)(ChannelState& channel);

extern const RowEffect RowEffectTable[16];
extern const RowEffect RowExtendedEffectTable[16];
extern const TickEffect TickEffectTable[16];
extern const TickEffect TickExtendedEffectTable[16];

}  // namespace player
