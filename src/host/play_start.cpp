#include "host/play_start.hpp"

#include "program/player/player.hpp"

namespace host {

namespace {
constexpr std::uint64_t kFirstPassWithinNs = 1'000'000'000;
}  // namespace

std::optional<std::uint64_t> runToFirstVoicePass(machine::Machine& m) {
    // startPlayer leaves subTick past the voice passes, so that none runs before the first tick;
    // the tick sets it to 0 and the interrupts after it count it up to the pass.
    const std::uint64_t giveUpNs = m.nowNs() + kFirstPassWithinNs;
    bool ticked = false;
    while (m.nowNs() < giveUpNs) {
        m.idle();
        const std::uint16_t subTick = player::playbackClock.subTick;
        if (subTick < player::VoiceUpdateSubTick) {
            ticked = true;
        } else if (ticked && subTick == player::VoiceUpdateSubTick) {
            return m.nowNs();
        }
    }
    return std::nullopt;
}

}  // namespace host
