// DOS as the program sees it through interrupt 21h: console output, the conventional-memory
// arena, and read-only files in the program's current directory.
//
// Memory: the program's block starts at its prefix segment and at start-up owns everything up to
// the top of memory; once it shrinks itself to its own extent, one free block of exactly
// `freeMemoryKb` KB lies above it (its one-paragraph arena header comes on top), which is what
// the loader's allocations come out of. Blocks are first fit, each with a one-paragraph header in
// front; a request that does not fit fails with the size of the largest free block.
//
// Files: the current directory is a host folder. DOS names are case-insensitive and have no
// directory part here, so nothing outside the folder can be opened. The module name
// "glimsa.mod" is served from an explicit file when one is configured, else from the folder,
// else from the module built into the binary.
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
        std::vector<std::uint8_t> data;
        std::size_t position = 0;
    };
    std::vector<Block>::iterator findBlock(std::uint16_t segment);
    void mergeFree();
    std::optional<std::filesystem::path> findInDirectory(std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> loadFile(std::string_view name) const;

    DosConfig config_;
    std::vector<Block> blocks_;  // in address order
    std::map<std::uint16_t, OpenFile> files_;
};

}  // namespace machine
