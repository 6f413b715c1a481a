// Where a capture (the WAV, the port trace, a PNG, the video) goes, and how it gets there safely.
//
// An OutputTarget is a path checked before anything runs: its folder exists and can be written,
// it is no folder, a writer that seeks gets no pipe. Checking creates nothing.
//
// An OutputFile writes a target: into a new temporary file in the target's folder, renamed onto
// the target's name only when the capture is complete, so a failed run never leaves a
// half-written file under the user's name and never deletes or truncates one it did not create.
// A target that exists and is not a regular file (/dev/null, a device, a named pipe) is written
// in place and never removed or replaced; "-" (where the option allows it) is standard output.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace host {

// A path an output option cannot take: its one-line explanation, "OPTION PATH: why".
struct OutputRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class OutputTarget {
  public:
    struct Needs {
        bool seek = false;            // the writer goes back (a WAV's header): no pipe
        bool standardOutput = false;  // "-" is standard output
    };

    // Checks `path` for `option` ("--wav"); throws OutputRefused.
    static OutputTarget check(const std::string& option, const std::string& path, Needs needs);

    const std::string& option() const { return option_; }
    const std::string& path() const { return path_; }
    // The name the bytes finally carry: the path with a symbolic link followed.
    const std::string& finalPath() const { return finalPath_; }
    bool standardOutput() const { return standardOutput_; }
    // An existing file that is not a regular one: written where it is.
    bool inPlace() const { return inPlace_; }
    // Whether the target is the file with this device and inode number.
    bool isFile(dev_t device, ino_t inode) const {
        return exists_ && device_ == device && inode_ == inode;
    }
    // Whether both name one file (existing or to be made). Two character devices (/dev/null
    // twice, say) are no clash.
    bool sameFileAs(const OutputTarget& other) const;

  private:
    std::string option_;
    std::string path_;
    std::string finalPath_;
    bool standardOutput_ = false;
    bool inPlace_ = false;
    bool characterDevice_ = false;
    bool exists_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool keepMode_ = false;  // a regular file being replaced: the new one gets its permissions
    mode_t mode_ = 0;

    friend class OutputFile;
};

class OutputFile {
  public:
    explicit OutputFile(OutputTarget target);
    // Removes the temporary file when the capture was never committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const OutputTarget& target() const { return target_; }

    // Makes the temporary file (or opens the target in place, or takes standard output). False
    // with error() set when it cannot.
    bool open();
    bool isOpen() const { return fd_ >= 0; }
    // Where the bytes are written until commit(): the temporary file's name, or the target's.
    const std::string& writePath() const { return writePath_; }
    // The open file as a stdio stream (made on first use); its write errors are this capture's.
    std::FILE* stream();
    // Gives the file up for another writer (ffmpeg) that writes it by writePath(): closes it
    // here, keeping the temporary file for commit().
    void handOver();

    // Marks the capture as not written completely.
    void fail(const std::string& why);
    // A write error so far (the stream's error flag included).
    bool failed();
    const std::string& error() const { return error_; }

    // Flushes and closes the file and, when everything was written, renames the temporary file
    // onto the target (with `replace` false, never over a file that exists by then: false with
    // errno EEXIST in existed()). False with error() set when the capture is not complete: the
    // temporary file is then removed and the target left as it was.
    bool commit(bool replace = true);
    // commit() to another name in the same folder, never replacing a file there.
    bool commitAs(const std::string& path);
    bool existed() const { return existed_; }

  private:
    bool closeFile();
    void removeTemporary();
    // commit() and commitAs(): the file closed and, when complete, renamed to `path`.
    bool place(const std::string& path, bool replace);

    OutputTarget target_;
    std::string writePath_;
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    bool temporary_ = false;  // writePath_ is a temporary file of this run's
    bool failed_ = false;
    bool existed_ = false;
    std::string error_;
};

}  // namespace host
