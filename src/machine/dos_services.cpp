#include "machine/dos_services.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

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

// The host's file calls. The web build has no host folders and offers no such calls: there
// every open fails, so only the module handed to the machine is served.
namespace hostfs {
#if defined(__wasi__)
int open(const char*, int) {
    errno = ENOENT;
    return -1;
}
int openAt(int, const char*, int) {
    errno = ENOENT;
    return -1;
}
void close(int) {}
int status(int, struct stat*) {
    return -1;
}
int entryStatus(int, const char*, struct stat*) {
    return -1;
}
ssize_t readAt(int, void*, std::size_t, std::uint64_t) {
    return -1;
}
std::vector<std::string> list(int) {
    return {};
}
#else
int open(const char* path, int flags) {
    return ::open(path, flags);
}
int openAt(int folder, const char* name, int flags) {
    return ::openat(folder, name, flags);
}
void close(int fd) {
    ::close(fd);
}
int status(int fd, struct stat* out) {
    return ::fstat(fd, out);
}
int entryStatus(int folder, const char* name, struct stat* out) {
    return ::fstatat(folder, name, out, AT_SYMLINK_NOFOLLOW);
}
ssize_t readAt(int fd, void* out, std::size_t count, std::uint64_t at) {
    return ::pread(fd, out, count, static_cast<off_t>(at));
}
// The names in a folder (without . and ..), read through a descriptor of its own.
std::vector<std::string> list(int folder) {
    std::vector<std::string> names;
    const int listFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (listing == nullptr) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(listing);
    return names;
}
#endif
}  // namespace hostfs

// Opened for reading only; a FIFO does not wait for a writer, and no terminal becomes ours.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// What a host object that is not a regular file is, for a notice.
const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "no regular file";
}

// Keeps `fd` when it is a regular file; else closes it and says what it is.
int keepRegularFile(int fd, std::string& problem) {
    struct stat status {};
    if (hostfs::status(fd, &status) != 0) {
        problem = std::string("cannot be read (") + std::strerror(errno) + ")";
        hostfs::close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = std::string("is ") + kindOf(status.st_mode) + ", not a file";
        hostfs::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

Dos::Dos(DosConfig config) : config_(std::move(config)) {
    const std::uint32_t top = kProgramSegment + kProgramParagraphs + 1u +
                              std::min(config_.freeMemoryKb, kMaxFreeMemoryKb) * 64u;
    // At start the program owns every paragraph from its prefix to the top of memory.
    blocks_.push_back({kProgramSegment, top - kProgramSegment, false});
    // The folder is held from here on: a name is always looked up in this one.
    folderFd_ = hostfs::open(config_.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

Dos::Dos(Dos&& other) noexcept
    : config_(std::move(other.config_)),
      folderFd_(std::exchange(other.folderFd_, -1)),
      blocks_(std::move(other.blocks_)),
      files_(std::move(other.files_)) {
    other.files_.clear();
}

Dos::~Dos() {
    for (const auto& [handle, file] : files_) {
        if (file.fd >= 0) {
            hostfs::close(file.fd);
        }
    }
    if (folderFd_ >= 0) {
        hostfs::close(folderFd_);
    }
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

std::vector<std::string> Dos::entriesNamed(std::string_view name) const {
    // On a case-sensitive host several entries can carry the same DOS name: they are tried in
    // sort order, so the choice never depends on the order the folder lists them in. An empty
    // name lists every entry.
    std::vector<std::string> entries;
    if (folderFd_ < 0) {
        return entries;
    }
    for (std::string& entry : hostfs::list(folderFd_)) {
        if (name.empty() || sameDosName(entry, name)) {
            entries.push_back(std::move(entry));
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool Dos::isFolderEntry(int fd) const {
    // The opened file must be a regular file the folder itself holds (not through a link): the
    // same file as one of its entries, compared on what was opened.
    struct stat opened {};
    if (hostfs::status(fd, &opened) != 0) {
        return false;
    }
    for (const std::string& entry : entriesNamed({})) {
        struct stat status {};
        if (hostfs::entryStatus(folderFd_, entry.c_str(), &status) == 0 &&
            S_ISREG(status.st_mode) && status.st_dev == opened.st_dev &&
            status.st_ino == opened.st_ino) {
            return true;
        }
    }
    return false;
}

int Dos::openEntry(const std::string& entry, std::string& problem) const {
    int fd = hostfs::openAt(folderFd_, entry.c_str(), kOpenFlags | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) {
        // A link: followed once more, and what it gave is kept only when it is the folder's own.
        fd = hostfs::openAt(folderFd_, entry.c_str(), kOpenFlags);
        if (fd < 0) {
            problem = errno == ENOENT
                          ? "is a link that leads nowhere"
                          : std::string("cannot be read (") + std::strerror(errno) + ")";
            return -1;
        }
        if (!isFolderEntry(fd)) {
            hostfs::close(fd);
            problem = "is a link that leads outside the folder";
            return -1;
        }
    }
    if (fd < 0) {
        problem = std::string("cannot be read (") + std::strerror(errno) + ")";
        return -1;
    }
    return keepRegularFile(fd, problem);
}

Dos::FolderFile Dos::openInFolder(std::string_view name) const {
    FolderFile found;
    for (const std::string& entry : entriesNamed(name)) {
        std::string problem;
        const int fd = openEntry(entry, problem);
        if (fd >= 0) {
            return {fd, true, {}};
        }
        if (!found.exists) {
            found.exists = true;
            found.problem = config_.directory.string() + "/" + entry + " " + problem;
        }
    }
    return found;
}

void Dos::notice(const std::string& text) const {
    if (config_.notice) {
        config_.notice(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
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
    OpenFile file;
    const bool isModule = sameDosName(name, "glimsa.mod");
    if (isModule && config_.moduleFile) {
        // The file named for it, wherever it is; one that is missing or unreadable is a module
        // that cannot be opened, not a fallback.
        std::string problem;
        const int fd = hostfs::open(config_.moduleFile->c_str(), kOpenFlags);
        file.fd = fd < 0 ? -1 : keepRegularFile(fd, problem);
        if (file.fd < 0) {
            return {false, kFileNotFound, 0};
        }
    } else {
        const FolderFile found = openInFolder(name);
        file.fd = found.fd;
        if (file.fd < 0 && isModule && !config_.builtinModule.empty()) {
            if (found.exists) {
                notice(found.problem + "; the built-in module plays instead");
            }
            file.memory = config_.builtinModule;
        } else if (file.fd < 0) {
            return {false, kFileNotFound, 0};
        }
    }
    std::uint16_t handle = kFirstHandle;
    while (files_.count(handle) != 0) {
        ++handle;
    }
    files_[handle] = file;
    return {true, handle, 0};
}

DosCallResult Dos::read(std::uint16_t handle, std::span<std::uint8_t> out) {
    auto file = files_.find(handle);
    if (file == files_.end()) {
        return {false, kInvalidHandle, 0};
    }
    OpenFile& open = file->second;
    // One call moves at most 65,535 bytes, the most its count register holds.
    const std::size_t wanted = std::min(out.size(), std::size_t{0xFFFF});
    std::size_t count = 0;
    if (open.fd < 0) {
        const std::size_t size = open.memory.size();
        const std::size_t available =
            open.position < size ? size - static_cast<std::size_t>(open.position) : 0;
        count = std::min(available, wanted);
        std::copy_n(open.memory.begin() + static_cast<std::ptrdiff_t>(open.position), count,
                    out.begin());
    } else {
        // From the host file at the position, as much as it holds up to the count.
        while (count < wanted) {
            const ssize_t got =
                hostfs::readAt(open.fd, out.data() + count, wanted - count, open.position + count);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && count == 0) {
                return {false, kAccessDenied, 0};
            }
            if (got <= 0) {
                break;
            }
            count += static_cast<std::size_t>(got);
        }
    }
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
        struct stat status {};
        if (open.fd >= 0 && hostfs::status(open.fd, &status) != 0) {
            return {false, kAccessDenied, 0};
        }
        base = open.fd >= 0 ? static_cast<std::int64_t>(status.st_size)
                            : static_cast<std::int64_t>(open.memory.size());
    } else if (origin != 0) {
        return {false, 0x01, 0};
    }
    const std::int64_t target = std::max<std::int64_t>(0, base + offset);
    open.position = static_cast<std::uint64_t>(target);
    return {true, static_cast<std::uint16_t>(target & 0xFFFF),
            static_cast<std::uint16_t>(target >> 16)};
}

DosCallResult Dos::close(std::uint16_t handle) {
    const auto file = files_.find(handle);
    if (file == files_.end()) {
        return {false, kInvalidHandle, 0};
    }
    if (file->second.fd >= 0) {
        hostfs::close(file->second.fd);
    }
    files_.erase(file);
    return {true, 0, 0};
}

}  // namespace machine
