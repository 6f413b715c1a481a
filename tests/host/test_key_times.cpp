// Key times: a retrace number whose time the 64-bit virtual clock cannot hold is refused before
// anything runs, and a key scheduled far beyond the show's end changes nothing and costs nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "host/options.hpp"
#include "machine/vga.hpp"

namespace {

namespace fs = std::filesystem;
using machine::vga_timing::kLastRetrace;
using machine::vga_timing::retraceStartNs;

TEST(KeyTimes, TheLastRetraceIsTheLastWhoseStartTheClockHolds) {
    EXPECT_EQ(kLastRetrace, 1'292'864'092'582u);
    EXPECT_LT(retraceStartNs(kLastRetrace), machine::kNever);
    EXPECT_GT(retraceStartNs(kLastRetrace), retraceStartNs(kLastRetrace - 1));
    // The next one's start, computed without overflow, lies past the clock's range.
    __extension__ using Wide = unsigned __int128;
    const Wide line = Wide{kLastRetrace} * 449 + 412;
    EXPECT_GE(line * 32'000'000 / 1007, Wide{machine::kNever});
}

TEST(KeyTimes, RetraceNumbersBeyondTheClockAreRefused) {
    // Keys go up to retrace 10^12, well inside the clock; the release one retrace later too.
    EXPECT_EQ(host::parseKeyOption("1000000000000:y").up, 1'000'000'000'001u);
    EXPECT_EQ(host::parseHoldOption("1:1000000000000:y").up, 1'000'000'000'000u);
    for (const char* text : {"1000000000001:y", "1292864092584:y", "18446744073709551615:y"}) {
        EXPECT_THROW(host::parseKeyOption(text), host::OptionError) << text;
    }
    EXPECT_THROW(host::parseHoldOption("1:1292864092583:y"), host::OptionError);
    EXPECT_THROW(host::parseHoldOption("1:18446744073709551615:y"), host::OptionError);
}

TEST(KeyTimes, TheCommandRefusesThemWithStatusTwo) {
    const fs::path dir = fs::temp_directory_path() / ("glimsa-keys-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string out = (dir / "out.txt").string();
    EXPECT_EQ(hosttest::runToEnd({GLIMSA_BINARY_DIR "/glimsa", "--headless", "--no-gus", "--key",
                                  "1292864092584:y"},
                                 {}, out),
              2);
    const std::string text = hosttest::readText(out);
    EXPECT_EQ(text.rfind("glimsa: --key 1292864092584:y: retrace 1292864092584 ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    fs::remove_all(dir);
}

TEST(KeyTimes, AKeyFarBeyondTheShowsEndChangesNothing) {
    // The run ends when the program ends: the same trace, to the last port access, as without
    // the key.
    const fs::path dir = fs::temp_directory_path() / ("glimsa-far-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string plain = (dir / "plain.trace").string();
    const std::string far = (dir / "far.trace").string();
    EXPECT_EQ(hosttest::runToEnd({GLIMSA_BINARY_DIR "/glimsa", "--headless", "--trace", plain}), 0);
    EXPECT_EQ(hosttest::runToEnd({GLIMSA_BINARY_DIR "/glimsa", "--headless", "--trace", far,
                                  "--key", "1000000000000:x"}),
              0);
    const std::string plainText = hosttest::readText(plain);
    EXPECT_GT(plainText.size(), 1000u);
    EXPECT_TRUE(plainText == hosttest::readText(far));
    fs::remove_all(dir);
}

}  // namespace
