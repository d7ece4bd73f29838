// The lock on received MIDI time code. Eight quarter frames, pieces 0 to 7, carry one SMPTE time
// over two frames. The lock searches for one complete sequence in order, then checks every cycle
// from piece 0 to piece 0 against the two-frame duration of the rate. A lost lock asks playback
// to stop; with the freewheel option the lock only goes back to searching and playback goes on.
#include "engine/src/time_code.h"

#include <array>
#include <atomic>

#include "engine/src/engine_state.h"
#include "engine/src/options.h"
#include "engine/src/scheduler.h"
#include "engine/src/timer.h"
#include "tonebus.h"

namespace tb {

namespace {

enum LockState : int { kSearching = 0, kLocked = 1, kLost = 2, kFreewheeling = 3 };

constexpr Nanos kNone = -1;
constexpr Nanos kMs = 1000000;
// Two frames by rate code: 24, 25, 30 drop-frame (29.97) and 30 frames per second.
constexpr std::array<Nanos, 4> kTwoFrames = {83333333, 80000000, 66733333, 66666667};
constexpr Nanos kCycleTolerance = 3 * kMs;
constexpr int kFreewheelCycles = 8;
constexpr Nanos kSignalGone = 400 * kMs;
constexpr Nanos kDeadlineGrace = 50 * kMs;

// What the timer side and X50 share. The timer side writes all of it; X50 moves the lock state
// with a compare-exchange (and forgets piece 0 when it goes back to searching), so each side's
// move of the state only succeeds from the state it saw.
struct SharedLock {
    std::atomic<int> state{kSearching};
    std::atomic<Nanos> piece0{kNone};  // arrival of the current sequence's piece 0
    std::atomic<uint32_t> time{0};     // the latest assembled SMPTE time
    std::atomic<Nanos> deadline{0};    // while freewheeling; stored before the state moves
    // The first lock: the two values are stored before `lockTaken` (release).
    std::atomic<bool> lockTaken{false};
    std::atomic<Nanos> lockTime{0};
    std::atomic<uint32_t> lockSmpte{0};
    std::atomic<int64_t> driftSum{0};  // nanoseconds
    std::atomic<int64_t> cycles{0};
    // X45 asks for a fresh lock by counting `resetAsked` up; the timer side carries it out before
    // the next quarter frame and then makes `resetDone` equal. Meanwhile the lock reads as
    // searching.
    std::atomic<uint32_t> resetAsked{0};
    std::atomic<uint32_t> resetDone{0};
};
SharedLock shared;

// Timer side only: the sequence being assembled.
struct Assembly {
    uint32_t reset = 0;  // the last reset carried out
    int lastPiece = 7;
    std::array<uint8_t, 8> nibbles{};
};
Assembly assembly;

bool ResetPending() noexcept {
    return shared.resetDone.load(std::memory_order_acquire) !=
           shared.resetAsked.load(std::memory_order_relaxed);
}

// Either side. Playback stops at the next tick.
void AskStop() noexcept {
    Scheduler& s = Sched();
    if (s.idle.load(std::memory_order_acquire)) return;
    s.stopRequested.store(true, std::memory_order_release);
    WakeTimerThread();
}

// Timer side: false when X50 moved the state first.
bool Move(int from, int to) noexcept {
    return shared.state.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

void Lose(int from) noexcept {
    if (Move(from, kLost)) AskStop();
}

void Search(int from) noexcept {
    shared.piece0.store(kNone, std::memory_order_relaxed);
    Move(from, kSearching);
}

void CarryOutReset() noexcept {
    const uint32_t asked = shared.resetAsked.load(std::memory_order_acquire);
    if (asked == assembly.reset) return;
    assembly = Assembly{asked, 7, {}};
    shared.piece0.store(kNone, std::memory_order_relaxed);
    shared.time.store(0, std::memory_order_relaxed);
    shared.deadline.store(0, std::memory_order_relaxed);
    shared.lockTaken.store(false, std::memory_order_relaxed);
    shared.driftSum.store(0, std::memory_order_relaxed);
    shared.cycles.store(0, std::memory_order_relaxed);
    shared.state.store(kSearching, std::memory_order_relaxed);
    shared.resetDone.store(asked, std::memory_order_release);
}

// Nibble 7 in the top bits down to nibble 0: frames, seconds, minutes, hours and the rate code
// in bits 29..30.
uint32_t Assembled() noexcept {
    uint32_t time = 0;
    for (int i = 7; i >= 0; --i) time = time << 4 | assembly.nibbles[static_cast<size_t>(i)];
    return time;
}

Nanos TwoFrames() noexcept {
    return kTwoFrames[static_cast<size_t>((assembly.nibbles[7] >> 1) & 3)];
}

// Piece 0 in order while locked: the cycle since the previous piece 0 must last two frames, to
// within 3 ms.
void CheckCycle(Nanos stamp, bool freewheelOption) noexcept {
    const Nanos previous = shared.piece0.load(std::memory_order_relaxed);
    const Nanos twoFrames = TwoFrames();
    const Nanos deviation = stamp - twoFrames - previous;
    if (previous != kNone && deviation >= -kCycleTolerance && deviation <= kCycleTolerance) {
        shared.driftSum.fetch_add(deviation, std::memory_order_relaxed);
        shared.cycles.fetch_add(1, std::memory_order_relaxed);
        shared.piece0.store(stamp, std::memory_order_relaxed);
        return;
    }
    if (freewheelOption) {
        Search(kLocked);
        return;
    }
    // The song keeps going on its own timer for eight cycles from the last good piece 0; a
    // complete sequence in order before then locks again, counting cycles from this piece 0.
    shared.deadline.store(previous + kFreewheelCycles * twoFrames, std::memory_order_relaxed);
    shared.piece0.store(stamp, std::memory_order_relaxed);
    Move(kLocked, kFreewheeling);
}

void LockedPiece(int piece, bool follows, Nanos stamp, bool freewheelOption) noexcept {
    if (!follows) {
        if (freewheelOption)
            Search(kLocked);
        else
            Lose(kLocked);
        return;
    }
    if (piece == 0) {
        CheckCycle(stamp, freewheelOption);
    } else if (piece == 7) {
        const uint32_t time = Assembled();
        shared.time.store(time, std::memory_order_relaxed);
        if (!shared.lockTaken.load(std::memory_order_relaxed)) {
            shared.lockTime.store(shared.piece0.load(std::memory_order_relaxed),
                                  std::memory_order_relaxed);
            shared.lockSmpte.store(time, std::memory_order_relaxed);
            shared.lockTaken.store(true, std::memory_order_release);
        }
    }
}

int32_t Fail(uint16_t code) {
    SetLastError(code);
    return -1;
}

// TbQuerySmpteTime. A lock whose signal has gone for 400 ms is lost (or, with the freewheel option,
// searched for again); freewheeling ends 50 ms past its deadline.
int32_t SmpteTime() {
    if (ResetPending()) return Fail(kErrWaitingLock);
    const bool freewheelOption = Opt().freewheel.load(std::memory_order_relaxed);
    int state = shared.state.load(std::memory_order_acquire);
    for (;;) {
        const Nanos now = NowNs();
        int to = state;
        if (state == kLocked) {
            const Nanos piece0 = shared.piece0.load(std::memory_order_relaxed);
            if (piece0 != kNone && now - piece0 < kSignalGone) {
                return static_cast<int32_t>(shared.time.load(std::memory_order_relaxed));
            }
            to = freewheelOption ? kSearching : kLost;
        } else if (state == kFreewheeling) {
            if (now <= shared.deadline.load(std::memory_order_relaxed) + kDeadlineGrace) {
                return static_cast<int32_t>(shared.time.load(std::memory_order_relaxed));
            }
            to = kLost;
        }
        if (to == state) break;
        // On failure `state` is what the timer side moved it to: look again.
        if (!shared.state.compare_exchange_strong(state, to, std::memory_order_acq_rel)) continue;
        if (to == kSearching) shared.piece0.store(kNone, std::memory_order_relaxed);
        if (to == kLost) AskStop();
        state = to;
        break;
    }
    return Fail(state == kLost ? kErrLostLock : kErrWaitingLock);
}

}  // namespace

void TimeCodeInput(uint8_t data, Nanos stamp) noexcept {
    const Options& o = Opt();
    if (o.syncMode.load(std::memory_order_relaxed) != TbSyncSmpte) return;
    CarryOutReset();
    const int state = shared.state.load(std::memory_order_acquire);
    if (state == kLost) return;
    const int piece = data >> 4 & 7;
    const bool follows = piece == (assembly.lastPiece + 1) % 8;
    assembly.lastPiece = piece;
    assembly.nibbles[static_cast<size_t>(piece)] = data & 0x0F;
    const bool freewheelOption = o.freewheel.load(std::memory_order_relaxed);
    if (state == kLocked) {
        LockedPiece(piece, follows, stamp, freewheelOption);
        return;
    }
    if (state == kFreewheeling && stamp > shared.deadline.load(std::memory_order_relaxed)) {
        Lose(kFreewheeling);
        return;
    }
    // Searching, or freewheeling before the deadline: one complete sequence in order locks.
    if (!follows) shared.piece0.store(kNone, std::memory_order_relaxed);
    if (piece == 0) shared.piece0.store(stamp, std::memory_order_relaxed);
    if (piece == 7 && shared.piece0.load(std::memory_order_relaxed) != kNone) {
        shared.time.store(Assembled(), std::memory_order_relaxed);
        Move(state, kLocked);
    }
}

void ResetTimeCode() noexcept {
    shared.resetAsked.fetch_add(1, std::memory_order_release);
}

int32_t TimeCodeQuery(int16_t query) {
    switch (query) {
        case TbQuerySmpteTime:
            return SmpteTime();
        case TbQueryDrift: {
            // Microseconds.
            const int64_t cycles = shared.cycles.load(std::memory_order_relaxed);
            if (ResetPending() || cycles == 0) return 0;
            return static_cast<int32_t>(shared.driftSum.load(std::memory_order_relaxed) / cycles /
                                        1000);
        }
        case TbQueryLockTime:
        case TbQueryLockSmpte:
            if (ResetPending() || shared.state.load(std::memory_order_acquire) != kLocked ||
                !shared.lockTaken.load(std::memory_order_acquire)) {
                return Fail(kErrWaitingLock);
            }
            if (query == TbQueryLockTime) {
                return ToInterfaceMs(shared.lockTime.load(std::memory_order_relaxed) / kMs);
            }
            return static_cast<int32_t>(shared.lockSmpte.load(std::memory_order_relaxed));
        default:
            return Fail(kErrInvalid);
    }
}

}  // namespace tb
