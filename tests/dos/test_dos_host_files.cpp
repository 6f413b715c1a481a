// The DOS file service against a changing host folder: a name swapped between a file and a link
// that leads outside while the program opens it, files read on demand, and the notice for a
// glimsa.mod in the folder that cannot be played.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/dos_services.hpp"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using machine::Dos;
using machine::DosCallResult;
using machine::DosConfig;

std::vector<std::uint8_t> readOpen(Dos& dos, std::uint16_t handle, std::size_t size = 64) {
    std::vector<std::uint8_t> bytes(size);
    const DosCallResult read = dos.read(handle, bytes);
    bytes.resize(read.ok ? read.ax : 0);
    return bytes;
}

TEST(DosHostFiles, ANameSwappedWithALinkOutsideNeverReadsTheOutsideFile) {
    dos_test::TempFolder folder("dos-race");
    const dos_test::TempFolder outside("dos-race-outside");
    const std::vector<std::uint8_t> outsideBytes = {'O', 'U', 'T'};
    const fs::path outsideFile = outside.path() / "outside.mod";
    std::ofstream(outsideFile, std::ios::binary) << "OUT";
    const std::array<std::uint8_t, 2> builtin{0xB1, 0xB2};

    // Another process's work, as fast as it goes: glimsa.mod is replaced, atomically, by a
    // fresh file of the folder, then by a link to the outside file, and so on.
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const fs::path next = folder.path() / "next";
        const fs::path target = folder.path() / "glimsa.mod";
        for (unsigned n = 0; !stop.load(std::memory_order_relaxed); ++n) {
            std::error_code error;
            fs::remove(next, error);
            if (n % 2 == 0) {
                std::ofstream(next, std::ios::binary) << "IN";
            } else {
                fs::create_symlink(outsideFile, next, error);
            }
            fs::rename(next, target, error);
        }
    });

    DosConfig config;
    config.directory = folder.path();
    config.builtinModule = builtin;
    config.notice = [](std::string_view) {};
    Dos dos(config);
    int inside = 0;
    int passedOver = 0;
    for (int i = 0; i < 4000; ++i) {
        const DosCallResult open = dos.open("glimsa.mod", 0);
        ASSERT_TRUE(open.ok) << "open " << i;
        const std::vector<std::uint8_t> bytes = readOpen(dos, open.ax);
        dos.close(open.ax);
        ASSERT_NE(bytes, outsideBytes) << "open " << i << " read the file outside the folder";
        inside += bytes == std::vector<std::uint8_t>{'I', 'N'} ? 1 : 0;
        passedOver += bytes == std::vector<std::uint8_t>(builtin.begin(), builtin.end()) ? 1 : 0;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(inside + passedOver, 4000) << "every open gave the folder's file or the built-in one";
    ::testing::Test::RecordProperty("inside", inside);
    ::testing::Test::RecordProperty("passedOver", passedOver);
}

TEST(DosHostFiles, FilesAreReadFromTheHostWhenTheProgramReads) {
    dos_test::TempFolder folder("dos-on-demand");
    const fs::path file = folder.write("data.bin", {1, 2, 3, 4, 5, 6, 7, 8});
    DosConfig config;
    config.directory = folder.path();
    Dos dos(config);
    const DosCallResult open = dos.open("DATA.BIN", 0);
    ASSERT_TRUE(open.ok);
    EXPECT_EQ(readOpen(dos, open.ax, 2), (std::vector<std::uint8_t>{1, 2}));
    // Changed and grown on the host after the open: the next reads see the host's bytes now.
    {
        std::fstream change(file, std::ios::in | std::ios::out | std::ios::binary);
        change.seekp(2);
        change.write("\x33\x44", 2);
        change.seekp(0, std::ios::end);
        change.write("\x09\x0A", 2);
    }
    EXPECT_EQ(readOpen(dos, open.ax, 4), (std::vector<std::uint8_t>{0x33, 0x44, 5, 6}));
    const DosCallResult end = dos.seek(open.ax, 2, 0);
    EXPECT_EQ(end.ax, 10);
    EXPECT_TRUE(dos.seek(open.ax, 2, -3).ok);
    EXPECT_EQ(readOpen(dos, open.ax), (std::vector<std::uint8_t>{8, 9, 10}));
    EXPECT_TRUE(dos.close(open.ax).ok);
}

TEST(DosHostFiles, ALargeFileSeeksAndReadsNearItsEnd) {
    // A sparse file of 1 GB and a little: a seek near its end and a read there work at once,
    // with only the bytes read ever in memory.
    dos_test::TempFolder folder("dos-large");
    const fs::path file = folder.path() / "large.bin";
    std::ofstream(file, std::ios::binary).close();
    fs::resize_file(file, (std::uint64_t{1} << 30) + 16);
    {
        std::fstream end(file, std::ios::in | std::ios::out | std::ios::binary);
        end.seekp(static_cast<std::streamoff>((std::uint64_t{1} << 30) + 8));
        end.write("\x7E", 1);
    }
    DosConfig config;
    config.directory = folder.path();
    Dos dos(config);
    const DosCallResult open = dos.open("large.bin", 0);
    ASSERT_TRUE(open.ok);
    const DosCallResult end = dos.seek(open.ax, 2, -8);
    EXPECT_EQ(end.bx, 0x4000);  // 2^30 + 8: high word 4000h, low word 8
    EXPECT_EQ(end.ax, 8);
    EXPECT_EQ(readOpen(dos, open.ax), (std::vector<std::uint8_t>{0x7E, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(DosHostFiles, AGlimsaModThatCannotBePlayedIsNamedThenTheBuiltInOnePlays) {
    const dos_test::TempFolder outside("dos-notice-outside");
    const fs::path outsideFile = outside.path() / "outside.mod";
    std::ofstream(outsideFile) << "OUT";
    struct Case {
        const char* what;
        void (*make)(const fs::path& module, const fs::path& outsideFile);
        const char* says;  // empty: no notice, the folder's file plays
    };
    const Case cases[] = {
        {"a readable file",
         [](const fs::path& module, const fs::path&) { std::ofstream(module) << "IN"; }, ""},
        {"a folder", [](const fs::path& module, const fs::path&) { fs::create_directory(module); },
         "glimsa.mod is a folder, not a file; the built-in module plays instead"},
        {"a FIFO", [](const fs::path& module, const fs::path&) { ::mkfifo(module.c_str(), 0644); },
         "glimsa.mod is a FIFO, not a file; the built-in module plays instead"},
        {"a link that leads outside",
         [](const fs::path& module, const fs::path& to) { fs::create_symlink(to, module); },
         "glimsa.mod is a link that leads outside the folder; the built-in module plays instead"},
        {"a link that leads nowhere",
         [](const fs::path& module, const fs::path&) {
             fs::create_symlink(module.parent_path() / "missing.mod", module);
         },
         "glimsa.mod is a link that leads nowhere; the built-in module plays instead"},
        {"a file that cannot be read",
         [](const fs::path& module, const fs::path&) {
             std::ofstream(module) << "IN";
             fs::permissions(module, fs::perms::none);
         },
         "glimsa.mod cannot be read (Permission denied); the built-in module plays instead"},
    };
    const std::array<std::uint8_t, 2> builtin{0xB1, 0xB2};
    for (const Case& c : cases) {
        if (std::string(c.what) == "a file that cannot be read" && ::geteuid() == 0) {
            continue;  // permissions do not stop the superuser
        }
        dos_test::TempFolder folder("dos-notice");
        c.make(folder.path() / "glimsa.mod", outsideFile);
        std::vector<std::string> notices;
        DosConfig config;
        config.directory = folder.path();
        config.builtinModule = builtin;
        config.notice = [&](std::string_view text) { notices.emplace_back(text); };
        Dos dos(config);
        const DosCallResult open = dos.open("GLIMSA.MOD", 0);
        ASSERT_TRUE(open.ok) << c.what;
        const std::vector<std::uint8_t> bytes = readOpen(dos, open.ax);
        if (std::string(c.says).empty()) {
            EXPECT_TRUE(notices.empty()) << c.what;
            EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'I', 'N'})) << c.what;
            continue;
        }
        ASSERT_EQ(notices.size(), 1u) << c.what;
        EXPECT_EQ(notices[0], (folder.path() / c.says).string()) << c.what;
        EXPECT_EQ(bytes, std::vector<std::uint8_t>(builtin.begin(), builtin.end())) << c.what;
        // Another name that cannot be opened is simply not there.
        EXPECT_EQ(dos.open("other.mod", 0).ax, 0x02) << c.what;
        EXPECT_EQ(notices.size(), 1u) << c.what;
    }
}

}  // namespace
