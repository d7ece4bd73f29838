// The ring the backends hand timed messages through, from the tick thread to a device thread
// (the JACK process callback, the audio callback): the engine's one-producer, one-consumer ring
// with a way to take back what a stop no longer wants. Neither side ever blocks, locks or
// allocates.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/devices/device.h"
#include "engine/src/ring.h"

namespace tb {

// Every slot may hold an entry: a device ring is sized by what it must hold, not by a count the
// engine is known by.
template <typename T, size_t kSlots>
class DropRing : public Ring<T, kSlots, kSlots> {
    using Ring<T, kSlots, kSlots>::head_;
    using Ring<T, kSlots, kSlots>::tail_;
    using Ring<T, kSlots, kSlots>::slots_;

  public:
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
        while (first < mark && slots_[first % kSlots].due < from) ++first;
        if (first == mark) return false;
        for (uint64_t i = first; i < mark; ++i) discard(slots_[i % kSlots]);
        // The kept items move up to end at the mark; the slots below become free. Every slot
        // involved lies between tail and head, so only this side touches them.
        const uint64_t kept = first - tail;
        for (uint64_t i = 1; i <= kept; ++i)
            slots_[(mark - i) % kSlots] = slots_[(first - i) % kSlots];
        // Release: our reads and moves of the slots happen before the producer may reuse them.
        tail_.store(mark - kept, std::memory_order_release);
        return kept == 0;
    }

  private:
    alignas(64) std::atomic<uint64_t> dropSequence_{0};
    std::atomic<Nanos> dropFrom_{0};
    std::atomic<uint64_t> dropMark_{0};
    uint64_t servedSequence_ = 0;  // consumer only
};

}  // namespace tb
