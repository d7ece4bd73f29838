/*
 * Keeps each block in a vector of its own, at a slot whose index plus one is the handle. Growing
 * the pool therefore does not move a block's bytes. Alloc reuses the slot freed last before adding
 * a new one, so a handle must be dropped once freed: its number can come back for another block.
 */
#include "song/sub_heap.h"

#include <cstring>

#include "song/memory.h"

namespace cx {

LongHandle SubHeap::Alloc(uint32_t length) {
    if (!AllocationAllowed(length)) return 0;
    try {
        uint32_t slot;
        if (!freeSlots_.empty()) {
            slot = freeSlots_.back();
            blocks_[slot].assign(length, 0);
            // Taken off the list after assign, so that a failed allocation leaves the slot free.
            freeSlots_.pop_back();
        } else {
            if (blocks_.size() >= 0xFFFFFFFEu) return 0;
            blocks_.emplace_back(length, uint8_t{0});
            live_.push_back(0);
            slot = static_cast<uint32_t>(blocks_.size() - 1);
        }
        live_[slot] = 1;
        ++liveBlocks_;
        return slot + 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

LongHandle SubHeap::AllocCopy(const uint8_t* bytes, uint32_t length) {
    LongHandle h = Alloc(length);
    // An empty block may have a null data pointer, which memcpy must not be given.
    if (h != 0 && length != 0) std::memcpy(Data(h), bytes, length);
    return h;
}

bool SubHeap::Holds(LongHandle handle) const {
    return handle != 0 && handle <= live_.size() && live_[handle - 1] != 0;
}

bool SubHeap::Free(LongHandle handle) {
    if (!Holds(handle)) return false;
    const uint32_t slot = handle - 1;
    live_[slot] = 0;
    // Swapping with an empty vector gives the memory back; clear would keep the capacity.
    std::vector<uint8_t>().swap(blocks_[slot]);
    --liveBlocks_;
    try {
        freeSlots_.push_back(slot);
    } catch (const std::bad_alloc&) {
        // The slot stays unused; the pool is still consistent.
    }
    return true;
}

uint8_t* SubHeap::Data(LongHandle handle) {
    return Holds(handle) ? blocks_[handle - 1].data() : nullptr;
}

const uint8_t* SubHeap::Data(LongHandle handle) const {
    return Holds(handle) ? blocks_[handle - 1].data() : nullptr;
}

uint32_t SubHeap::Size(LongHandle handle) const {
    return Holds(handle) ? static_cast<uint32_t>(blocks_[handle - 1].size()) : 0;
}

}  // namespace cx
