// A fixed-size ring between one producer thread and one consumer thread, used by the backends
// to hand timed messages from the tick thread to a device thread (the JACK process callback,
// the audio callback). Neither side ever blocks, locks or allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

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

    // Any thread. Marks everything pushed so far as to be discarded; items pushed later are kept.
    void RequestDrop() noexcept {
        const uint64_t mark = head_.load(std::memory_order_acquire);
        uint64_t seen = dropMark_.load(std::memory_order_relaxed);
        // The mark only grows, so two threads asking at once cannot shrink each other's request.
        while (seen < mark &&
               !dropMark_.compare_exchange_weak(seen, mark, std::memory_order_release,
                                                std::memory_order_relaxed)) {
        }
    }

    // Consumer. Discards what RequestDrop marked, calling discard(item) for each (so long
    // messages can be reported done). Returns true when anything was discarded.
    template <typename Discard>
    bool ServeDrop(Discard&& discard) noexcept {
        const uint64_t mark = dropMark_.load(std::memory_order_acquire);
        bool any = false;
        while (tail_.load(std::memory_order_relaxed) < mark) {
            const T* item = Front();
            if (item == nullptr) break;
            discard(*item);
            Pop();
            any = true;
        }
        return any;
    }

    bool Empty() const noexcept {
        return tail_.load(std::memory_order_acquire) == head_.load(std::memory_order_acquire);
    }

  private:
    // Separate cache lines so the two threads do not contend on one line.
    alignas(64) std::atomic<uint64_t> head_{0};
    alignas(64) std::atomic<uint64_t> tail_{0};
    alignas(64) std::atomic<uint64_t> dropMark_{0};
    std::array<T, kCapacity> slots_{};
};

}  // namespace tb
