#include "engine/src/wakeup.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace tb {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

namespace {
uint32_t* Address(std::atomic<uint32_t>& word) {
    return reinterpret_cast<uint32_t*>(&word);
}
}  // namespace

void Wakeup::Notify() noexcept {
    // Release: whatever the notifier wrote before is visible to a sleeper that sees the new
    // generation.
    word_.fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, Address(word_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void Wakeup::WaitUntil(uint32_t generation, int64_t deadlineNanos) noexcept {
    timespec deadline{};
    timespec* timeout = nullptr;
    if (deadlineNanos >= 0) {
        deadline.tv_sec = static_cast<time_t>(deadlineNanos / 1000000000);
        deadline.tv_nsec = static_cast<long>(deadlineNanos % 1000000000);
        timeout = &deadline;
    }
    // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC deadline, so a late wake-up never
    // shifts the schedule; it returns at once when the word no longer holds `generation`.
    syscall(SYS_futex, Address(word_), FUTEX_WAIT_BITSET_PRIVATE, generation, timeout, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

}  // namespace tb
