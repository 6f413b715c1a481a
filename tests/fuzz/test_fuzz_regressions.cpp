// Replays every input under tests/fuzz/regressions/ the ways the fuzz targets run it: through the
// loader alone and through 32 rows' worth of player ticks with the voice engine off (both with the
// sample lengths fitted to the file, as the targets do), and loaded as glimsa.mod as it is and
// played for two seconds with the card rendering. Each file is a named input that once crashed a
// fuzz target or that probes an edge of the file format; under the sanitizer build a fault in any
// of them fails this test. Beyond not crashing, every run must leave what the program's end
// leaves: the timer handed back, DOS memory and files given back, the voices stopped; and the
// player must have run for the whole time.
//
// The inputs under regressions/options/ are option texts for the option target: the first byte
// picks --key, --hold, --screenshot or --gus, the rest is the value, which must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_play.hpp"
#include "host/options.hpp"
#include "host/png_capture.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsIn(const fs::path& folder) {
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() != ".md") {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::vector<std::uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const fs::path kRegressions = fs::path(GLIMSA_SOURCE_DIR) / "tests/fuzz/regressions";

void expectSoundEnd(const fuzzplay::PlayResult& result, const fuzzplay::RunPlan& plan) {
    EXPECT_TRUE(result.timerRestored);
    EXPECT_TRUE(result.memoryReturned);
    EXPECT_TRUE(result.filesClosed);
    if (result.started) {
        EXPECT_EQ(result.playedNs, plan.playNs);
        EXPECT_TRUE(result.voicesStopped);
    }
}

TEST(FuzzRegressions, EveryInputRunsThroughEveryTargetToASoundEnd) {
    const auto inputs = inputsIn(kRegressions);
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const std::vector<std::uint8_t> bytes = bytesOf(input);
        for (const fuzzplay::RunPlan& plan : {fuzzplay::kLoaderPlan, fuzzplay::kPlayerPlan}) {
            SCOPED_TRACE(plan.playNs != 0 ? "player target" : "loader target");
            expectSoundEnd(fuzzplay::runModuleBytes(bytes, plan), plan);
        }
        const fuzzplay::PlayResult full = fuzzplay::playModuleBytes(bytes);
        expectSoundEnd(full, fuzzplay::kFullPlan);
        if (full.started) {
            // Two seconds of 44,100 Hz output, less what the resampler still holds.
            EXPECT_GT(full.audioFrames, 88000u);
        }
    }
}

TEST(FuzzRegressions, TheFastTargetsFitTheHeaderToTheFile) {
    // An "M.K." header asking for pattern 200 in one order and 7 in another, one pattern in the
    // file, and instrument 1 asking for 65,535 words when the file holds 100 bytes after the
    // patterns; instrument 2 asks for 10 words more.
    std::vector<std::uint8_t> bytes(1084 + 1024 + 100, 0);
    std::copy_n("M.K.", 4, bytes.begin() + 1080);
    bytes[952] = 200;
    bytes[953] = 7;
    bytes[954] = 1;
    bytes[42] = 0xFF;
    bytes[43] = 0xFF;
    bytes[72] = 0x00;
    bytes[73] = 10;
    const std::vector<std::uint8_t> fitted = fuzzplay::fitToFile(bytes);
    ASSERT_EQ(fitted.size(), bytes.size());
    // Pattern numbers 0 and 1 (the one the file holds and one past its end), modulo 2.
    EXPECT_EQ(fitted[952], 0);
    EXPECT_EQ(fitted[953], 1);
    EXPECT_EQ(fitted[954], 1);
    const auto words = [&fitted](int instrument) {
        const std::size_t at = 20 + 30 * (instrument - 1) + 22;
        return fitted[at] << 8 | fitted[at + 1];
    };
    // Pattern 1 takes the 100 bytes after pattern 0, so the file holds nothing for the
    // samples: the first takes all the slack, nothing is left for the second.
    EXPECT_EQ(words(1), static_cast<int>(fuzzplay::kSampleSlackBytes / 2));
    EXPECT_EQ(words(2), 0);
    // Everything but the order table and the length fields is as it was.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 42 && i != 43 && i != 72 && i != 73 && (i < 952 || i >= 1080)) {
            ASSERT_EQ(fitted[i], bytes[i]) << "byte " << i;
        }
    }
    // A module that fits its file is left as it is.
    const std::vector<std::uint8_t> fitting(fitted);
    EXPECT_EQ(fuzzplay::fitToFile(fitting), fitting);
}

TEST(FuzzRegressions, EveryOptionTextIsRefused) {
    const auto inputs = inputsIn(kRegressions / "options");
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        const std::vector<std::uint8_t> bytes = bytesOf(input);
        ASSERT_FALSE(bytes.empty());
        const std::string text(bytes.begin() + 1, bytes.end());
        SCOPED_TRACE(input.filename().string() + ": '" + text + "'");
        switch (bytes[0] % 4) {
            case 0:
                EXPECT_THROW(host::parseKeyOption(text), host::OptionError);
                break;
            case 1:
                EXPECT_THROW(host::parseHoldOption(text), host::OptionError);
                break;
            case 2:
                EXPECT_THROW(host::FrameCapture({text}, ""), host::CaptureError);
                break;
            default:
                EXPECT_THROW(host::parseCardBase(text), host::OptionError);
                break;
        }
    }
}

}  // namespace
