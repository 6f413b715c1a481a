// A queue of blocks from one thread to another, in order. It holds at most `capacity` blocks, so
// a producer far ahead of its consumer waits instead of growing the queue; close() ends the
// stream, and the consumer then takes what is left before it sees the end.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace host {

template <typename Block>
class BlockQueue {
  public:
    explicit BlockQueue(std::size_t capacity) : capacity_(capacity) {}
    BlockQueue(const BlockQueue&) = delete;
    BlockQueue& operator=(const BlockQueue&) = delete;

    // Waits while the queue is full. Blocks put after close() are dropped.
    void put(Block block) {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [&] { return blocks_.size() < capacity_ || closed_; });
        if (closed_) {
            return;
        }
        blocks_.push_back(std::move(block));
        notEmpty_.notify_one();
    }

    // The next block, waiting for one; nullopt once the queue is closed and empty.
    std::optional<Block> take() {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [&] { return !blocks_.empty() || closed_; });
        if (blocks_.empty()) {
            return std::nullopt;
        }
        std::optional<Block> block(std::move(blocks_.front()));
        blocks_.pop_front();
        notFull_.notify_one();
        return block;
    }

    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        notEmpty_.notify_all();
        notFull_.notify_all();
    }

  private:
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::deque<Block> blocks_;
    bool closed_ = false;
};

}  // namespace host
