#include "machine/dos_services.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace machine {

namespace {

constexpr std::uint16_t kFirstHandle = 5;  // 0-4 are the standard devices

bool sameDosName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A plain DOS file name: no drive, no directory part, nothing that could leave the folder.
bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
    });
}

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

Dos::Dos(DosConfig config) : config_(std::move(config)) {
    const std::uint32_t top = kProgramSegment + kProgramParagraphs + 1u +
                              std::min(config_.freeMemoryKb, kMaxFreeMemoryKb) * 64u;
    // At start the program owns every paragraph from its prefix to the top of memory.
    blocks_.push_back({kProgramSegment, top - kProgramSegment, false});
}

std::vector<Dos::Block>::iterator Dos::findBlock(std::uint16_t segment) {
    return std::find_if(blocks_.begin(), blocks_.end(),
                        [segment](const Block& block) { return block.segment == segment; });
}

void Dos::mergeFree() {
    for (std::size_t i = 0; i + 1 < blocks_.size();) {
        if (blocks_[i].free && blocks_[i + 1].free) {
            blocks_[i].paragraphs += blocks_[i + 1].paragraphs + 1;
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
    }
}

std::uint16_t Dos::largestFree() const {
    std::uint32_t largest = 0;
    for (const Block& block : blocks_) {
        if (block.free) {
            largest = std::max(largest, block.paragraphs);
        }
    }
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(largest, 0xFFFF));
}

DosCallResult Dos::resize(std::uint16_t segment, std::uint16_t paragraphs) {
    auto block = findBlock(segment);
    if (block == blocks_.end() || block->free) {
        return {false, kInvalidBlock, 0};
    }
    std::uint32_t available = block->paragraphs;
    const auto next = block + 1;
    if (next != blocks_.end() && next->free) {
        available += next->paragraphs + 1;
    }
    if (paragraphs > available) {
        return {false, kNotEnoughMemory,
                static_cast<std::uint16_t>(std::min<std::uint32_t>(available, 0xFFFF))};
    }
    if (next != blocks_.end() && next->free) {
        // Take the free neighbour in; whatever is left of it is split off again below.
        block->paragraphs = available;
        blocks_.erase(next);
        block = findBlock(segment);
    }
    const std::uint32_t left = block->paragraphs - paragraphs;
    block->paragraphs = paragraphs;
    if (left > 0) {
        const auto freeSegment = static_cast<std::uint16_t>(block->segment + paragraphs + 1);
        blocks_.insert(block + 1, Block{freeSegment, left - 1, true});
        mergeFree();
    }
    return {true, segment, 0};
}

DosCallResult Dos::allocate(std::uint16_t paragraphs) {
    for (auto block = blocks_.begin(); block != blocks_.end(); ++block) {
        if (!block->free || block->paragraphs < paragraphs) {
            continue;
        }
        const std::uint32_t left = block->paragraphs - paragraphs;
        const std::uint16_t segment = block->segment;
        block->free = false;
        block->paragraphs = paragraphs;
        if (left > 0) {
            blocks_.insert(block + 1, Block{static_cast<std::uint16_t>(segment + paragraphs + 1),
                                            left - 1, true});
        }
        return {true, segment, 0};
    }
    return {false, kNotEnoughMemory, largestFree()};
}

DosCallResult Dos::release(std::uint16_t segment) {
    auto block = findBlock(segment);
    if (block == blocks_.end() || block->free || segment == kProgramSegment) {
        return {false, kInvalidBlock, 0};
    }
    block->free = true;
    mergeFree();
    return {true, 0, 0};
}

std::optional<std::filesystem::path> Dos::findInDirectory(std::string_view name) const {
    // On a case-sensitive host several files can carry the same DOS name: the one whose name
    // sorts first is taken, so the choice never depends on the order the folder lists them in.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(config_.directory, error);
    if (error) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path path = entry.path();
        if (!sameDosName(path.filename().string(), name) ||
            (found && path.filename() >= found->filename())) {
            continue;
        }
        // A link that leads out of the folder is not the folder's file.
        std::error_code linkError;
        const std::filesystem::path target = std::filesystem::canonical(path, linkError);
        if (linkError || target.parent_path() != folder) {
            continue;
        }
        found = path;
    }
    return found;
}

std::optional<std::vector<std::uint8_t>> Dos::loadFile(std::string_view name) const {
    const bool isModule = sameDosName(name, "glimsa.mod");
    if (isModule && config_.moduleFile) {
        return readWholeFile(*config_.moduleFile);
    }
    if (const auto path = findInDirectory(name)) {
        if (auto data = readWholeFile(*path)) {
            return data;
        }
    }
    if (isModule && !config_.builtinModule.empty()) {
        return std::vector<std::uint8_t>(config_.builtinModule.begin(),
                                         config_.builtinModule.end());
    }
    return std::nullopt;
}

DosCallResult Dos::open(std::string_view name, std::uint8_t accessMode) {
    if ((accessMode & 7) != 0) {
        // Only reading is offered: the program's folder is not written to.
        return {false,
                (accessMode & 7) > 2 ? std::uint16_t{kInvalidAccess} : std::uint16_t{kAccessDenied},
                0};
    }
    if (!isPlainName(name)) {
        return {false, kFileNotFound, 0};
    }
    auto data = loadFile(name);
    if (!data) {
        return {false, kFileNotFound, 0};
    }
    std::uint16_t handle = kFirstHandle;
    while (files_.count(handle) != 0) {
        ++handle;
    }
    files_[handle] = OpenFile{std::move(*data), 0};
    return {true, handle, 0};
}

DosCallResult Dos::read(std::uint16_t handle, std::span<std::uint8_t> out) {
    auto file = files_.find(handle);
    if (file == files_.end()) {
        return {false, kInvalidHandle, 0};
    }
    OpenFile& open = file->second;
    const std::size_t available =
        open.position < open.data.size() ? open.data.size() - open.position : 0;
    // One call moves at most 65,535 bytes, the most its count register holds.
    const std::size_t count = std::min({available, out.size(), std::size_t{0xFFFF}});
    std::copy_n(open.data.begin() + static_cast<std::ptrdiff_t>(open.position), count, out.begin());
    open.position += count;
    return {true, static_cast<std::uint16_t>(count), 0};
}

DosCallResult Dos::seek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset) {
    auto file = files_.find(handle);
    if (file == files_.end()) {
        return {false, kInvalidHandle, 0};
    }
    OpenFile& open = file->second;
    std::int64_t base = 0;
    if (origin == 1) {
        base = static_cast<std::int64_t>(open.position);
    } else if (origin == 2) {
        base = static_cast<std::int64_t>(open.data.size());
    } else if (origin != 0) {
        return {false, 0x01, 0};
    }
    const std::int64_t target = std::max<std::int64_t>(0, base + offset);
    open.position = static_cast<std::size_t>(target);
    return {true, static_cast<std::uint16_t>(target & 0xFFFF),
            static_cast<std::uint16_t>(target >> 16)};
}

DosCallResult Dos::close(std::uint16_t handle) {
    if (files_.erase(handle) == 0) {
        return {false, kInvalidHandle, 0};
    }
    return {true, 0, 0};
}

}  // namespace machine
