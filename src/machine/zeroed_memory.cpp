#include "machine/zeroed_memory.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace machine {

namespace {

// Blocks given back and not yet reused, a few per thread (a PC holds three).
struct SpareBlock {
    std::size_t bytes;
    void* block;
};
constexpr std::size_t kMaxSpareBlocks = 6;

struct SpareBlocks {
    std::vector<SpareBlock> blocks;
    ~SpareBlocks() {
        for (const SpareBlock& spare : blocks) {
            ::operator delete(spare.block);
        }
    }
};
thread_local SpareBlocks spareBlocks;

}  // namespace

void* takeRecycledBlock(std::size_t bytes) {
    auto& blocks = spareBlocks.blocks;
    const auto spare = std::find_if(blocks.begin(), blocks.end(),
                                    [bytes](const SpareBlock& block) { return block.bytes == bytes; });
    if (spare == blocks.end()) {
        return ::operator new(bytes);
    }
    void* block = spare->block;
    blocks.erase(spare);
    return block;
}

void giveBackRecycledBlock(void* block, std::size_t bytes) {
    auto& blocks = spareBlocks.blocks;
    if (blocks.size() < kMaxSpareBlocks) {
        blocks.push_back({bytes, block});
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
