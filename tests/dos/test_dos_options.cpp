// The command-line options that shape the emulated PC's DOS: --dir, --module and --dos-memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/builtin_module.hpp"
#include "host/options.hpp"
#include "host/session.hpp"
#include "temp_folder.hpp"

namespace {

// CLI11 splits the text at spaces and honours quotes, so a path with a space in it would need
// quoting here. The false says that the text holds arguments alone, with no program name in front.
// A text the parser refuses throws out of this helper and fails the calling test.
host::MachineOptions parse(const std::string& arguments) {
    CLI::App app;
    host::MachineOptions options;
    host::addMachineOptions(app, options);
    host::addShowOptions(app, options);
    app.parse(arguments, false);
    return options;
}

// Builds a whole session just to see whether its constructor accepts the options, then drops it.
// An empty result means they were accepted. Only OptionError is turned into text; an exception of
// another type passes through and fails the test.
std::string optionError(const host::MachineOptions& options) {
    try {
        host::Session session(options);
    } catch (const host::OptionError& e) {
        return e.what();
    }
    return {};
}

// Reads at most 16 bytes, enough for the tiny modules written below. An empty result stands for a
// refused open as well as for an empty file.
std::vector<std::uint8_t> readModule(machine::Machine& m) {
    const machine::DosCallResult open = m.dos().open("GLIMSA.MOD", 0);
    if (!open.ok) {
        return {};
    }
    std::vector<std::uint8_t> bytes(16);
    // The read runs first, into all 16 bytes; its count then cuts the vector down to what the file
    // gave.
    bytes.resize(m.dos().read(open.ax, bytes).ax);
    m.dos().close(open.ax);
    return bytes;
}

TEST(DosOptions, Defaults) {
    const host::MachineOptions options = parse("");
    EXPECT_EQ(options.dosDirectory, "");
    EXPECT_EQ(options.moduleFile, "");
    EXPECT_EQ(options.dosMemoryKb, 600u);
}

TEST(DosOptions, DirAndModuleChooseWhatTheProgramOpens) {
    dos_test::TempFolder folder("dos-options");
    folder.write("glimsa.mod", {1, 2, 3});
    // This module lies in a subfolder under another name, so it is reached only through --module,
    // and "elsewhere" itself has no glimsa.mod.
    const auto other = folder.write("elsewhere/tune.mod", {4, 5});

    host::Session inFolder(parse("--dir " + folder.path().string()));
    EXPECT_EQ(readModule(inFolder.machine()), (std::vector<std::uint8_t>{1, 2, 3}));

    host::Session explicitFile(
        parse("--dir " + folder.path().string() + " --module " + other.string()));
    EXPECT_EQ(readModule(explicitFile.machine()), (std::vector<std::uint8_t>{4, 5}));

    // A folder without glimsa.mod: the module built into the binary.
    host::Session builtIn(parse("--dir " + (folder.path() / "elsewhere").string()));
    const machine::DosCallResult open = builtIn.machine().dos().open("glimsa.mod", 0);
    ASSERT_TRUE(open.ok);
    const std::span<const std::uint8_t> expected = host::builtinModule();
    // Without this check an empty built-in module would match an empty read, and the comparison at
    // the end would prove nothing.
    ASSERT_FALSE(expected.empty());
    std::vector<std::uint8_t> bytes;
    // 0xFFFF is the largest count a 16-bit ax can report, so a longer module takes several reads,
    // each going on where the last one stopped.
    std::vector<std::uint8_t> piece(0xFFFF);
    for (;;) {
        const std::uint16_t got = builtIn.machine().dos().read(open.ax, piece).ax;
        if (got == 0) {
            break;
        }
        // Only the first `got` bytes are new; after a short read the rest of the piece still holds
        // older data.
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + got);
    }
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end()));
}

// The folder has a good glimsa.mod on purpose: a fallback to it would read 1, 2, 3, so the empty
// result shows that the named file alone counts.
TEST(DosOptions, AMissingModuleFileIsNoOptionErrorButCannotBeOpened) {
    dos_test::TempFolder folder("dos-missing");
    folder.write("glimsa.mod", {1, 2, 3});
    const host::MachineOptions options = parse("--dir " + folder.path().string() + " --module " +
                                               (folder.path() / "gone.mod").string());
    EXPECT_EQ(optionError(options), "");
    host::Session session(options);
    EXPECT_EQ(readModule(session.machine()), std::vector<std::uint8_t>{});
}

TEST(DosOptions, BadValuesAreOneLineErrors) {
    dos_test::TempFolder folder("dos-bad");
    const auto file = folder.write("plain.txt", {0});
    host::MachineOptions missingDir;
    missingDir.dosDirectory = (folder.path() / "nowhere").string();
    EXPECT_EQ(optionError(missingDir),
              "--dir " + missingDir.dosDirectory + ": not an existing folder");
    host::MachineOptions fileAsDir;
    fileAsDir.dosDirectory = file.string();
    EXPECT_EQ(optionError(fileAsDir), "--dir " + file.string() + ": not an existing folder");

    // The limit is tested from both sides: 604 is refused and 603 accepted. Zero is valid too and
    // leaves the program no free memory.
    host::MachineOptions tooMuch;
    tooMuch.dosMemoryKb = 604;
    EXPECT_EQ(optionError(tooMuch),
              "--dos-memory 604: more than the 603 KB of conventional memory above the program");
    host::MachineOptions most;
    most.dosMemoryKb = 603;
    EXPECT_EQ(optionError(most), "");
    host::MachineOptions none;
    none.dosMemoryKb = 0;
    EXPECT_EQ(optionError(none), "");
}

TEST(DosOptions, DosMemoryIsWhatIsFreeAfterTheShrink) {
    host::MachineOptions options;
    options.dosMemoryKb = 100;
    host::Session session(options);
    machine::Dos& dos = session.machine().dos();
    // The program's block covers all memory at first, so largestFree() means something only after
    // this shrink. Then 100 KB is 100 * 1024 / 16 = 6400 paragraphs.
    ASSERT_TRUE(dos.resize(dos.programSegment(), dos.programParagraphs()).ok);
    EXPECT_EQ(dos.largestFree(), 6400);
}

}  // namespace
