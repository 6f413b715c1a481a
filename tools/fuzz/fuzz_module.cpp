// libFuzzer entry: every input is a module file, loaded and played for two seconds of virtual
// time with the card rendering.
#include <cstddef>
#include <cstdint>

#include "fuzz_play.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzplay::playModuleBytes({data, size});
    return 0;
}
