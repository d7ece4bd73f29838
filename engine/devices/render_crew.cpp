#include "engine/devices/render_crew.h"

#include <utility>

namespace tb {

namespace {

// About a tenth of a millisecond: longer than a light buffer's work, short enough not to keep a
// core from the other parts when a heavy one holds everyone up.
constexpr int kSpins = 4000;

inline void Relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Waits until `value` is no longer `old`.
template <typename T>
T AwaitChange(const std::atomic<T>& value, T old) noexcept {
    for (int i = 0; i < kSpins; ++i) {
        const T now = value.load(std::memory_order_acquire);
        if (now != old) return now;
        Relax();
    }
    value.wait(old, std::memory_order_acquire);
    return value.load(std::memory_order_acquire);
}

}  // namespace

RenderCrew::RenderCrew(size_t parts, std::function<void(size_t part)> job) : job_(std::move(job)) {
    for (size_t part = 1; part < parts; ++part) threads_.emplace_back([this, part] { Serve(part); });
}

RenderCrew::~RenderCrew() {
    stop_.store(true, std::memory_order_relaxed);
    round_.fetch_add(1, std::memory_order_release);
    round_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void RenderCrew::Run() noexcept {
    busy_.store(threads_.size(), std::memory_order_relaxed);
    // Release: the caller's writes for this round reach the crew with the new round number.
    round_.fetch_add(1, std::memory_order_release);
    round_.notify_all();
    job_(0);
    for (size_t left = busy_.load(std::memory_order_acquire); left != 0;)
        left = AwaitChange(busy_, left);
}

void RenderCrew::Serve(size_t part) noexcept {
    uint64_t seen = 0;
    for (;;) {
        seen = AwaitChange(round_, seen);
        if (stop_.load(std::memory_order_relaxed)) return;
        job_(part);
        // Release: this part's output reaches the caller before it sees the count drop.
        if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.notify_one();
    }
}

}  // namespace tb
