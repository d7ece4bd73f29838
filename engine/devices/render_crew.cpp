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
        // Now and then the core goes to whoever else waits for it: on a busy machine that may be
        // the very thread this one waits for.
        if (i % 256 == 255)
            std::this_thread::yield();
        else
            Relax();
    }
    value.wait(old, std::memory_order_acquire);
    return value.load(std::memory_order_acquire);
}

}  // namespace

RenderCrew::RenderCrew(size_t parts, std::function<void(size_t part)> job)
    : parts_(parts), job_(std::move(job)) {
    // Every part is taken before any is handed out.
    next_.store(parts_, std::memory_order_relaxed);
    for (size_t part = 1; part < parts_; ++part) threads_.emplace_back([this] { Serve(); });
}

RenderCrew::~RenderCrew() {
    stop_.store(true, std::memory_order_relaxed);
    round_.fetch_add(1, std::memory_order_release);
    round_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void RenderCrew::Run() noexcept {
    done_.store(0, std::memory_order_relaxed);
    // Release: the caller's writes for this round reach whoever takes a part.
    next_.store(0, std::memory_order_release);
    round_.fetch_add(1, std::memory_order_release);
    round_.notify_all();
    TakeParts();
    for (size_t done = done_.load(std::memory_order_acquire); done != parts_;)
        done = AwaitChange(done_, done);
}

void RenderCrew::TakeParts() noexcept {
    // Acquire pairs with Run's release of the reset; a thread late from the round before may
    // take a part of this one, which is as good.
    for (size_t part = next_.fetch_add(1, std::memory_order_acq_rel); part < parts_;
         part = next_.fetch_add(1, std::memory_order_acq_rel)) {
        job_(part);
        // Release: the part's output reaches the caller before it sees the count.
        if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == parts_) done_.notify_all();
    }
}

void RenderCrew::Serve() noexcept {
    uint64_t seen = 0;
    for (;;) {
        seen = AwaitChange(round_, seen);
        if (stop_.load(std::memory_order_relaxed)) return;
        TakeParts();
    }
}

}  // namespace tb
