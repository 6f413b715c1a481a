#include "machine/zeroed_memory.hpp"

#include <cstring>
#include <new>

namespace machine {

namespace {

// Blocks given back and not yet reused, a few per thread (a PC holds three). Plain data, so that
// no thread-exit destructor is needed; what a thread leaves here is freed with the process.
struct SpareBlock {
    std::size_t bytes;
    void* block;
};
constexpr std::size_t kMaxSpareBlocks = 6;
thread_local SpareBlock spareBlocks[kMaxSpareBlocks];
thread_local std::size_t spareCount = 0;

}  // namespace

void* takeRecycledBlock(std::size_t bytes) {
    for (std::size_t i = 0; i < spareCount; ++i) {
        if (spareBlocks[i].bytes == bytes) {
            void* block = spareBlocks[i].block;
            spareBlocks[i] = spareBlocks[--spareCount];
            return block;
        }
    }
    return ::operator new(bytes);
}

void giveBackRecycledBlock(void* block, std::size_t bytes) {
    if (spareCount < kMaxSpareBlocks) {
        spareBlocks[spareCount++] = {bytes, block};
    } else {
        ::operator delete(block);
    }
}

ZeroedMemory::ZeroedMemory(std::size_t bytes)
    : size_(bytes), bytes_(static_cast<std::uint8_t*>(takeRecycledBlock(bytes))) {
    std::memset(bytes_, 0, size_);
}

ZeroedMemory::~ZeroedMemory() {
    giveBackRecycledBlock(bytes_, size_);
}

}  // namespace machine
