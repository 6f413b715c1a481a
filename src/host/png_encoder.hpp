// PNG encoding of composed pictures: 8-bit palette images (the VGA's colour numbers with their
// colours, the same pixels as RGB in about a third of the bytes) at zlib's fastest level, and a
// pool of threads that encodes and writes the files of a frame capture while the machine runs on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/output_file.hpp"
#include "machine/vga.hpp"

namespace host {

// The PNG file of `frame`: 320 x 400, 8-bit palette, the palette as long as the highest colour
// number used. Appends to `out`. The same picture always gives the same bytes.
void encodePng(const machine::IndexedFrame& frame, std::vector<std::uint8_t>& out);

// Writes `bytes` as the whole file of `target`, through a temporary file put in place when
// complete (see OutputFile). False with `error` set when it cannot be written.
bool writeFileBytes(const OutputTarget& target, std::span<const std::uint8_t> bytes,
                    std::string& error);
// The same for a path checked here (replacing the file).
bool writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string& error);
inline bool writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::string error;
    return writeFileBytes(path, bytes, error);
}

// A picture and its PNG bytes, encoded once, by whichever thread first asks for them.
class PngPicture {
  public:
    explicit PngPicture(const machine::IndexedFrame& frame) : frame_(frame) {}
    // Safe to call from several threads; the others wait while one encodes.
    std::span<const std::uint8_t> bytes() const;
    // The same colour numbers and colours (so the same PNG bytes).
    bool samePicture(const machine::IndexedFrame& other) const {
        return frame_.palette == other.palette && frame_.indices == other.indices;
    }

  private:
    machine::IndexedFrame frame_;
    mutable std::once_flag encoded_;
    mutable std::vector<std::uint8_t> bytes_;
};

// Encodes and writes PNG files on worker threads. Files may be written in any order; their
// bytes do not depend on it. The queue is short, so the pictures waiting stay few.
class PngWriterPool {
  public:
    // Up to `threads` workers (0: one for each core but one, at most 8).
    explicit PngWriterPool(unsigned threads = 0);
    ~PngWriterPool();
    PngWriterPool(const PngWriterPool&) = delete;
    PngWriterPool& operator=(const PngWriterPool&) = delete;

    // Queues the file `path` with `picture`'s PNG; waits while the queue is full.
    void write(std::shared_ptr<const PngPicture> picture, std::string path);
    // Queues the encoding of `picture` alone (for its bytes to be ready when they are wanted).
    void encode(std::shared_ptr<const PngPicture> picture) { write(std::move(picture), {}); }
    // Waits until every queued file is written.
    void wait();
    // The first file that could not be written and why ("PATH (why)"), empty when none failed
    // so far.
    std::string failure() const;

  private:
    struct Job {
        std::shared_ptr<const PngPicture> picture;
        std::string path;
    };
    void work();

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // a job was queued, or the pool stops
    std::condition_variable room_;  // a job was taken or finished
    std::deque<Job> jobs_;
    std::size_t busy_ = 0;  // jobs taken and not finished
    std::size_t capacity_ = 0;
    bool stopping_ = false;
    std::string failure_;
    std::vector<std::thread> workers_;
};

}  // namespace host
