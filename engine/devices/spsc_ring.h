// A fixed-size ring between one producer thread and one consumer thread, used by the backends
// to hand timed messages from the tick thread to a device thread (the JACK process callback,
// the audio callback). Neither side ever blocks, locks or allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/devices/device.h"

namespace tb {

template <typename T, size_t kCapacity>
class SpscRing {
    static_assert((kCapacity & (kCapacity - 1)) == 0, "capacity must be a power of two");

  public:
    // Producer. false when full.
    bool TryPush(const T& item) noexcept {
        // Only the producer writes head_, so a relaxed read of its own index is enough.
        const uint64_t head = head_.load(std::memory_order_relaxed);
        // Acquire pairs with the consumer's release in Pop: the slot we are about to overwrite
        // has been read completely before we see it as free.
        if (head - tail_.load(std::memory_order_acquire) >= kCapacity) return false;
        slots_[head & (kCapacity - 1)] = item;
        // Release publishes the slot's contents before the consumer can see the new head.
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer. The oldest item, or nullptr when empty; stays valid until Pop.
    const T* Front() const noexcept {
        const uint64_t tail = tail_.load(std::memory_order_relaxed);
        // Acquire pairs with the producer's release in TryPush, making the slot's contents visible.
        if (tail == head_.load(std::memory_order_acquire)) return nullptr;
        return &slots_[tail & (kCapacity - 1)];
    }

    // Consumer. Only after Front returned an item.
    void Pop() noexcept {
        // Release: our reads of the slot happen before the producer may reuse it.
        tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Producer. Everything pushed so far that is due at or after `from` is to be discarded; what
    // is due before it stays, and so does whatever is pushed later. Items carry a `due` and are
    // pushed in due order, so the discarded ones always follow the kept ones.
    void RequestDrop(Nanos from) noexcept {
        // A sequence lock: the consumer takes `from` and the mark together or not at all. The odd
        // value marks the request as being written.
        const uint64_t sequence = dropSequence_.load(std::memory_order_relaxed);
        dropSequence_.store(sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        dropFrom_.store(from, std::memory_order_relaxed);
        dropMark_.store(head_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        // Release publishes both fields with the even sequence.
        dropSequence_.store(sequence + 2, std::memory_order_release);
    }

    // Consumer. Serves the latest drop request, calling discard(item) for each item it removes
    // (so long messages can be reported done). Returns true when the front item was removed.
    template <typename Discard>
    bool ServeDrop(Discard&& discard) noexcept {
        // Acquire pairs with the producer's release of an even sequence.
        const uint64_t sequence = dropSequence_.load(std::memory_order_acquire);
        if (sequence == servedSequence_ || (sequence & 1) != 0) return false;
        const Nanos from = dropFrom_.load(std::memory_order_relaxed);
        const uint64_t mark = dropMark_.load(std::memory_order_relaxed);
        // Acquire fence: the two reads above happen before the sequence is checked again.
        std::atomic_thread_fence(std::memory_order_acquire);
        // Rewritten meanwhile: served on the next call, which is soon enough, as what is dropped
        // lies at least a device's lead ahead.
        if (dropSequence_.load(std::memory_order_relaxed) != sequence) return false;
        servedSequence_ = sequence;
        const uint64_t tail = tail_.load(std::memory_order_relaxed);
        if (mark <= tail) return false;
        uint64_t first = tail;
        while (first < mark && slots_[first & (kCapacity - 1)].due < from) ++first;
        if (first == mark) return false;
        for (uint64_t i = first; i < mark; ++i) discard(slots_[i & (kCapacity - 1)]);
        // The kept items move up to end at the mark; the slots below become free. Every slot
        // involved lies between tail and head, so only this side touches them.
        const uint64_t kept = first - tail;
        for (uint64_t i = 1; i <= kept; ++i) {
            slots_[(mark - i) & (kCapacity - 1)] = slots_[(first - i) & (kCapacity - 1)];
        }
        // Release: our reads and moves of the slots happen before the producer may reuse them.
        tail_.store(mark - kept, std::memory_order_release);
        return kept == 0;
    }

    bool Empty() const noexcept {
        return tail_.load(std::memory_order_acquire) == head_.load(std::memory_order_acquire);
    }

  private:
    // Separate cache lines so the two threads do not contend on one line.
    alignas(64) std::atomic<uint64_t> head_{0};
    alignas(64) std::atomic<uint64_t> tail_{0};
    alignas(64) std::atomic<uint64_t> dropSequence_{0};
    std::atomic<Nanos> dropFrom_{0};
    std::atomic<uint64_t> dropMark_{0};
    uint64_t servedSequence_ = 0;  // consumer only
    std::array<T, kCapacity> slots_{};
};

}  // namespace tb
