/*
 * Works the timer out from clock arithmetic instead of counting ticks. Each channel keeps the
 * input clock at which its cycle began and its divisor; the next interrupt and the current count
 * both follow from these. Port writes gather a count and pass it to loadCount, which starts a new
 * cycle or leaves the count pending, and runEvent closes a cycle of channel 0 and raises IRQ 0.
 */
#include "machine/pit.hpp"

#include "pc/pc_ports.hpp"

namespace machine {

namespace {
// Rounds up so that an event never comes before its clock edge: 65,536 clocks become 54,925,402
// ns.
std::uint64_t clockToNs(std::uint64_t clock) {
    return scaleCeil(clock, kNsPerSecond, kPitClockHz);
}
}  // namespace

std::uint64_t Pit::nowClock() const {
    // The input clock edge at or after the current time.
    return scaleCeil(clock_.nowNs, kPitClockHz, kNsPerSecond);
}

std::uint64_t Pit::nextEventNs() const {
    const PitChannelState& channel = state_.channels[0];
    if (channel.awaitingCount) {
        return kNever;
    }
    return clockToNs(channel.cycleStartClock + channel.divisor);
}

void Pit::runEvent(std::uint64_t /*nowNs*/) {
    PitChannelState& channel = state_.channels[0];
    // The new cycle starts from the ideal edge, not from the current time, so rounding to
    // nanoseconds causes no drift. The old divisor is added before a pending one takes over: with
    // 65,536 running and 1,000 pending, the edges fall at 65,536 and 66,536.
    channel.cycleStartClock += channel.divisor;
    if (channel.pendingDivisor != 0) {
        channel.divisor = channel.pendingDivisor;
        channel.pendingDivisor = 0;
    }
    pic_.raise(0);
}

void Pit::loadCount(unsigned index, std::uint32_t count, bool restart) {
    PitChannelState& channel = state_.channels[index];
    const std::uint32_t divisor = count == 0 ? 65536 : count;
    if (restart) {
        channel.awaitingCount = false;
        channel.divisor = divisor;
        // A restart drops a count still waiting from before.
        channel.pendingDivisor = 0;
        channel.cycleStartClock = nowClock();
    } else {
        channel.pendingDivisor = divisor;
    }
}

std::uint16_t Pit::currentCount(unsigned index) const {
    const PitChannelState& channel = state_.channels[index];
    // The remainder gives the place in the cycle even when several cycles have passed since the
    // recorded start. At the start of a 65,536 cycle the result is cut to 16 bits and reads as 0.
    const std::uint64_t elapsed = (nowClock() - channel.cycleStartClock) % channel.divisor;
    return static_cast<std::uint16_t>(channel.divisor - elapsed);
}

std::uint8_t Pit::read8(std::uint16_t port) {
    if (port == pcport::kPitControl) {
        return 0xFF;
    }
    PitChannelState& channel = state_.channels[port - pcport::kPitCounter0];
    if (!channel.latched) {
        channel.latchValue = currentCount(port - pcport::kPitCounter0);
        channel.latched = channel.access == 3;
        channel.latchHigh = false;
        return channel.access == 2 ? static_cast<std::uint8_t>(channel.latchValue >> 8)
                                   : static_cast<std::uint8_t>(channel.latchValue);
    }
    if (!channel.latchHigh) {
        channel.latchHigh = true;
        return static_cast<std::uint8_t>(channel.latchValue);
    }
    channel.latched = false;
    return static_cast<std::uint8_t>(channel.latchValue >> 8);
}

void Pit::write8(std::uint16_t port, std::uint8_t value) {
    if (port == pcport::kPitControl) {
        const unsigned index = value >> 6;
        if (index == 3) {
            return;  // read-back command: not used here
        }
        PitChannelState& channel = state_.channels[index];
        const std::uint8_t access = (value >> 4) & 3;
        if (access == 0) {
            // Counter latch command.
            channel.latchValue = currentCount(index);
            channel.latched = true;
            channel.latchHigh = false;
            return;
        }
        // Control byte 36h, for example, selects channel 0, low then high access and mode 3.
        channel.access = access;
        channel.mode = (value >> 1) & 7;
        channel.expectHigh = access == 2;
        channel.awaitingCount = true;
        restartOnCount_[index] = true;
        return;
    }
    const unsigned index = port - 0x40u;
    PitChannelState& channel = state_.channels[index];
    std::uint32_t count;
    switch (channel.access) {
        case 1:
            count = value;
            break;
        case 2:
            count = static_cast<std::uint32_t>(value) << 8;
            break;
        default:
            if (!channel.expectHigh) {
                // Nothing is loaded until the high byte arrives: 34h then 12h gives 1234h.
                channel.countLow = value;
                channel.expectHigh = true;
                return;
            }
            channel.expectHigh = false;
            count = channel.countLow | (static_cast<std::uint32_t>(value) << 8);
            break;
    }
    loadCount(index, count, restartOnCount_[index]);
    // Only the first count after a control word restarts the channel; later ones go in as pending.
    restartOnCount_[index] = false;
}

}  // namespace machine
