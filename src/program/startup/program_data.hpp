// The program's data: every record the program writes, gathered in one place with one reset.
//
// Each folder names its own records (ultrasound::cardInfo, mod::loadedModule, player::channels,
// ...); those names refer to the members of the one ProgramData below. A loaded DOS program
// starts with all of it at its initial values; resetProgramData puts it back there, so that a
// second run on the same machine, a test, or a fuzz input starts from the same power-on state.
#pragma once

#include <cstdint>

#include "program/module/loaded_module.hpp"
#include "program/module/loader.hpp"
#include "program/player/clock.hpp"
#include "program/player/sequencer.hpp"
#include "program/player/tables.hpp"
#include "program/show/end_scroller.hpp"
#include "program/show/intro.hpp"
#include "program/startup/run_sequence.hpp"
#include "program/ultrasound/card_detect.hpp"
#include "program/ultrasound/ultrasound_io.hpp"

namespace startup {

struct ProgramData {
    // The card: what detection found, and the card the loader and the player talk to.
    ultrasound::CardInfo cardInfo;
    ultrasound::UltrasoundIo playerCard;
    // The module and the loader's working state.
    mod::LoadedModule loadedModule;
    mod::LoaderState loaderState;
    // The player: song position, channels, the timer-interrupt clock, and the frequency table
    // the playback set-up computes (all zero until then).
    player::PlayerState playerState;
    player::ChannelState channels[player::kMaxChannels];
    player::PlaybackClock playbackClock;
    std::uint16_t frequencyTable[player::kFrequencyTableLength];
    // The show.
    show::IntroState introState;
    show::ScrollerState scrollerState;
    // The run sequence's card report line.
    ReportLine reportLine;
};

extern ProgramData programData;

// Every record back to its initial value, in place (the record is far larger than the stack of
// the real-mode build, so no fresh copy is made anywhere).
void resetProgramData();

}  // namespace startup
