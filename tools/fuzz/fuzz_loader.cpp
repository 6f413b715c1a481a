// libFuzzer entry: every input is a module file, read by the program's loader and its samples
// uploaded to the card of a fresh emulated PC, then freed again.
#include <cstddef>
#include <cstdint>

#include "fuzz_play.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzplay::PlayResult result =
        fuzzplay::runModuleBytes({data, size}, fuzzplay::kLoaderPlan);
    fuzzplay::checkInvariants(result, fuzzplay::kLoaderPlan);
    return 0;
}
