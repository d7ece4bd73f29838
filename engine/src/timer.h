#pragma once
// Engine time and the timer thread: the periodic playback timer (the tick), the output retry
// while no playback timer runs, and the clients' one-shot timers. Under the virtual clock the
// same work runs on the test's thread, one millisecond at a time.

#include <cstdint>

#include "engine/devices/device.h"
#include "tonebus.h"

namespace tb {

constexpr int64_t kNever = INT64_MAX;

// Engine time: CLOCK_MONOTONIC, or the virtual clock (which moves in whole milliseconds).
Nanos NowNs() noexcept;
inline Nanos MsToNanos(int64_t ms) {
    return ms * 1000000;
}
// Engine milliseconds, for the interfaces that count in them.
inline int64_t NowMs() noexcept {
    return NowNs() / 1000000;
}
bool VirtualClock() noexcept;

// Engine milliseconds cross the interface as 32 bits, the low half of the system's count, and
// are compared by their distance from now in wrap-around arithmetic: a value names the moment
// nearest to now with those low bits. So they stay right however long the machine has been up
// (the 32-bit count wraps every 49.7 days), provided the moment lies within
// 24.8 days of now; one further ahead is read as past, one further back as ahead.
inline int32_t ToInterfaceMs(int64_t ms) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(ms));
}
inline int64_t FromInterfaceMs(int32_t value) noexcept {
    const int64_t now = NowMs();
    return now + static_cast<int32_t>(static_cast<uint32_t>(value) - static_cast<uint32_t>(now));
}

// Starts the timer, delivery and server threads once.
void EnsureEngineThreads();
// False when the timer thread could not be started (and no virtual clock stands in for it).
bool TimerThreadAvailable();
void WakeTimerThread() noexcept;

// Client side: starts the periodic playback timer; its first tick runs at once. Between its
// periodic ticks the timer thread also ticks at once when a client call left a command or a stop
// for the tick, and flushes what client calls queue for the devices.
void StartPlaybackTimer(Nanos period);
// Tick side: the periodic timer ends after the current tick.
void StopPlaybackTimerFromTick() noexcept;
bool PlaybackTimerRunning() noexcept;

// Client side: a one-shot timer that posts TbMsgTimer(id, 0) to `window`; 0 when none is free.
uint16_t ArmClientTimer(TbWindow window, int milliseconds);

// True on a thread while it runs timer work (a tick, a retry or a timer), which must not
// allocate, lock or call the client.
bool InTimerWork() noexcept;

// Waits on a client thread until `done()` holds or the timer thread had `timeoutMs` to get
// there. Under the virtual clock the due timer work runs here instead, at the current time.
template <class F>
bool WaitForTimerWork(F&& done, int timeoutMs);
bool WaitStep(int64_t startedMs, int timeoutMs);

template <class F>
bool WaitForTimerWork(F&& done, int timeoutMs) {
    const int64_t started = NowMs();
    while (!done()) {
        if (!WaitStep(started, timeoutMs)) return done();
    }
    return true;
}

// Used by RetractOutputs: returns once the timer thread is outside any timer work it had
// begun before the call.
void QuiesceTimerThread() noexcept;

// Test clock control (exported as TbTestUseVirtualClock and friends).
void UseVirtualClock(int64_t startMs);
void UseRealClock();
void AdvanceVirtualClock(uint32_t milliseconds);

}  // namespace tb
