#pragma once
// Fixed rings. Ring has one producer thread and one consumer thread and no lock. The indexes
// count every push and pop since the start and never wrap in practice (64 bits), so full and
// empty differ without giving up a slot; a ring of N slots holds N - 1 entries all the same,
// which is the size the engine's queues are known by. The drop feature the backends need is a
// layer on top (engine/devices/spsc_ring.h).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tb {

template <class T, size_t N, size_t kLimit = N - 1>
class Ring {
    static_assert(kLimit >= 1 && kLimit <= N, "a ring holds between one entry and all its slots");

  public:
    // Producer side. false when full.
    bool Push(const T& value) noexcept {
        // Only the producer writes head, so its own last value needs no ordering.
        const uint64_t head = head_.load(std::memory_order_relaxed);
        // Acquire pairs with the consumer's release of tail: the slot we are about to overwrite
        // has been read completely before we see it as free.
        if (head - tail_.load(std::memory_order_acquire) >= kLimit) return false;
        slots_[head % N] = value;
        // Release publishes the slot's contents together with the new head.
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer side. The oldest entry, or nullptr when empty; stays valid until Pop.
    const T* Front() const noexcept {
        const uint64_t tail = tail_.load(std::memory_order_relaxed);
        // Acquire pairs with the producer's release of head, making the slot's contents visible.
        if (tail == head_.load(std::memory_order_acquire)) return nullptr;
        return &slots_[tail % N];
    }

    // Consumer side. Only after Front returned an entry.
    void Pop() noexcept {
        // Release: our reads of the slot happen before the producer may reuse it.
        tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Consumer side. false when empty.
    bool Pop(T& value) noexcept {
        const T* front = Front();
        if (front == nullptr) return false;
        value = *front;
        Pop();
        return true;
    }

    // Either side; a snapshot that may be stale by the time it is used.
    bool Empty() const noexcept {
        return tail_.load(std::memory_order_acquire) == head_.load(std::memory_order_acquire);
    }

    // Either side; a snapshot. Tail is read first, so the difference is never negative.
    size_t Size() const noexcept {
        const uint64_t tail = tail_.load(std::memory_order_acquire);
        const uint64_t head = head_.load(std::memory_order_acquire);
        return static_cast<size_t>(head - tail);
    }

    static constexpr size_t Capacity() { return kLimit; }

  protected:
    // Separate cache lines so the two threads do not contend on one line.
    alignas(64) std::atomic<uint64_t> head_{0};
    alignas(64) std::atomic<uint64_t> tail_{0};
    std::array<T, N> slots_{};
};

// A fixed ring used by one thread only (the tick's own bookkeeping), so it needs no atomics.
template <class T, size_t N>
class LocalRing {
  public:
    bool Full() const noexcept { return count_ == N; }
    bool Empty() const noexcept { return count_ == 0; }
    size_t Size() const noexcept { return count_; }
    // Only when not full.
    void Push(const T& value) noexcept {
        slots_[(head_ + count_) % N] = value;
        ++count_;
    }
    // Only when not empty.
    T& Front() noexcept { return slots_[head_]; }
    T& Back() noexcept { return slots_[(head_ + count_ - 1) % N]; }
    // The i-th entry from the front, i < Size().
    const T& At(size_t i) const noexcept { return slots_[(head_ + i) % N]; }
    void Pop() noexcept {
        head_ = (head_ + 1) % N;
        --count_;
    }
    void Clear() noexcept { head_ = count_ = 0; }

  private:
    std::array<T, N> slots_{};
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace tb
