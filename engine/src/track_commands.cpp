// Per-track commands and queries while preparing and playing: X38, X36 kind -3, X30, X50.
#include <algorithm>

#include "engine/src/engine_state.h"
#include "engine/src/lifecycle.h"
#include "engine/src/notify.h"
#include "engine/src/options.h"
#include "engine/src/record.h"
#include "engine/src/resident.h"
#include "engine/src/scheduler.h"
#include "engine/src/time_code.h"
#include "tonebus.h"

namespace tb {

namespace {

// Records the error and answers false, so a check can refuse in a single return statement.
bool Fail(uint16_t code) {
    SetLastError(code);
    return false;
}

// Once this holds, the client no longer owns the tracks. Commands that write track or scheduler
// fields directly then refuse with kErrBusy, while the per-track settings go through ApplyOrQueue.
bool ClockRuns() {
    return !ClientOwnsTracks(Sched());
}

// Shifts the track's next event time. An ended track accepts any delay and stays as it is. With
// ticks at 100, a value of -150 would give -50: the call fails and ticks stays 100. Only a ticks
// value that was already negative is raised to 0 on that failure.
bool Delay(PlayTrack& t, int32_t value) {
    if (t.ended) return true;
    const int64_t delayed = t.ticks + value;
    if (delayed < 0) {
        if (t.ticks < 0) t.ticks = 0;
        return Fail(kErrInvalid);
    }
    t.ticks = delayed;
    return true;
}

// Keeps the two scheduled switches in time order.
bool ScheduleSwitch(PlayTrack& t, int32_t value) {
    // The staged filter is captured now, so staging another one later does not alter a switch
    // already scheduled.
    const uint32_t filter = Opt().stagingFilter;
    // kNever marks a free slot. Slot 0 fills first, so a taken slot 1 implies a taken slot 0.
    if (t.switchTime[0] == kNever) {
        t.switchTime[0] = value;
        t.switchFilter[0] = filter;
    } else if (t.switchTime[1] == kNever) {
        if (value >= t.switchTime[0]) {
            t.switchTime[1] = value;
            t.switchFilter[1] = filter;
        } else {
            // An earlier switch moves the waiting one back together with its filter: with 480
            // waiting, a new 240 gives {240, 480}. Equal times take the branch above and keep
            // their call order.
            t.switchTime = {value, t.switchTime[0]};
            t.switchFilter = {filter, t.switchFilter[0]};
        }
    } else {
        return Fail(kErrInvalid);
    }
    return true;
}

// While idle this only stores the start time; once tracks are prepared it places the grid and
// starts the clock itself. A moment already past is refused in both cases.
bool StartClockAt(int32_t value) {
    Scheduler& s = Sched();
    if (ClockRuns()) return Fail(kErrBusy);
    const int64_t at = FromInterfaceMs(value);
    if (at < NowMs()) return Fail(kErrInvalid);
    if (s.idle.load(std::memory_order_acquire)) {
        s.clockStartAt = MsToNanos(at);
        return true;
    }
    // The tracks may have been chased and delayed since X45: place the grid anew for them.
    s.countIn = 0;
    PlaceClock(s);
    StartClock(s, MsToNanos(at), true);
    return true;
}

bool TrackCommand(int16_t command, int index, int32_t value) {
    Scheduler& s = Sched();
    PlayTrack& t = s.tracks[index];
    // Answers true whatever becomes of the command, so a value must be range-checked before it
    // gets here.
    auto queue = [&](Command::Kind kind, int64_t a, int64_t b = 0) {
        ApplyOrQueue(Command{kind, static_cast<int16_t>(index), a, b});
        return true;
    };
    switch (command) {
        case TbCmdFilter:
            // Only the low 8 bits come from the caller; bits 24 to 30 are set regardless, so 0x80
            // becomes 0x7F000080.
            return queue(Command::TrackFilter, (value & 0xFF) | kPassAll, 1);
        case TbCmdDelay:
            if (ClockRuns()) return Fail(kErrBusy);
            return Delay(t, value);
        case TbCmdTranspose:
            // Only the low 8 bits count, read as signed: 200 becomes -56 rather than an error.
            return queue(Command::Transpose, static_cast<int8_t>(value));
        case TbCmdChannel:
            // 255 is accepted beside 0 to 15 because in TrackStyle it means that messages keep
            // their own channel.
            if (!(value >= 0 && value <= 15) && value != 255) return Fail(kErrInvalid);
            return queue(Command::Channel, value);
        case TbCmdVelocityOffset:
            return queue(Command::VelocityOffset, static_cast<int8_t>(value));
        case TbCmdRepeat:
            if (value < 1 || value > 1000) return Fail(kErrInvalid);
            return queue(Command::Repeat, value);
        case TbCmdScheduleSwitch:
            if (!s.idle.load(std::memory_order_acquire)) return Fail(kErrBusy);
            return ScheduleSwitch(t, value);
        case TbCmdFollow:
            s.followSeen.store(index, std::memory_order_relaxed);
            return true;
        case TbCmdChase:
            // Chasing fits only between preparation and the start of the clock, while the client
            // still owns the prepared tracks.
            if (s.idle.load(std::memory_order_acquire) || ClockRuns()) return Fail(kErrBusy);
            ChaseTrack(s, index, value);
            return true;
        default:
            return Fail(kErrInvalid);
    }
}

// The start position and clock start concern the whole scheduler, so they are handled before the
// track lookup and ignore `trackId`.
bool Command38(int16_t command, int16_t trackId, int32_t value) {
    if (!CheckOwner() || !CheckNotRaw()) return false;
    Scheduler& s = Sched();
    if (command == TbCmdStartPosition) {
        if (ClockRuns()) return Fail(kErrBusy);
        if (value < 0) return Fail(kErrInvalid);
        s.startPosition = value;
        return true;
    }
    if (command == TbCmdStartClockAt) return StartClockAt(value);
    const int index = FindTrack(trackId);
    if (index < 0) {
        // An unknown track is an error except for TbCmdFollow, where it stores -1 in place of a
        // track index.
        if (command != TbCmdFollow) return Fail(kErrInvalid);
        s.followSeen.store(-1, std::memory_order_relaxed);
        return true;
    }
    return TrackCommand(command, index, value);
}

// Hands a block to the tick through `replacementState`. A block still waiting can be exchanged for
// another; one already taken cannot.
bool SetReplacement(TbBlock block, int16_t trackId) {
    Scheduler& s = Sched();
    if (s.idle.load(std::memory_order_acquire)) return Fail(kErrNotRunning);
    const int index = FindTrack(trackId);
    if (index < 0) return Fail(kErrInvalid);
    if (!block.data) return Fail(kErrMemory);
    PlayTrack& t = s.tracks[index];
    int state = t.replacementState.load(std::memory_order_acquire);
    if (state == kReplacementTaken) return Fail(kErrAlreadyRecording);
    if (state == kReplacementWaiting) {
        // Withdraw the waiting block first; if the tick took it meanwhile, it is being taken over.
        if (!t.replacementState.compare_exchange_strong(state, kNoReplacement,
                                                        std::memory_order_acq_rel)) {
            return Fail(kErrAlreadyRecording);
        }
        // Unlocked only after the exchange succeeded: from then on the old block is withdrawn and
        // the tick can no longer take it.
        UnlockRange(t.replacement.data, t.replacement.size);
    }
    // The state is neither waiting nor taken by now, so the block can be overwritten before it is
    // published.
    t.replacement = block;
    LockRange(block.data, block.size);
    // Release publishes the block to the tick together with the state.
    t.replacementState.store(kReplacementWaiting, std::memory_order_release);
    return true;
}

}  // namespace

}  // namespace tb

extern "C" {

TB_EXPORT int16_t X38(int16_t command, int16_t trackId, int32_t value) {
    return tb::Guarded<int16_t>(
        0, [&]() -> int16_t { return tb::Command38(command, trackId, value) ? 1 : 0; });
}

TB_EXPORT int16_t X36(TbBlock block, int16_t kind, int16_t trackId) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        if (!tb::CheckOwner()) return 0;
        if (kind == -3) return tb::SetReplacement(block, trackId) ? 1 : 0;
        if (kind == -1 || kind == -2) return tb::SetSpareBuffer(block, kind) ? 1 : 0;
        tb::SetLastError(tb::kErrInvalid);
        return 0;
    });
}

namespace {

// Answers -1 with the last error set when the caller is not accepted, nothing is running or the
// track is unknown.
int32_t PlayedEventIndex(int16_t trackId) {
    if (!tb::CheckOwner()) return -1;
    if (tb::Sched().idle.load(std::memory_order_acquire)) {
        tb::SetLastError(tb::kErrNotRunning);
        return -1;
    }
    const int index = tb::FindTrack(trackId);
    if (index < 0) {
        tb::SetLastError(tb::kErrInvalid);
        return -1;
    }
    return tb::Sched().tracks[index].eventIndexSeen.load(std::memory_order_relaxed);
}

}  // namespace

// A count of 70000 comes back as 4464, and 40000 as -25536; the failure value -1 stays -1.
TB_EXPORT int16_t X30(int16_t trackId) {
    // The export answers 16 bits: the count's low 16 bits (TbEventIndex has the whole count).
    return tb::Guarded<int16_t>(0, [&] { return static_cast<int16_t>(PlayedEventIndex(trackId)); });
}

TB_EXPORT int32_t TbEventIndex(int16_t trackId) {
    return tb::Guarded<int32_t>(-1, [&] { return PlayedEventIndex(trackId); });
}

TB_EXPORT int32_t X50(int16_t query) {
    return tb::Guarded<int32_t>(-1, [&]() -> int32_t {
        if (!tb::CheckOwner()) return -1;
        const tb::Scheduler& s = tb::Sched();
        switch (query) {
            case TbQuerySongPosition:
                return static_cast<int32_t>(s.songPositionSeen.load(std::memory_order_relaxed));
            // Nanoseconds since the clock start, cut to whole milliseconds: a start 350,000,000 ns
            // ago answers 350. A start still ahead gives a negative difference, which is raised to
            // 0.
            case TbQueryElapsed:
                // 0 until the clock has started (it may start a little after X45).
                return static_cast<int32_t>(std::max<tb::Nanos>(
                    0, (tb::NowNs() - s.playStartSeen.load(std::memory_order_relaxed)) / 1000000));
            case TbQuerySongClock:
                return static_cast<int32_t>(s.songClockSeen.load(std::memory_order_relaxed));
            case TbQuerySmpteTime:
            case TbQueryDrift:
            case TbQueryLockTime:
            case TbQueryLockSmpte:
                return tb::TimeCodeQuery(query);
            default:
                tb::SetLastError(tb::kErrInvalid);
                return -1;
        }
    });
}

}  // extern "C"
