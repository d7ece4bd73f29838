#pragma once
// Fixed rings. Ring has one producer thread and one consumer thread and no lock; one slot always
// stays empty, so a ring of N slots holds N - 1 entries.

#include <array>
#include <atomic>
#include <cstddef>

namespace tb {

template <class T, size_t N>
class Ring {
  public:
    // Producer side. false when full.
    bool Push(const T& value) noexcept {
        // Only the producer writes tail, so its own last value needs no ordering.
        const size_t tail = tail_.load(std::memory_order_relaxed);
        const size_t next = (tail + 1) % N;
        // Acquire pairs with the consumer's release of head: the slot we are about to overwrite
        // has been read completely before we see it as free.
        if (next == head_.load(std::memory_order_acquire)) return false;
        slots_[tail] = value;
        // Release publishes the slot's contents together with the new tail.
        tail_.store(next, std::memory_order_release);
        return true;
    }

    // Consumer side. false when empty.
    bool Pop(T& value) noexcept {
        const size_t head = head_.load(std::memory_order_relaxed);
        // Acquire pairs with the producer's release of tail, making the slot's contents visible.
        if (head == tail_.load(std::memory_order_acquire)) return false;
        value = slots_[head];
        // Release: our read of the slot happens before the producer may reuse it.
        head_.store((head + 1) % N, std::memory_order_release);
        return true;
    }

    // Either side; a snapshot that may be stale by the time it is used.
    bool Empty() const noexcept {
        return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
    }

    // Either side; a snapshot.
    size_t Size() const noexcept {
        const size_t head = head_.load(std::memory_order_acquire);
        const size_t tail = tail_.load(std::memory_order_acquire);
        return (tail + N - head) % N;
    }

    static constexpr size_t Capacity() { return N - 1; }

  private:
    std::array<T, N> slots_{};
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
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
