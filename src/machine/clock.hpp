// Virtual time of the emulated PC: nanoseconds since power-on, and the crystals it derives from.
#pragma once

#include <cstdint>

namespace machine {

// The one clock every device reads. Only the machine moves it forward.
struct Clock {
    std::uint64_t nowNs = 0;
};

inline constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
inline constexpr std::uint64_t kNever = UINT64_MAX;

// floor(count * numerator / denominator) without overflow for the ranges the machine uses
// (count below 2^40, numerator and denominator below 2^32).
constexpr std::uint64_t scaleFloor(std::uint64_t count, std::uint64_t numerator,
                                   std::uint64_t denominator) {
    const std::uint64_t whole = count / denominator;
    const std::uint64_t rest = count % denominator;
    return whole * numerator + rest * numerator / denominator;
}

// ceil(count * numerator / denominator), same ranges.
constexpr std::uint64_t scaleCeil(std::uint64_t count, std::uint64_t numerator,
                                  std::uint64_t denominator) {
    const std::uint64_t whole = count / denominator;
    const std::uint64_t rest = count % denominator;
    return whole * numerator + (rest * numerator + denominator - 1) / denominator;
}

}  // namespace machine
