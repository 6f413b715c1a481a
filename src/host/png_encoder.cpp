/*
 * Encodes palette pictures as PNG in memory with libpng and writes them to files, directly or on a
 * pool of threads. A job queued by write is taken by a worker in work, which asks the picture for
 * its bytes, encoding them if nobody has yet, and then writes the file. One mutex guards the
 * queue, the counters and the first failure; encoding and writing run outside it, so workers
 * proceed in parallel.
 */
#include "host/png_encoder.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "host/process_setup.hpp"

namespace host {

namespace {

// libpng hands over its output in pieces; the io pointer is the vector given to png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

}  // namespace

void encodePng(const machine::IndexedFrame& frame, std::vector<std::uint8_t>& out) {
    constexpr unsigned kWidth = machine::Frame::kWidth;
    constexpr unsigned kHeight = machine::Frame::kHeight;
    const std::uint8_t highest = *std::max_element(frame.indices.begin(), frame.indices.end());
    png_color colours[256];
    // The counter is wider than a byte, so the loop also ends when highest is 255. Each entry is
    // 0xRRGGBB: 0x123456 gives red 0x12, green 0x34, blue 0x56.
    for (unsigned c = 0; c <= highest; ++c) {
        colours[c].red = static_cast<png_byte>(frame.palette[c] >> 16);
        colours[c].green = static_cast<png_byte>(frame.palette[c] >> 8);
        colours[c].blue = static_cast<png_byte>(frame.palette[c]);
    }
    png_bytep rows[kHeight];
    for (unsigned y = 0; y < kHeight; ++y) {
        // libpng only reads the rows.
        rows[y] = const_cast<png_bytep>(frame.indices.data() + y * kWidth);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A libpng error in the calls below jumps back to this setjmp, which then returns non-zero.
    // The null test comes first because png_jmpbuf needs a valid png.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        // Only running out of memory ends up here: writing to memory cannot fail otherwise.
        png_destroy_write_struct(&png, &info);
        throw std::bad_alloc();
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    // Colour numbers are not filtered (the filters are for smooth RGB); zlib's fastest level.
    // On the show's frames this is twice as fast as all filters at the same level, and a third
    // faster than level 3, for files an eighth larger; run-length matching only would be a
    // fifth faster again, for files half as large again.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_compression_buffer_size(png, 1 << 16);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_PLTE(png, info, colours, highest + 1);
    png_set_rows(png, info, rows);
    // Writes header, palette and rows in one call from what info holds, so all of it must be set
    // before.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
}

bool writeFileBytes(const OutputTarget& target, std::span<const std::uint8_t> bytes,
                    std::string& error) {
    OutputFile file(target);
    if (!file.open() || file.stream() == nullptr) {
        error = file.error();
        return false;
    }
    // A short write does not return here: the reason goes to fail, and the outcome is taken from
    // commit.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
        file.fail(std::string("cannot write this file (") + std::strerror(errno) + ")");
    }
    if (!file.commit()) {
        error = file.error();
        return false;
    }
    return true;
}

bool writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string& error) {
    try {
        return writeFileBytes(OutputTarget::check("--frames", path, {}), bytes, error);
    } catch (const OutputRefused& e) {
        error = e.what();
        // Cuts the option and path off the front, because failure_ puts the path before the reason
        // itself. This relies on the message starting with exactly this text.
        error.erase(0, std::string("--frames " + path + ": ").size());
        return false;
    }
}

std::span<const std::uint8_t> PngPicture::bytes() const {
    // Should encodePng throw, the flag stays unset and the next caller encodes. The span points
    // into this object, so the picture must outlive it.
    std::call_once(encoded_, [this] { encodePng(frame_, bytes_); });
    return bytes_;
}

PngWriterPool::PngWriterPool(unsigned threads) {
    if (threads == 0) {
        const unsigned cores = std::thread::hardware_concurrency();
        // hardware_concurrency may return 0, and the test keeps the subtraction from wrapping: 0
        // or 1 core gives 1 thread, 8 give 7, 32 give 8.
        threads = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
    }
    capacity_ = 4 * threads;
    for (unsigned i = 0; i < threads; ++i) {
        workers_.push_back(startWorkerThread([this] { work(); }));
    }
}

PngWriterPool::~PngWriterPool() {
    {
        // Set under the mutex, so that no worker can miss it between testing its condition and
        // falling asleep.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void PngWriterPool::write(std::shared_ptr<const PngPicture> picture, std::string path) {
    {
        std::unique_lock lock(mutex_);
        // Holds the caller back when encoding falls behind: 7 threads allow 28 waiting jobs.
        room_.wait(lock, [this] { return jobs_.size() < capacity_; });
        jobs_.push_back({std::move(picture), std::move(path)});
    }
    wake_.notify_one();
}

void PngWriterPool::wait() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, as a job already taken may still be writing its file.
    room_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
}

std::string PngWriterPool::failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

void PngWriterPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // Tested instead of stopping_, so jobs still queued when the pool is destroyed are
        // finished first.
        if (jobs_.empty()) {
            return;  // stopping, and nothing left
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Counted under the same lock as the removal; otherwise wait could see an empty queue and
        // no busy worker while this job is pending.
        ++busy_;
        lock.unlock();
        // Both write and wait sleep on room_ with different conditions, so waking just one could
        // wake the wrong one.
        room_.notify_all();
        const std::span<const std::uint8_t> bytes = job.picture->bytes();
        std::string error;
        const bool wrote = job.path.empty() || writeFileBytes(job.path, bytes, error);
        // Dropped before locking, so that freeing a last reference does not hold up the other
        // threads.
        job.picture.reset();
        lock.lock();
        // Later failures are not kept, and the worker goes on with the next job.
        if (!wrote && failure_.empty()) {
            failure_ = job.path + " (" + error + ")";
        }
        --busy_;
        room_.notify_all();
    }
}

}  // namespace host
