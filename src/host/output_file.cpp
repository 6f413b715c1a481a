/*
 * Checks where a capture may go, then writes it there by one of three routes: a duplicate of
 * standard output, an existing device or pipe opened in place, or a temporary file renamed at the
 * end. OutputTarget::check settles the route and the final name, and OutputFile::open follows it.
 * Writing then goes through stream(), or through another program after handOver(), and commit() or
 * commitAs() finishes. The descriptor, the stream, the temporary flag and the first failure are
 * shared by all these steps, so closing, renaming and cleaning up agree on what is left to do.
 */
#include "host/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace host {

namespace fs = std::filesystem;

namespace {

// Reads errno, so it must be called before another system call can overwrite the cause.
std::string reason() {
    return std::strerror(errno);
}

// The folder a path's file lives in, "." for a bare name.
std::string folderOf(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

}  // namespace

OutputTarget OutputTarget::check(const std::string& option, const std::string& path, Needs needs) {
    OutputTarget target;
    target.option_ = option;
    target.path_ = path;
    target.finalPath_ = path;
    // Always throws, so the code after each call can rely on the refused condition being false.
    const auto refuse = [&](const std::string& why) {
        throw OutputRefused(option + " " + path + ": " + why);
    };
    if (path.empty()) {
        throw OutputRefused(option + ": no file name");
    }
    struct stat info {};
    // Where the option does not allow standard output, "-" goes on as an ordinary file name.
    if (path == "-" && needs.standardOutput) {
        target.standardOutput_ = true;
        // The identity is recorded so that standard output redirected to a file is recognised when
        // another option names that file. If fstat fails, the target simply counts as not
        // existing.
        if (fstat(STDOUT_FILENO, &info) == 0) {
            target.exists_ = true;
            target.device_ = info.st_dev;
            target.inode_ = info.st_ino;
            target.characterDevice_ = S_ISCHR(info.st_mode);
        }
        return target;
    }
    // stat follows symbolic links, so the device and inode are those of the file reached. A link
    // that leads nowhere gives ENOENT and goes to the part for new files.
    if (stat(path.c_str(), &info) == 0) {
        target.exists_ = true;
        target.device_ = info.st_dev;
        target.inode_ = info.st_ino;
        if (S_ISDIR(info.st_mode)) {
            refuse("a folder, not a file");
        }
        // A rename needs permission on the folder only, so without this test a read-only file
        // would be replaced.
        if (access(path.c_str(), W_OK) != 0) {
            refuse("cannot write this file (" + reason() + ")");
        }
        if (S_ISREG(info.st_mode)) {
            // Through a symbolic link the link stays and the file it leads to is replaced.
            std::error_code error;
            const fs::path real = fs::canonical(path, error);
            if (!error) {
                target.finalPath_ = real.string();
            }
            target.keepMode_ = true;
            // Drops the file type and keeps the permission bits: 0100644 becomes 0644.
            target.mode_ = info.st_mode & 07777;
            const std::string folder = folderOf(target.finalPath_);
            if (access(folder.c_str(), W_OK | X_OK) != 0) {
                refuse("cannot write in the folder " + folder + " (" + reason() + ")");
            }
            return target;
        }
        target.inPlace_ = true;
        target.characterDevice_ = S_ISCHR(info.st_mode);
        if (!needs.seek) {
            return target;
        }
        // Refused before the probe below, which opens the path and could not succeed on a pipe
        // without a reader.
        if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
            refuse(
                std::string("a pipe cannot be written here, as the file's header is written "
                            "last") +
                (needs.standardOutput ? "; '" + option + " -' streams it to standard output" : ""));
        }
        // A device that cannot seek (a terminal, say) is refused as a pipe is.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            // Moving by 0 from the current position changes nothing; only success or failure
            // matters.
            const bool seeks = lseek(fd, 0, SEEK_CUR) >= 0;
            ::close(fd);
            if (!seeks) {
                refuse(std::string("this device cannot seek, and the file's header is written "
                                   "last") +
                       (needs.standardOutput ? "; '" + option + " -' streams it to standard output"
                                             : ""));
            }
        }
        return target;
    }
    // errno is still that of the stat above, whose branch was skipped. A missing folder also gives
    // ENOENT and is found further down.
    if (errno != ENOENT) {
        refuse("cannot write this file (" + reason() + ")");
    }
    // A link that leads to no file yet: the file is made where it leads, and the link stays.
    std::string made = path;
    // A cycle of links makes stat fail with ELOOP, which was refused above, so the chain followed
    // here has an end.
    for (struct stat link{}; lstat(made.c_str(), &link) == 0 && S_ISLNK(link.st_mode);) {
        std::error_code error;
        const fs::path to = fs::read_symlink(made, error);
        if (error) {
            break;
        }
        // A relative link counts from the link's own folder: /tmp/out.wav leading to caps/a.wav
        // becomes /tmp/caps/a.wav.
        made = (to.is_absolute() ? to : fs::path(folderOf(made)) / to).string();
    }
    target.finalPath_ = made;
    const std::string folder = folderOf(made);
    struct stat folderInfo {};
    if (stat(folder.c_str(), &folderInfo) != 0) {
        refuse("the folder " + folder + " does not exist");
    }
    if (!S_ISDIR(folderInfo.st_mode)) {
        refuse(folder + " is not a folder");
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        refuse("cannot write in the folder " + folder + " (" + reason() + ")");
    }
    // A file to be made is known by its folder's real name and its own.
    std::error_code error;
    // The file does not exist yet, so only its folder can be resolved. This makes "a.wav" and
    // "./a.wav" equal in sameFileAs, which compares new files by name.
    const fs::path real = fs::canonical(folder, error);
    if (!error) {
        target.finalPath_ = (real / fs::path(made).filename()).string();
    }
    return target;
}

bool OutputTarget::sameFileAs(const OutputTarget& other) const {
    if (standardOutput_ && other.standardOutput_) {
        return true;  // two streams cannot share standard output, whatever it is
    }
    if (exists_ != other.exists_) {
        return false;
    }
    // Comparing device and inode also catches two hard links to one file, whose names differ.
    if (exists_) {
        return device_ == other.device_ && inode_ == other.inode_ &&
               !(characterDevice_ && other.characterDevice_);
    }
    return finalPath_ == other.finalPath_;
}

OutputFile::OutputFile(OutputTarget target) : target_(std::move(target)) {}

// Closing comes first, then the unlink; after a successful commit the temporary flag is clear and
// nothing is removed.
OutputFile::~OutputFile() {
    closeFile();
    removeTemporary();
}

bool OutputFile::open() {
    if (target_.standardOutput_) {
        // The capture takes standard output; the console text goes to standard error instead.
        fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (fd_ < 0) {
            error_ = "cannot write to standard output (" + reason() + ")";
            return false;
        }
        // The duplicate must be taken before this, as dup2 replaces descriptor 1. Asking for 3 or
        // higher keeps the duplicate off the standard descriptors.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        writePath_.assign(1, '-');
        return true;
    }
    if (target_.inPlace_) {
        // Neither created nor truncated: a device or a pipe is only written to.
        fd_ = ::open(target_.path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = "cannot write this file (" + reason() + ")";
            return false;
        }
        writePath_ = target_.path_;
        return true;
    }
    // Several threads make files at once (the frames folder's writers).
    static std::atomic<unsigned> made = 0;
    // The temporary file shares the target's folder because a rename cannot cross file systems.
    const std::string folder = folderOf(target_.finalPath_);
    // A name left by an earlier process with the same number gives EEXIST, and the next count is
    // tried; other errors end the loop. O_EXCL guarantees that the file is newly made here, which
    // is what entitles removeTemporary to delete it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "/.glimsa-" + std::to_string(getpid()) + "-" +
                                 std::to_string(made++) + ".part";
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            writePath_ = name;
            temporary_ = true;
            // The mode passed to open is cut by the umask, that of fchmod is not, so the old
            // permissions carry over exactly.
            if (target_.keepMode_) {
                fchmod(fd_, target_.mode_);
            }
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    error_ = "cannot write in the folder " + folder + " (" + reason() + ")";
    return false;
}

// Once made, the stream owns the descriptor and fclose closes both; that is why fd_ is later reset
// without a close of its own. Returns null when no file is open.
std::FILE* OutputFile::stream() {
    if (stream_ == nullptr && fd_ >= 0) {
        stream_ = fdopen(fd_, "wb");
        if (stream_ == nullptr) {
            fail(reason());
        }
    }
    return stream_;
}

// temporary_ stays set, so commit() still renames the file. The other writer's failure is not seen
// here: report it with fail() before committing.
void OutputFile::handOver() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
        fd_ = -1;
    } else if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// The first reason is kept, as later errors are often its consequences.
void OutputFile::fail(const std::string& why) {
    if (!failed_) {
        failed_ = true;
        error_ = why;
    }
}

bool OutputFile::failed() {
    if (!failed_ && stream_ != nullptr && std::ferror(stream_) != 0) {
        fail("cannot write this file");
    }
    return failed_;
}

bool OutputFile::closeFile() {
    bool ok = true;
    if (stream_ != nullptr) {
        // A write that failed earlier is tried once more here, which gives its reason. A write
        // that went past the buffer has nothing left to try: the reason given then stands.
        const bool retried = std::fflush(stream_) == 0;
        // Saved at once, because fclose may change errno.
        const int flushError = errno;
        const bool flushed = retried && std::ferror(stream_) == 0;
        const bool closed = std::fclose(stream_) == 0;
        const int closeError = errno;
        stream_ = nullptr;
        fd_ = -1;
        if (!flushed || !closed) {
            ok = false;
            // The earlier reason stands only if the retry and the close both succeeded. Otherwise
            // the general text from failed() gives way to the precise one: on a full disk, fflush
            // fails again and "No space left on device" is added. Clearing failed_ lets fail()
            // store it.
            if (!(retried && closed && failed_)) {
                error_.clear();
                failed_ = false;
                fail(std::string("cannot write this file (") +
                     std::strerror(!flushed ? flushError : closeError) + ")");
            }
        }
    } else if (fd_ >= 0) {
        if (::close(fd_) != 0) {
            ok = false;
            fail("cannot write this file (" + reason() + ")");
        }
        fd_ = -1;
    }
    return ok;
}

void OutputFile::removeTemporary() {
    // Devices and standard output never set this flag, so their paths are never unlinked.
    if (temporary_) {
        ::unlink(writePath_.c_str());
        temporary_ = false;
    }
}

bool OutputFile::commit(bool replace) {
    return place(target_.finalPath_, replace);
}

bool OutputFile::commitAs(const std::string& path) {
    return place(path, false);
}

bool OutputFile::place(const std::string& path, bool replace) {
    // Closing comes before the rename because buffered bytes may fail only now, and an incomplete
    // file must not get the final name.
    closeFile();
    if (failed_) {
        removeTemporary();
        return false;
    }
    // The bytes are already in place on a device, a pipe or standard output, so there is nothing
    // to rename.
    if (!temporary_) {
        return true;
    }
    if (!replace) {
        existed_ = false;
    }
    // RENAME_NOREPLACE makes the test for an existing file part of the rename itself, so no file
    // can appear between the two.
    if (renameat2(AT_FDCWD, writePath_.c_str(), AT_FDCWD, path.c_str(),
                  replace ? 0 : RENAME_NOREPLACE) == 0) {
        temporary_ = false;
        return true;
    }
    // This is not marked as a failure, so commitAs() can be called again with another name.
    if (!replace && errno == EEXIST) {
        existed_ = true;  // the temporary file stays, for another name
        return false;
    }
    // The reason is taken before the unlink, which could overwrite errno.
    fail("cannot rename the finished file to " + path + " (" + reason() + ")");
    removeTemporary();
    return false;
}

}  // namespace host
