#pragma once
// A track's pool for variable-length event data (texts, MCI commands, system exclusive).
// Blocks are addressed by 32-bit handles that live in an event's value field; 0 is no block.
// Freeing the pool frees every block at once.

#include <cstdint>
#include <vector>

namespace cx {

using LongHandle = uint32_t;

class SubHeap {
  public:
    SubHeap() = default;
    SubHeap(const SubHeap&) = delete;
    SubHeap& operator=(const SubHeap&) = delete;

    // A zero-filled block of `length` bytes; 0 when memory is exhausted.
    LongHandle Alloc(uint32_t length);
    // A new block holding a copy of `length` bytes.
    LongHandle AllocCopy(const uint8_t* bytes, uint32_t length);
    // True when the handle named a live block of this pool.
    bool Free(LongHandle handle);
    // The data bytes, or nullptr for a handle this pool does not hold.
    uint8_t* Data(LongHandle handle);
    const uint8_t* Data(LongHandle handle) const;
    uint32_t Size(LongHandle handle) const;
    bool Holds(LongHandle handle) const;
    uint32_t BlockCount() const { return liveBlocks_; }

  private:
    std::vector<std::vector<uint8_t>> blocks_;  // index + 1 is the handle; an empty slot is free
    std::vector<uint8_t> live_;
    std::vector<uint32_t> freeSlots_;
    uint32_t liveBlocks_ = 0;
};

}  // namespace cx
