// DOS as the program sees it through interrupt 21h: console output, the conventional-memory
// arena, and read-only files in the program's current directory.
//
// Memory: the program's block starts at its prefix segment and at start-up owns everything up to
// the top of memory; once it shrinks itself to its own extent, one free block of exactly
// `freeMemoryKb` KB lies above it (its one-paragraph arena header comes on top), which is what
// the loader's allocations come out of. Blocks are first fit, each with a one-paragraph header in
// front; a request that does not fit fails with the size of the largest free block.
//
// Files: the current directory is a host folder, held open from the start. DOS names are
// case-insensitive and have no directory part here, and a name is opened once, relative to the
// folder, without following a link; a link is followed only to a file that is itself one of the
// folder's entries, checked on what was opened. So nothing outside the folder can be opened, even
// while the folder changes. Files are read from the host on demand (a seek and a read per call),
// never held whole. The module name "glimsa.mod" is served from an explicit file when one is
// configured, else from the folder, else from the module built into the binary; a glimsa.mod in
// the folder that cannot be read is passed over with a notice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

struct DosConfig {
    unsigned freeMemoryKb = 600;
    std::filesystem::path directory = ".";
    std::optional<std::filesystem::path> moduleFile;
    std::span<const std::uint8_t> builtinModule;
    // One line (without its newline) saying why a glimsa.mod in the folder was passed over for
    // the built-in module. Unset: written to standard error.
    std::function<void(std::string_view)> notice;
};

// DOS error codes used here.
enum DosError : std::uint16_t {
    kFileNotFound = 0x02,
    kAccessDenied = 0x05,
    kInvalidHandle = 0x06,
    kArenaTrashed = 0x07,
    kNotEnoughMemory = 0x08,
    kInvalidBlock = 0x09,
    kInvalidAccess = 0x0C,
};

struct DosCallResult {
    bool ok = false;
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
};

class Dos {
  public:
    static constexpr std::uint16_t kProgramSegment = 0x0100;
    // The program's extent in paragraphs: its 256-byte prefix and its image as a real-mode
    // build lays it out (code, data and the show's assets), rounded up.
    static constexpr std::uint16_t kProgramParagraphs = 0x0800;
    static constexpr unsigned kMaxFreeMemoryKb =
        (0xA000u - kProgramSegment - kProgramParagraphs - 1u) / 64u;

    explicit Dos(DosConfig config);
    ~Dos();
    // The folder and the open files are host descriptors: moved, never copied.
    Dos(Dos&& other) noexcept;
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    std::uint16_t programSegment() const { return kProgramSegment; }
    std::uint16_t programParagraphs() const { return kProgramParagraphs; }

    // Memory (4Ah, 48h, 49h).
    DosCallResult resize(std::uint16_t segment, std::uint16_t paragraphs);
    DosCallResult allocate(std::uint16_t paragraphs);
    DosCallResult release(std::uint16_t segment);
    // Size of the largest free block, in paragraphs.
    std::uint16_t largestFree() const;

    // Files (3Dh, 3Fh, 42h, 3Eh). read() copies into `out` and returns the count.
    DosCallResult open(std::string_view name, std::uint8_t accessMode);
    DosCallResult read(std::uint16_t handle, std::span<std::uint8_t> out);
    DosCallResult seek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset);
    DosCallResult close(std::uint16_t handle);
    unsigned openFiles() const { return static_cast<unsigned>(files_.size()); }

  private:
    struct Block {
        std::uint16_t segment;  // first paragraph of the data (its header sits just below)
        std::uint32_t paragraphs;
        bool free;
    };
    struct OpenFile {
        int fd = -1;                           // a host file, read on demand
        std::span<const std::uint8_t> memory;  // or bytes in memory (the built-in module)
        std::uint64_t position = 0;
    };
    // What opening a name in the folder gave: an open host file, or why there is none.
    struct FolderFile {
        int fd = -1;
        bool exists = false;  // some entry carries the name
        std::string problem;  // why the first such entry could not be opened
    };
    std::vector<Block>::iterator findBlock(std::uint16_t segment);
    void mergeFree();
    std::vector<std::string> entriesNamed(std::string_view name) const;
    bool isFolderEntry(int fd) const;
    int openEntry(const std::string& entry, std::string& problem) const;
    FolderFile openInFolder(std::string_view name) const;
    void notice(const std::string& text) const;

    DosConfig config_;
    int folderFd_ = -1;
    std::vector<Block> blocks_;  // in address order
    std::map<std::uint16_t, OpenFile> files_;
};

}  // namespace machine
