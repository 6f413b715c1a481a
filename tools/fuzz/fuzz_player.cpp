// libFuzzer entry: every input is a module file, loaded and played for 64 rows' worth of ticks
// with the card's voice engine off (the program writes and reads the card's registers as ever;
// only the sound is not made).
#include <cstddef>
#include <cstdint>

#include "fuzz_play.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzplay::PlayResult result =
        fuzzplay::runModuleBytes({data, size}, fuzzplay::kPlayerPlan);
    fuzzplay::checkInvariants(result, fuzzplay::kPlayerPlan);
    return 0;
}
