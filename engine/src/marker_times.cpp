#include "engine/src/marker_times.h"

#include <array>
#include <atomic>

#include "engine/src/engine_state.h"
#include "tonebus.h"

namespace tb {

namespace {

// Twice the notification queue: a marker whose notification can still be waiting in the queue
// has not been overwritten here.
constexpr uint64_t kSlots = 256;

// One noted marker behind a sequence lock: the tick is the only writer, and a client reading an
// entry while the tick reuses it sees the stamp change and passes the entry over.
struct Slot {
    std::atomic<uint64_t> stamp{0};  // 2 n + 2 once entry n is complete, odd while it is written
    std::atomic<uintptr_t> block{0};
    std::atomic<intptr_t> offset{0};
    std::atomic<Nanos> due{0};
};

std::array<Slot, kSlots> slots;
std::atomic<uint64_t> noted{0};  // entries written so far; only the tick moves it
uint64_t lookedUp = 0;           // client side, under the client lock: entries already taken

}  // namespace

void NoteMarkerFromTick(const void* block, intptr_t offset, Nanos due) noexcept {
    const uint64_t n = noted.load(std::memory_order_relaxed);
    Slot& slot = slots[n % kSlots];
    slot.stamp.store(2 * n + 1, std::memory_order_relaxed);
    // Release fence: a reader that sees any of the new fields also sees the odd stamp.
    std::atomic_thread_fence(std::memory_order_release);
    slot.block.store(reinterpret_cast<uintptr_t>(block), std::memory_order_relaxed);
    slot.offset.store(offset, std::memory_order_relaxed);
    slot.due.store(due, std::memory_order_relaxed);
    slot.stamp.store(2 * n + 2, std::memory_order_release);
    noted.store(n + 1, std::memory_order_release);
}

Nanos MarkerDue(const void* block, intptr_t offset) noexcept {
    const uint64_t end = noted.load(std::memory_order_acquire);
    const uint64_t oldest = end > kSlots ? end - kSlots : 0;
    const uint64_t first = lookedUp > oldest ? lookedUp : oldest;
    // Newest first: an entry left over from an earlier playback of the same lent block, never
    // looked up, must not stand in for the one just posted.
    for (uint64_t n = end; n > first; --n) {
        const uint64_t index = n - 1;
        const Slot& slot = slots[index % kSlots];
        const uint64_t stamp = slot.stamp.load(std::memory_order_acquire);
        if (stamp != 2 * index + 2) continue;
        const uintptr_t b = slot.block.load(std::memory_order_relaxed);
        const intptr_t o = slot.offset.load(std::memory_order_relaxed);
        const Nanos due = slot.due.load(std::memory_order_relaxed);
        // Acquire fence: the fields were read before the stamp is checked again.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.stamp.load(std::memory_order_relaxed) != stamp) continue;
        if (b != reinterpret_cast<uintptr_t>(block) || o != offset) continue;
        lookedUp = n;
        return due;
    }
    return -1;
}

}  // namespace tb

extern "C" {

TB_EXPORT int64_t TbMarkerDue(const void* block, intptr_t offset) {
    return tb::Guarded<int64_t>(-1, [&] { return tb::MarkerDue(block, offset); });
}

}  // extern "C"
