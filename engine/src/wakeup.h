#pragma once
// Wakes a sleeping engine thread from any thread, the tick included: a futex word, so waking is
// one system call that neither locks nor allocates.

#include <atomic>
#include <cstdint>

namespace tb {

class Wakeup {
  public:
    // Any thread. Never blocks.
    void Notify() noexcept;
    // The sleeper reads the generation before it checks for work...
    uint32_t Generation() const noexcept { return word_.load(std::memory_order_acquire); }
    // ...and sleeps only if nobody notified since: until a Notify or the absolute
    // CLOCK_MONOTONIC deadline in nanoseconds (a negative deadline waits without limit).
    void WaitUntil(uint32_t generation, int64_t deadlineNanos) noexcept;

  private:
    std::atomic<uint32_t> word_{0};
};

}  // namespace tb
