// Replays every input under tests/fuzz/regressions/ the way the fuzz target runs it: loaded as
// glimsa.mod and played for two seconds of virtual time with the card rendering. Each file is a
// named input that once crashed the fuzz target or that probes an edge of the file format; under
// the sanitizer build a fault in any of them fails this test. Beyond not crashing, the player must
// have run for the whole time and handed the timer back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_play.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> regressionInputs() {
    std::vector<fs::path> inputs;
    for (const auto& entry :
         fs::directory_iterator(fs::path(GLIMSA_SOURCE_DIR) / "tests/fuzz/regressions")) {
        if (entry.is_regular_file() && entry.path().filename() != "README.md") {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

TEST(FuzzRegressions, EveryInputPlaysToTheEnd) {
    const auto inputs = regressionInputs();
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        std::ifstream in(input, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        const fuzzplay::PlayResult result = fuzzplay::playModuleBytes(bytes);
        EXPECT_EQ(result.playedNs, fuzzplay::kDefaultPlayNs);
        EXPECT_TRUE(result.timerRestored);
        // Two seconds of 44,100 Hz output, less what the resampler still holds.
        EXPECT_GT(result.audioFrames, 88000u);
    }
}

}  // namespace
