// DOS as the emulated PC serves it: the memory arena after the start-up shrink, and read-only
// files in the program's folder.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "machine/dos_services.hpp"
#include "temp_folder.hpp"

namespace {

using machine::Dos;
using machine::DosCallResult;
using machine::DosConfig;

// Both values are in paragraphs of 16 bytes: the program starts at segment 0x0100 and keeps 0x0800
// of them (32 KB), so it ends at 0x0900, where the next block's header goes.
constexpr std::uint16_t kProgram = 0x0100;
constexpr std::uint16_t kProgramSize = 0x0800;

// Gives a Dos in the state the program leaves after start-up, with the memory above it free as one
// block. The check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
// value.
Dos shrunk(unsigned freeMemoryKb) {
    DosConfig config;
    config.freeMemoryKb = freeMemoryKb;
    Dos dos(config);
    EXPECT_TRUE(dos.resize(kProgram, kProgramSize).ok);
    return dos;
}

// --- Memory
// ---------------------------------------------------------------------------------------

TEST(DosMemory, TheProgramOwnsEverythingUntilItShrinks) {
    DosConfig config;
    Dos dos(config);
    // Even one paragraph is refused here: error 08h (not enough memory), with bx giving the
    // largest free block, which is 0.
    const DosCallResult refused = dos.allocate(1);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.ax, 0x08);
    EXPECT_EQ(refused.bx, 0);
    EXPECT_TRUE(dos.resize(kProgram, kProgramSize).ok);
    EXPECT_EQ(dos.largestFree(), 38400);  // 600 KB
}

TEST(DosMemory, AllocatesFirstFitAndFailsWithTheLargestFreeBlock) {
    Dos dos = shrunk(600);
    // Each block has a one-paragraph header in front: the first one's data starts at 0x0901.
    EXPECT_EQ(dos.allocate(100).ax, 0x0901);
    // 0x0901 + 100 is 0x0965, which holds this block's header, so its data starts one later. Of
    // the 38,400 paragraphs, 100 + 200 and two headers are now gone, which leaves 38,098.
    EXPECT_EQ(dos.allocate(200).ax, 0x0966);
    const DosCallResult refused = dos.allocate(40000);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.ax, 0x08);
    EXPECT_EQ(refused.bx, 38098);

    EXPECT_TRUE(dos.release(0x0901).ok);
    // The freed hole has only 100 paragraphs and the second block parts it from the tail, so the
    // largest block is unchanged.
    EXPECT_EQ(dos.largestFree(), 38098);
    EXPECT_EQ(dos.allocate(50).ax, 0x0901);  // the first hole that fits
    EXPECT_TRUE(dos.release(0x0966).ok);
    EXPECT_EQ(dos.largestFree(), 38349);  // the 49 left of the hole + 200 + 38,098, 2 headers
    EXPECT_TRUE(dos.release(0x0901).ok);
    EXPECT_EQ(dos.largestFree(), 38400);  // all one block again
}

TEST(DosMemory, RefusesBlocksItDidNotHandOut) {
    Dos dos = shrunk(600);
    const std::uint16_t block = dos.allocate(16).ax;
    EXPECT_EQ(dos.release(0x1234).ax, 0x09);
    // The program's own block is refused like an unknown segment, with 09h, and so is a block that
    // was already released.
    EXPECT_EQ(dos.release(kProgram).ax, 0x09);
    EXPECT_TRUE(dos.release(block).ok);
    EXPECT_EQ(dos.release(block).ax, 0x09);
    // A failed resize reports in bx how far the block could grow: its own 0x0800 paragraphs, the
    // header of the free block behind it, and that block's 38,400.
    const DosCallResult grow = dos.resize(kProgram, 0xFFFF);
    EXPECT_FALSE(grow.ok);
    EXPECT_EQ(grow.bx, 0x0800 + 1 + 38400);
}

// Here too much memory is cut to the limit, while the --dos-memory option refuses it. From 0x0901,
// 603 KB (38,592 paragraphs) ends at 0x9FC1; 604 KB would end at 0xA001, past the display window's
// start at A000h.
TEST(DosMemory, FreeMemoryStaysBelowTheDisplayWindow) {
    EXPECT_EQ(Dos::kMaxFreeMemoryKb, 603u);
    EXPECT_EQ(shrunk(1000).largestFree(), 603 * 64);
    Dos none = shrunk(0);
    EXPECT_EQ(none.largestFree(), 0);
    EXPECT_EQ(none.allocate(1).bx, 0);
}

// --- Files
// ----------------------------------------------------------------------------------------

class DosFiles : public ::testing::Test {
  protected:
    // gtest builds the fixture anew for each test, so files a test adds are not seen by the
    // others. The names differ in case on purpose, and inner.txt exists so that refusing it shows
    // a rule about paths, not a missing file.
    DosFiles() : folder_("dos-files") {
        folder_.write("GLIMSA.MOD", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        folder_.write("notes.txt", {'n'});
        folder_.write("sub/inner.txt", {'i'});
    }
    DosConfig config() const {
        DosConfig config;
        config.directory = folder_.path();
        config.builtinModule = builtin_;
        return config;
    }
    // Makes a single read of up to 64 bytes, so it suits only small files. It closes the handle
    // again, leaving openFiles() as it was.
    std::vector<std::uint8_t> readAll(Dos& dos, const char* name) {
        const DosCallResult open = dos.open(name, 0);
        EXPECT_TRUE(open.ok) << name;
        std::vector<std::uint8_t> bytes(64);
        const DosCallResult read = dos.read(open.ax, bytes);
        bytes.resize(read.ax);
        dos.close(open.ax);
        return bytes;
    }

    dos_test::TempFolder folder_;
    // These bytes appear in none of the folder's files, so the data read tells which source a
    // module came from.
    std::array<std::uint8_t, 3> builtin_{0xB1, 0xB2, 0xB3};
};

TEST_F(DosFiles, ReadsCountWhatTheyGetAndZeroAtTheEnd) {
    Dos dos(config());
    const DosCallResult open = dos.open("glimsa.mod", 0);
    ASSERT_TRUE(open.ok);
    EXPECT_EQ(open.ax, 5);  // 0..4 are the standard devices
    // The 0xEE filling shows that a short read leaves the buffer alone past its count: the second
    // read gets the 6 bytes left of 10, and the last four stay 0xEE.
    std::vector<std::uint8_t> bytes(10, 0xEE);
    EXPECT_EQ(dos.read(open.ax, std::span(bytes).first(4)).ax, 4);
    EXPECT_EQ(dos.read(open.ax, bytes).ax, 6);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 0xEE}));
    // Reading at the end of the file is a success with count 0, not an error; callers that read in
    // a loop stop on it.
    const DosCallResult atEnd = dos.read(open.ax, bytes);
    EXPECT_TRUE(atEnd.ok);
    EXPECT_EQ(atEnd.ax, 0);

    const DosCallResult seek = dos.seek(open.ax, 0, 0);
    EXPECT_TRUE(seek.ok);
    EXPECT_EQ(seek.ax, 0);
    EXPECT_EQ(seek.bx, 0);
    EXPECT_EQ(dos.read(open.ax, std::span(bytes).first(3)).ax, 3);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[2], 2);

    EXPECT_TRUE(dos.close(open.ax).ok);
    EXPECT_EQ(dos.openFiles(), 0u);
    // A closed handle is no longer valid: closing it again or reading from it gives 06h.
    EXPECT_EQ(dos.close(open.ax).ax, 0x06);
    EXPECT_EQ(dos.read(open.ax, bytes).ax, 0x06);
}

// The count comes back in 16 bits, so a larger buffer is filled only in part: 70,000 bytes arrive
// as 65,535 and then 4,465.
TEST_F(DosFiles, OneReadMovesAtMost65535Bytes) {
    folder_.write("big.bin", std::vector<std::uint8_t>(70000, 0x5A));
    Dos dos(config());
    const std::uint16_t handle = dos.open("BIG.BIN", 0).ax;
    std::vector<std::uint8_t> bytes(70000);
    EXPECT_EQ(dos.read(handle, bytes).ax, 65535);
    EXPECT_EQ(dos.read(handle, bytes).ax, 4465);
    EXPECT_EQ(dos.read(handle, bytes).ax, 0);
}

TEST_F(DosFiles, NamesAreCaseInsensitive) {
    Dos dos(config());
    for (const char* name : {"glimsa.mod", "GLIMSA.MOD", "Glimsa.Mod", "NOTES.TXT"}) {
        EXPECT_TRUE(dos.open(name, 0).ok) << name;
    }
    // Three of the names mean the same file, yet each open takes its own handle.
    EXPECT_EQ(dos.openFiles(), 4u);
}

TEST_F(DosFiles, OpensOnlyForReading) {
    Dos dos(config());
    // The low bits of the mode ask for access: 1 (write) and 2 (read and write) are denied with
    // 05h, while 3 is no valid access code and gives 0Ch.
    EXPECT_EQ(dos.open("glimsa.mod", 1).ax, 0x05);
    EXPECT_EQ(dos.open("glimsa.mod", 2).ax, 0x05);
    EXPECT_EQ(dos.open("glimsa.mod", 3).ax, 0x0C);
    EXPECT_TRUE(dos.open("glimsa.mod", 0x40).ok);  // sharing bits are no concern here
}

TEST_F(DosFiles, NothingOutsideTheFolderOpens) {
    const dos_test::TempFolder outside("dos-outside");
    const auto secret = outside.path() / "secret.txt";
    std::ofstream(secret) << "secret";
    std::filesystem::create_symlink(secret, folder_.path() / "link.txt");
    std::filesystem::create_symlink(folder_.path() / "notes.txt", folder_.path() / "same.txt");
    Dos dos(config());
    // Kept in a variable because the list below holds a pointer into it.
    const std::string absolute = secret.string();
    for (const char* name : {"../secret.txt", "sub/inner.txt", "sub\\inner.txt", "c:notes.txt",
                             absolute.c_str(), "link.txt", "sub", "..", "missing.txt", ""}) {
        const DosCallResult open = dos.open(name, 0);
        EXPECT_FALSE(open.ok) << name;
        // All of these give the same 02h, file not found, so the program cannot tell a forbidden
        // name from a missing one. Paths are refused even when they stay inside the folder, as
        // with sub/inner.txt.
        EXPECT_EQ(open.ax, 0x02) << name;
    }
    // A link is judged by where it leads: this one ends at notes.txt in the same folder, so it
    // opens.
    EXPECT_EQ(readAll(dos, "SAME.TXT"), (std::vector<std::uint8_t>{'n'}));
}

// Capitals sort before small letters, so the order is GLIMSA.MOD, Glimsa.mod, glimsa.mod, and the
// fixture's ten-byte file wins although the request matches the last one exactly. Needs a host
// file system that tells case apart.
TEST_F(DosFiles, OfTwoHostNamesForOneDosNameTheFirstInSortOrderIsTaken) {
    folder_.write("glimsa.mod", {0x77});
    folder_.write("Glimsa.mod", {0x66});
    for (int i = 0; i < 3; ++i) {
        Dos dos(config());
        EXPECT_EQ(readAll(dos, "glimsa.mod"),
                  (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
}

TEST_F(DosFiles, TheModuleComesFromTheModuleFileThenTheFolderThenTheBuiltInOne) {
    const dos_test::TempFolder other("dos-other");
    const auto explicitModule = other.path() / "mine.mod";
    std::ofstream(explicitModule) << "X";

    DosConfig withFile = config();
    withFile.moduleFile = explicitModule;
    Dos fromFile(withFile);
    // The module file answers to glimsa.mod whatever its own name is, and it comes before the
    // folder's GLIMSA.MOD.
    EXPECT_EQ(readAll(fromFile, "GLIMSA.mod"), (std::vector<std::uint8_t>{'X'}));

    Dos fromFolder(config());
    EXPECT_EQ(readAll(fromFolder, "glimsa.mod").size(), 10u);

    DosConfig emptyFolder = config();
    emptyFolder.directory = other.path();
    Dos builtIn(emptyFolder);
    EXPECT_EQ(readAll(builtIn, "glimsa.mod"), (std::vector<std::uint8_t>{0xB1, 0xB2, 0xB3}));
    // The built-in module stands in for glimsa.mod alone; another absent name still fails.
    EXPECT_FALSE(builtIn.open("other.mod", 0).ok);

    // A module file that does not exist is a module that cannot be opened, not a fallback.
    DosConfig missing = config();
    missing.moduleFile = other.path() / "missing.mod";
    Dos none(missing);
    EXPECT_EQ(none.open("glimsa.mod", 0).ax, 0x02);
    // A missing module file affects only glimsa.mod; the folder's other files open as before.
    EXPECT_TRUE(none.open("notes.txt", 0).ok);
}

}  // namespace
