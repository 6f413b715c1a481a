// The module player as the run sequence sees it: the playback set-up and the channels' pans, the
// song defaults and the sequencer, and starting and stopping the timer-interrupt playback.
#pragma once

#include "program/player/clock.hpp"
#include "program/player/playback_setup.hpp"
#include "program/player/sequencer.hpp"
