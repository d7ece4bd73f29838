#include "engine/src/timer.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "engine/src/input.h"
#include "engine/src/notify.h"
#include "engine/src/out_queue.h"
#include "engine/src/resident.h"
#include "engine/src/scheduler.h"
#include "engine/src/server.h"
#include "engine/src/wakeup.h"

namespace tb {

namespace {

thread_local bool inTimerWork = false;

struct TimerWorkScope {
    TimerWorkScope() noexcept { inTimerWork = true; }
    ~TimerWorkScope() { inTimerWork = false; }
};

std::atomic<bool> virtualMode{false};
std::atomic<int64_t> virtualNow{0};

// The playback timer. The client publishes a period and a new generation; the timer side notices
// the generation and takes its first tick at once.
std::atomic<bool> periodicActive{false};
std::atomic<Nanos> periodNanos{1000000};
std::atomic<uint32_t> periodicGeneration{0};
uint32_t seenGeneration = 0;  // timer side
Nanos nextPeriodic = kNever;  // timer side

constexpr int kClientTimers = 16;
struct ClientTimer {
    // 0 free, 1 armed. The client fills the other fields before arming with release; the timer
    // side reads them after an acquire load and frees the slot with release.
    std::atomic<int> state{0};
    TbWindow window = 0;
    uint16_t id = 0;
    Nanos due = 0;
};
std::array<ClientTimer, kClientTimers> clientTimers;
uint16_t nextTimerId = 1;  // client side, under the client lock

Wakeup timerWake;
std::atomic<bool> timerBusy{false};
std::atomic<bool> timerParked{false};
std::atomic<bool> quitting{false};

Nanos MonotonicNs() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<Nanos>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void FireClientTimers(Nanos now) noexcept {
    for (auto& timer : clientTimers) {
        if (timer.state.load(std::memory_order_acquire) != 1 || now < timer.due) continue;
        if (PostFromTick(timer.window, TbMsgTimer, timer.id, 0)) {
            timer.state.store(0, std::memory_order_release);
        }
    }
}

// A command or a stop that a client call left for the tick is taken at once, not at the next
// periodic tick, which may be several milliseconds away.
bool TickWanted() noexcept {
    const Scheduler& s = Sched();
    return !s.commands.Empty() || s.stopRequested.load(std::memory_order_acquire) ||
           InputWantsTick();
}

// One wake-up of the timer thread at time `now`.
void RunTimerWork(Nanos now) noexcept {
    TimerWorkScope scope;
    ProcessInputFromTimer(now);
    FollowTransportFromTimer();
    FireClientTimers(now);
    const uint32_t generation = periodicGeneration.load(std::memory_order_acquire);
    if (generation != seenGeneration) {
        seenGeneration = generation;
        nextPeriodic = now;
    }
    if (periodicActive.load(std::memory_order_acquire)) {
        if (now >= nextPeriodic) {
            X90();
            const Nanos period = periodNanos.load(std::memory_order_relaxed);
            nextPeriodic += period;
            // A thread that fell behind skips the lost ticks instead of racing to catch up: the
            // tick works from absolute times, so nothing is lost but the wake-ups.
            if (nextPeriodic <= now) nextPeriodic = now + period;
        } else if (TickWanted()) {
            X90();
        } else if (OutputWaiting()) {
            RetryOutputFromTimer(now);
        }
    } else {
        X93();
    }
    WakeDeliveryThread(now);
}

Nanos NextDeadline(Nanos now) noexcept {
    Nanos deadline = kNever;
    // While the playback timer runs, waking the delivery thread waits for a tick rather than
    // costing a wake-up of its own.
    if (periodicActive.load(std::memory_order_acquire)) {
        deadline = nextPeriodic;
    } else {
        deadline = DeliveryWakeDue();
        if (OutputWaiting()) deadline = std::min(deadline, now + 1000000);
    }
    for (auto& timer : clientTimers) {
        if (timer.state.load(std::memory_order_acquire) == 1 && timer.due < deadline) {
            deadline = timer.due;
        }
    }
    return deadline;
}

void PrepareRealTime() noexcept {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    // Without the right to real-time scheduling this fails and the thread keeps its normal
    // priority; the tick's absolute deadlines keep it correct, only less punctual.
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    LockEngineMemory();
}

void TimerThreadMain() {
    PrepareRealTime();
    while (!quitting.load(std::memory_order_acquire)) {
        const uint32_t generation = timerWake.Generation();
        if (virtualMode.load(std::memory_order_acquire)) {
            timerParked.store(true, std::memory_order_release);
            timerWake.WaitUntil(generation, -1);
            continue;
        }
        timerParked.store(false, std::memory_order_release);
        const Nanos now = MonotonicNs();
        // seq_cst pairs with QuiesceTimerThread: either it sees us busy, or we see the outputs
        // it retracted.
        timerBusy.store(true, std::memory_order_seq_cst);
        RunTimerWork(now);
        timerBusy.store(false, std::memory_order_seq_cst);
        const Nanos deadline = NextDeadline(now);
        timerWake.WaitUntil(generation, deadline == kNever ? -1 : deadline);
    }
}

struct EngineThreads {
    std::once_flag started;
    std::thread timer;
    ~EngineThreads() {
        quitting.store(true, std::memory_order_release);
        timerWake.Notify();
        if (timer.joinable()) timer.join();
        StopDeliveryThread();
        StopServerThread();
    }
};
EngineThreads threads;

}  // namespace

Nanos NowNs() noexcept {
    return virtualMode.load(std::memory_order_acquire)
               ? MsToNanos(virtualNow.load(std::memory_order_acquire))
               : MonotonicNs();
}

bool VirtualClock() noexcept {
    return virtualMode.load(std::memory_order_acquire);
}

void EnsureEngineThreads() {
    std::call_once(threads.started, [] {
        StartDeliveryThread();
        StartServerThread();
        try {
            threads.timer = std::thread(TimerThreadMain);
            // Named, so that tools (and the timing benchmark) can tell the tick's thread from
            // the rest.
            pthread_setname_np(threads.timer.native_handle(), "tonebus-tick");
        } catch (...) {
            // Without a timer thread playback cannot start; X45 reports it as code 20.
        }
    });
}

void WakeTimerThread() noexcept {
    timerWake.Notify();
}

void StartPlaybackTimer(Nanos period) {
    periodNanos.store(std::max<Nanos>(period, 1000000), std::memory_order_relaxed);
    periodicGeneration.fetch_add(1, std::memory_order_release);
    // Release: everything the client prepared for the tick is visible once the timer side sees
    // the timer active.
    periodicActive.store(true, std::memory_order_release);
    WakeTimerThread();
}

void StopPlaybackTimerFromTick() noexcept {
    periodicActive.store(false, std::memory_order_release);
}

bool PlaybackTimerRunning() noexcept {
    return periodicActive.load(std::memory_order_acquire);
}

bool TimerThreadAvailable() {
    return threads.timer.joinable() || VirtualClock();
}

uint16_t ArmClientTimer(TbWindow window, int milliseconds) {
    for (auto& timer : clientTimers) {
        if (timer.state.load(std::memory_order_acquire) != 0) continue;
        timer.window = window;
        timer.id = nextTimerId++;
        if (nextTimerId == 0) nextTimerId = 1;
        timer.due = NowNs() + MsToNanos(milliseconds < 1 ? 1 : milliseconds);
        timer.state.store(1, std::memory_order_release);
        WakeTimerThread();
        return timer.id;
    }
    return 0;
}

bool InTimerWork() noexcept {
    return inTimerWork;
}

bool WaitStep(int64_t startedMs, int timeoutMs) {
    if (VirtualClock()) {
        if (virtualNow.load() - startedMs >= timeoutMs) return false;
        AdvanceVirtualClock(1);
        return true;
    }
    if (NowMs() - startedMs >= timeoutMs) return false;
    WakeTimerThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void QuiesceTimerThread() noexcept {
    if (VirtualClock() || InTimerWork()) return;
    while (timerBusy.load(std::memory_order_seq_cst)) std::this_thread::yield();
}

void UseVirtualClock(int64_t startMs) {
    EnsureEngineThreads();
    virtualNow.store(startMs, std::memory_order_release);
    virtualMode.store(true, std::memory_order_release);
    WakeTimerThread();
    if (threads.timer.joinable()) {
        while (!timerParked.load(std::memory_order_acquire)) std::this_thread::yield();
        QuiesceTimerThread();
    }
    // The virtual timeline starts afresh: the periodic timer, if one runs, ticks at once.
    seenGeneration = periodicGeneration.load(std::memory_order_acquire) - 1;
    ResetDueTimes();
}

void UseRealClock() {
    if (!VirtualClock()) return;
    seenGeneration = periodicGeneration.load(std::memory_order_acquire) - 1;
    ResetDueTimes();
    virtualMode.store(false, std::memory_order_release);
    WakeTimerThread();
}

void AdvanceVirtualClock(uint32_t milliseconds) {
    if (!VirtualClock()) return;
    RunTimerWork(MsToNanos(virtualNow.load(std::memory_order_acquire)));
    for (uint32_t i = 0; i < milliseconds; ++i) {
        const int64_t now = virtualNow.fetch_add(1, std::memory_order_acq_rel) + 1;
        RunTimerWork(MsToNanos(now));
    }
    DeliverTickNotifications();
}

}  // namespace tb

extern "C" {

TB_EXPORT void X90(void) {
    if (tb::InTimerWork()) tb::TickFromTimer(tb::NowNs());
}

TB_EXPORT void X93(void) {
    if (tb::InTimerWork()) tb::RetryOutputFromTimer(tb::NowNs());
}

}  // extern "C"
