// Key times: a retrace number whose time the 64-bit virtual clock cannot hold is refused before
// anything runs, and a key scheduled far beyond the show's end changes nothing and costs nothing.
#include <gtest/gtest.h>
#include <unistd.h>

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
    const std::string last = std::to_string(kLastRetrace);
    const std::string beyond = std::to_string(kLastRetrace + 1);
    EXPECT_EQ(host::parseKeyOption(std::to_string(kLastRetrace - 1) + ":y").up, kLastRetrace);
    EXPECT_EQ(host::parseHoldOption("1:" + last + ":y").up, kLastRetrace);
    for (const std::string& text :
         {last + ":y", beyond + ":y", std::string("18446744073709551615:y"),
          std::string("1292864092584:y")}) {
        try {
            host::parseKeyOption(text);
            ADD_FAILURE() << text << " was taken";
        } catch (const host::OptionError& e) {
            EXPECT_NE(std::string(e.what()).find("lies beyond the virtual clock"),
                      std::string::npos)
                << e.what();
        }
    }
    EXPECT_THROW(host::parseHoldOption("1:" + beyond + ":y"), host::OptionError);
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
    EXPECT_EQ(hosttest::readText(out),
              "glimsa: --key 1292864092584:y: retrace 1292864092584 lies beyond the virtual clock "
              "(the latest is 1292864092581)\n");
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
                                  "--key", std::to_string(kLastRetrace - 1) + ":x"}),
              0);
    const std::string plainText = hosttest::readText(plain);
    EXPECT_GT(plainText.size(), 1000u);
    EXPECT_TRUE(plainText == hosttest::readText(far));
    fs::remove_all(dir);
}

}  // namespace
