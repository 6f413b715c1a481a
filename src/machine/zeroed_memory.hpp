// Memory for the PC's large parts (conventional memory, the card's DRAM, the VGA's display
// memory), recycled within a thread: a process that builds one fresh PC after another (the fuzz
// targets, the test suites) reuses blocks it already has instead of mapping and faulting in new
// pages for every PC, which would cost more than everything the PC then does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace machine {

// A block of at least `bytes` bytes, contents unspecified; give it back with the same size.
void* takeRecycledBlock(std::size_t bytes);
void giveBackRecycledBlock(void* block, std::size_t bytes);

// Zeroed bytes from a recycled block.
class ZeroedMemory {
  public:
    explicit ZeroedMemory(std::size_t bytes);
    ~ZeroedMemory();
    ZeroedMemory(const ZeroedMemory&) = delete;
    ZeroedMemory& operator=(const ZeroedMemory&) = delete;

    std::size_t size() const { return size_; }
    std::uint8_t& operator[](std::size_t at) { return bytes_[at]; }
    const std::uint8_t& operator[](std::size_t at) const { return bytes_[at]; }
    operator std::span<const std::uint8_t>() const { return {bytes_, size_}; }

  private:
    std::size_t size_;
    std::uint8_t* bytes_;
};

}  // namespace machine
