// Checks on the composed glimsa.mod in the build folder: it loads with the program's loader into
// the smallest card, it is the module built into the program, and its rendering by glimsa-play
// is a usable mix (no clipping, a healthy peak, no gaps, sound on both sides).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "../module/load_fixture.hpp"
#include "host/builtin_module.hpp"

namespace {

const std::filesystem::path kModulePath = GLIMSA_BINARY_DIR "/glimsa.mod";
const std::filesystem::path kPlayerPath = GLIMSA_BINARY_DIR "/glimsa-play";

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GlimsaModule, LoadsIntoA256KbCardWithEveryLoopInsideItsSample) {
    const std::vector<std::uint8_t> file = readFile(kModulePath);
    ASSERT_FALSE(file.empty()) << kModulePath;
    const auto loaded =
        module_test::load(file, module_test::LoadOptions{.trace = false, .cardMemoryKb = 256});
    const mod::LoadedModule& module = loaded->module;
    EXPECT_EQ(module.errorCode, 0);
    EXPECT_EQ(module.isExtended, 1);
    EXPECT_EQ(module.channelCount, 4);
    // The song loops through its restart position, which must be one of its orders.
    EXPECT_LT(module.restartPosition, module.songLength);
    // 256 KB is the smallest card: every sample and its extra byte must fit.
    std::uint32_t used = 0;
    for (const mod::SampleSlot& slot : module.samples) {
        if (slot.length == 0) {
            continue;
        }
        used += slot.length + 1u;
        if (slot.loopLength > 2) {
            EXPECT_LE(slot.loopStart + slot.loopLength, slot.length);
        }
    }
    EXPECT_GT(used, 0u);
    EXPECT_EQ(loaded->cardWriteAddress(), used);
    EXPECT_LE(loaded->cardWriteAddress(), 262144u);
}

TEST(GlimsaModule, IsTheModuleBuiltIntoTheProgram) {
    const std::vector<std::uint8_t> file = readFile(kModulePath);
    const auto builtin = host::builtinModule();
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), builtin.begin(), builtin.end()));
}

// The rendering of the whole song by glimsa-play (--wav: 16-bit stereo at 44,100 Hz), read
// once for all the mix checks.
class GlimsaMix : public ::testing::Test {
  protected:
    static constexpr int kRate = 44100;

    static void SetUpTestSuite() {
        std::filesystem::path wav = std::filesystem::temp_directory_path();
        wav /= "glimsa-music-" + std::to_string(::getpid()) + ".wav";
        std::string command = "\"";
        command += kPlayerPath.string();
        command += "\" --headless --wav \"";
        command += wav.string();
        command += "\" \"";
        command += kModulePath.string();
        command += "\" > /dev/null";
        status_ = std::system(command.c_str());
        const std::vector<std::uint8_t> bytes = readFile(wav);
        std::filesystem::remove(wav);
        // RIFF chunks after the 12-byte header; the samples are in "data".
        std::size_t at = 12;
        while (at + 8 <= bytes.size()) {
            const std::uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 |
                                       static_cast<std::uint32_t>(bytes[at + 7]) << 24;
            if (std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4, "data")) {
                const std::size_t end = std::min<std::size_t>(bytes.size(), at + 8 + size);
                for (std::size_t i = at + 8; i + 4 <= end; i += 4) {
                    left_.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
                    right_.push_back(static_cast<std::int16_t>(bytes[i + 2] | bytes[i + 3] << 8));
                }
                break;
            }
            at += 8 + size + (size & 1);
        }
    }

    static std::size_t firstSound() {
        for (std::size_t i = 0; i < left_.size(); ++i) {
            if (left_[i] != 0 || right_[i] != 0) {
                return i;
            }
        }
        return left_.size();
    }

    static double rmsDbfs(const std::vector<std::int16_t>& side, std::size_t from,
                          std::size_t count) {
        double sum = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            sum += static_cast<double>(side[i]) * side[i];
        }
        return 20.0 * std::log10(std::sqrt(sum / static_cast<double>(count)) / 32768.0 + 1e-12);
    }

    static inline int status_ = -1;
    static inline std::vector<std::int16_t> left_;
    static inline std::vector<std::int16_t> right_;
};

TEST_F(GlimsaMix, RendersTheWholeShowLength) {
    EXPECT_EQ(status_, 0);
    // The song runs through to its wrap: at least the show's 62 seconds.
    EXPECT_GE(left_.size(), 62u * kRate);
}

TEST_F(GlimsaMix, NeverReachesFullScale) {
    ASSERT_FALSE(left_.empty());
    for (const auto* side : {&left_, &right_}) {
        const auto clipped = std::count_if(
            side->begin(), side->end(), [](std::int16_t v) { return v == 32767 || v == -32768; });
        EXPECT_EQ(clipped, 0);
    }
}

TEST_F(GlimsaMix, PeaksBetweenMinus6AndMinus1Dbfs) {
    ASSERT_FALSE(left_.empty());
    int peak = 0;
    for (const auto* side : {&left_, &right_}) {
        for (const std::int16_t v : *side) {
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
    }
    // -6 dBFS is 16,423 of 32,768 and -1 dBFS is 29,205.
    EXPECT_GE(peak, 16423);
    EXPECT_LE(peak, 29205);
}

TEST_F(GlimsaMix, HasNoDigitalSilenceLongerThanASecondAfterTheFirstNote) {
    const std::size_t first = firstSound();
    ASSERT_LT(first, left_.size());
    std::size_t run = 0;
    std::size_t longest = 0;
    for (std::size_t i = first; i < left_.size(); ++i) {
        run = left_[i] == 0 && right_[i] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LE(longest, static_cast<std::size_t>(kRate));
}

TEST_F(GlimsaMix, KeepsBothSidesSoundingInEverySecond) {
    const std::size_t first = firstSound();
    ASSERT_LT(first + kRate, left_.size());
    for (std::size_t from = first; from + kRate <= left_.size(); from += kRate) {
        EXPECT_GT(rmsDbfs(left_, from, kRate), -50.0) << "left, second at " << from / kRate;
        EXPECT_GT(rmsDbfs(right_, from, kRate), -50.0) << "right, second at " << from / kRate;
    }
}

}  // namespace
