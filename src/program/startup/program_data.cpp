#include "program/startup/program_data.hpp"

#include <new>

namespace startup {

ProgramData programData{};

void resetProgramData() {
    // Placement new constructs the record again where it lies, from its member initializers
    // (the frequency table zeroed), without a temporary.
    new (&programData) ProgramData{};
}

}  // namespace startup

// The names each folder uses for its records.
namespace ultrasound {
CardInfo& cardInfo = startup::programData.cardInfo;
UltrasoundIo& playerCard = startup::programData.playerCard;
}  // namespace ultrasound

namespace mod {
LoadedModule& loadedModule = startup::programData.loadedModule;
LoaderState& loaderState = startup::programData.loaderState;
}  // namespace mod

namespace player {
PlayerState& playerState = startup::programData.playerState;
ChannelState (&channels)[kMaxChannels] = startup::programData.channels;
PlaybackClock& playbackClock = startup::programData.playbackClock;
std::uint16_t (&FrequencyTable)[kFrequencyTableLength] = startup::programData.frequencyTable;
}  // namespace player

namespace show {
IntroState& introState = startup::programData.introState;
ScrollerState& scrollerState = startup::programData.scrollerState;
}  // namespace show
