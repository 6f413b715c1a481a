// A device that has something to do at a point of virtual time (a retrace edge, a timer
// interrupt, a scheduled key). The machine runs events in time order; at equal times, in the
// order the devices were added.
#pragma once

#include <cstdint>

namespace machine {

class TimedDevice {
  public:
    virtual ~TimedDevice() = default;
    // Time of the next event, or kNever.
    virtual std::uint64_t nextEventNs() const = 0;
    // Called with the clock at nextEventNs().
    virtual void runEvent(std::uint64_t nowNs) = 0;
};

}  // namespace machine
