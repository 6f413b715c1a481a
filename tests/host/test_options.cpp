// Command-line values the front ends take, and the ones they refuse before anything runs.
#include <gtest/gtest.h>

#include <string>

#include "host/options.hpp"
#include "host/session.hpp"

namespace {

// The value is hexadecimal without a prefix, in either letter case, and must be a multiple of 10h
// from 200h to 2F0h. The refused values include the neighbours just outside that range, 1f0 and
// 300, and the off-grid 225.
TEST(CardBaseOption, TakesTheSixteenGridBasesButTheTwoOnTheVga) {
    EXPECT_EQ(host::parseCardBase("200"), 0x200);
    EXPECT_EQ(host::parseCardBase("220"), 0x220);
    EXPECT_EQ(host::parseCardBase("2F0"), 0x2F0);
    EXPECT_EQ(host::parseCardBase("2e0"), 0x2E0);
    for (const char* bad : {"", "1f0", "300", "225", "2c0", "2d0", "0x220", "22o", "-220"}) {
        EXPECT_THROW(host::parseCardBase(bad), host::OptionError) << bad;
    }
}

TEST(KeyOptions, RetraceAndKeyName) {
    const host::ScheduledKey key = host::parseKeyOption("600:space");
    EXPECT_EQ(key.down, 600u);
    // A key given without a release time is held for one retrace, so 600 goes up at 601.
    EXPECT_EQ(key.up, 601u);
    EXPECT_EQ(key.key.character, 0x20);
    // A colon is a key like any other.
    EXPECT_EQ(host::parseKeyOption("5::").key.character, ':');
    const host::ScheduledKey hold = host::parseHoldOption("10:400:escape");
    EXPECT_EQ(hold.down, 10u);
    EXPECT_EQ(hold.up, 400u);
    EXPECT_EQ(hold.key.make, 0x01);
    // A name must be present and exact: "escape" is known, "esc" is not. A minus sign must be
    // refused, not wrapped into a huge unsigned retrace.
    for (const char* bad : {"space", "x:space", "5:", "5:esc", "-1:y"}) {
        EXPECT_THROW(host::parseKeyOption(bad), host::OptionError) << bad;
    }
    // The release must come strictly after the press, so 10:10 fails as well as 10:5.
    for (const char* bad : {"10:escape", "10:10:escape", "10:5:escape", "1:2:nope"}) {
        EXPECT_THROW(host::parseHoldOption(bad), host::OptionError) << bad;
    }
}

TEST(CommandLine, BadValuesEndWithStatusTwoAndHelpWithZero) {
    struct Case {
        std::vector<std::string> args;
        // The exit status with which the command should end at once, or -1 when parsing succeeded
        // and the run may go on.
        int status;
    };
    const Case cases[] = {
        {{"--gus-memory", "300"}, 2},
        {{"--gus-address-bits", "16"}, 2},
        {{"--trace"}, 2},
        {{"--frobnicate"}, 2},
        {{"--help"}, 0},
        {{"--version"}, 0},
        {{"--gus", "240"}, -1},
    };
    for (const Case& c : cases) {
        // Each case gets a new parser and new options, so nothing parsed for one row can carry
        // over into the next.
        CLI::App app{"test", "glimsa"};
        app.set_version_flag("--version", "glimsa test");
        host::MachineOptions options;
        host::addMachineOptions(app, options);
        std::vector<std::string> argv = {"glimsa"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::vector<char*> pointers;
        for (std::string& arg : argv) {
            // The pointers lead into the strings of argv, so they are taken only once argv is
            // complete. Growing it afterwards could move the strings and leave the pointers
            // dangling.
            pointers.push_back(arg.data());
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status =
            host::parseCommandLine(app, static_cast<int>(pointers.size()), pointers.data());
        // Help and version text is dropped, but the capture still has to be ended, because the
        // next round starts a new one.
        testing::internal::GetCapturedStdout();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.args.front();
        if (c.status == 2) {
            // One line, naming the command.
            EXPECT_EQ(errors.rfind("glimsa: ", 0), 0u) << errors;
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        }
    }
}

TEST(Session, RefusesAnUnwritableTraceFileBeforeAnythingRuns) {
    host::MachineOptions options;
    options.traceFile = "/nonexistent-folder/trace.txt";
    // Constructing the session is enough to raise the error, with no run call needed. The folder
    // does not exist, so opening the file fails whatever rights the user has.
    EXPECT_THROW(host::Session{options}, host::OptionError);
}

}  // namespace
