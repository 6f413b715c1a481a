// The statistics line of `glimsa --stats`: frames composed counts every frame the VGA composed
// in the run, whichever capture asked for it (a frame that did not change is not composed again).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace {

namespace fs = std::filesystem;

TEST(RunStats, FramesComposedCountsTheFramesEveryCaptureComposed) {
    const fs::path dir = fs::temp_directory_path() / ("glimsa-stats-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string frames = (dir / "frames").string();
    const std::string shot = (dir / "shot.png").string();
    const std::string later = (dir / "later.png").string();
    // Without a card the program asks and the key at retrace 5 answers it: five frames of one
    // unchanging screen, composed once. With the card the show runs to its end.
    const std::vector<std::string> prompt = {"--no-gus", "--key", "5:n"};
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        unsigned composed;
    };
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = prompt;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Case cases[] = {
        {"nothing captured", prompt, 110, 0},
        {"one screenshot", with({"--screenshot", "3:" + shot}), 110, 1},
        {"every frame", with({"--frames", frames}), 110, 1},
        {"every frame and a screenshot of one of them",
         with({"--frames", frames, "--screenshot", "2:" + shot}), 110, 1},
        {"two screenshots of the show, the title and the scroller",
         {"--screenshot", "600:" + shot, "--screenshot", "3000:" + later},
         0,
         2},
    };
    for (const Case& c : cases) {
        fs::remove_all(frames);
        std::vector<std::string> argv = {GLIMSA_BINARY_DIR "/glimsa", "--headless", "--stats"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const std::string out = (dir / "out.txt").string();
        EXPECT_EQ(hosttest::runToEnd(argv, {}, out), c.status) << c.what;
        const std::string text = hosttest::readText(out);
        const std::string label = "frames composed ";
        const std::size_t at = text.find(label);
        ASSERT_NE(at, std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(std::stoul(text.substr(at + label.size())), c.composed) << c.what << ": " << text;
    }
    fs::remove_all(dir);
}

}  // namespace
