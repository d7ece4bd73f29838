// Starting (X45, X26), stopping (X27) and releasing (X16) playback on the client side; the tick
// completes a stop in tick.cpp.
#include <algorithm>

#include "engine/devices/device_registry.h"
#include "engine/src/engine_state.h"
#include "engine/src/input.h"
#include "engine/src/lifecycle.h"
#include "engine/src/notify.h"
#include "engine/src/options.h"
#include "engine/src/out_queue.h"
#include "engine/src/patch_cache.h"
#include "engine/src/record.h"
#include "engine/src/resident.h"
#include "engine/src/scheduler.h"
#include "engine/src/time_code.h"
#include "tonebus.h"

namespace tb {

namespace {

// The time signature in effect at the start.
void TakePendingMeter(Scheduler& s) {
    if (s.pendingNumerator == 0 || s.pendingClocksPerBeat == 0) {
        s.beatsPerBar = 4;
        s.clocksPerBeat = 24;
    } else {
        s.beatsPerBar = s.pendingNumerator;
        s.clocksPerBeat = s.pendingClocksPerBeat;
    }
    s.pendingNumerator = 0;
    s.pendingClocksPerBeat = 0;
}

}  // namespace

// The clock grid and the beat counter at the start, stepped back over the count-in; the first
// event from the tracks as they stand.
void PlaceClock(Scheduler& s) {
    const int64_t start = s.startPosition;
    const int64_t countIn = s.countIn;
    const int64_t k = s.ticksPerClock;
    s.songPosition = start - countIn;
    s.songClock = -countIn;
    s.rebaseTick = start - countIn;
    s.ticksSinceRebase = 0;
    const int64_t beat = s.clocksPerBeat * k;
    if (s.trackCount == 0) s.beatCounter = static_cast<int>(start / beat % s.beatsPerBar);
    int64_t r = countIn % (beat * s.beatsPerBar);
    while (r > beat) {
        s.beatCounter = (s.beatCounter + s.beatsPerBar - 1) % s.beatsPerBar;
        r -= beat;
    }
    for (int i = 0; i < s.trackCount; ++i) {
        if (!s.tracks[i].ended) s.tracks[i].ticks += countIn;
    }
    s.currentTrack = EarliestTrack(s);
    if (s.currentTrack >= 0) {
        s.nextEventTime = TicksToNs(s, s.tracks[s.currentTrack].ticks);
    } else {
        s.nextEventTime = kNever;
        if (s.trackCount == 0) {
            const int64_t period = 60000 / (s.bpm * s.timebase);
            s.timerPeriod = static_cast<int>(std::max<int64_t>(period, kDeviceMinPeriod));
        }
    }
    s.songClock += start;
    const int64_t rest = FloorMod(s.songClock, k);
    s.songClock -= rest;
    // The clock last passed lies `rest` ticks before the rebase; the next one follows it by one
    // clock, so the grid stays on the song's own clock positions from the first step.
    s.clockTicksSinceRebase = -rest;
    s.nextClockTime = TicksToNs(s, k - rest);
    s.clickOffClock = kNever;
    s.clickOffPlaced = kNever;
}

namespace {

// The lookahead the open outputs need: each message reaches its device at least the largest
// lead ahead of its due time, even when the tick thread wakes a little late. The tick wakes every
// half lookahead, or at the timer period when that is longer.
void PlanLookahead(Scheduler& s) {
    Nanos lead = 0;
    for (int p = 0; p < OpenOutputCount(); ++p) {
        if (const OutputDevice* device = OutputOf(p)) lead = std::max(lead, device->Lead());
    }
    const Nanos period = MsToNanos(s.timerPeriod);
    s.dropLead = lead;
    s.wakeInterval = std::max(period, lead);
    s.lookahead = lead + s.wakeInterval + (lead > 0 ? kWakeSlack : 0);
}

int16_t StartPlayback() {
    if (!CheckOwner() || !CheckNotRaw() || !CheckIdle()) return 0;
    Scheduler& s = Sched();
    Options& o = Opt();
    DrainCommands(false);
    const int sync = o.syncMode.load();
    if (!HasInput() && (o.externalStart.load() || sync == TbSyncMidiClock || sync == TbSyncSmpte)) {
        SetLastError(kErrNeedsInput);
        return 0;
    }
    for (int i = 0; i < s.trackCount; ++i) {
        if (!s.tracks[i].ended && s.tracks[i].ticks < 0) {
            SetLastError(kErrIllegalData);
            return 0;
        }
    }
    if (HasInput() && o.sysexRecording.load() && !PrepareInputStore()) return 0;
    if (s.trackCount == 0 && o.sppOutput.load()) {
        const int64_t sixteenths = s.startPosition * 4 / s.timebase;
        QueueFromClient(o.clockPort.load(), 0xF2 | static_cast<uint32_t>(sixteenths & 0x7F) << 8 |
                                                static_cast<uint32_t>((sixteenths >> 7) & 0x7F)
                                                    << 16);
    }
    CachePatchesAtStart();
    ForgetReceivedClocks();
    ForgetTempoRequests();
    s.idle.store(false, std::memory_order_release);
    s.stopRequested.store(false, std::memory_order_release);
    // Following the JACK transport, playback waits for it to roll as it would for a MIDI start.
    const bool waitExternal = (o.externalStart.load() && HasInput()) || sync == TbSyncJackTransport;
    if (waitExternal) s.countIn = 0;
    if (sync == TbSyncSmpte) {
        s.countIn = 0;
        s.startPosition = 0;
        ResetTimeCode();
    }
    TakePendingMeter(s);
    PlaceClock(s);
    // Read while the client still owns the tracks: from the clock's start the tick ends them.
    const bool nothingToPlay = EarliestTrack(s) < 0;
    // TbQueryElapsed counts from the clock's start: 0 while it waits for one.
    if (waitExternal || sync == TbSyncSmpte) s.playStartTime = kNever;
    PublishTiming(s);
    s.clockRan = false;
    s.stopSettled = false;
    PlanLookahead(s);
    if (!TimerThreadAvailable()) {
        SetLastError(kErrRetry);
        return 0;
    }
    if (HasInput() && o.sysexRecording.load()) QueueInputBuffers(true);
    BeginRecording(s.rebaseTick);
    if (!waitExternal && sync != TbSyncSmpte) {
        // "At once" for the ear: the devices' lead later, so that even what is due at the start
        // is placed exactly.
        const Nanos now = NowNs();
        const Nanos when =
            s.clockStartAt != kNever && s.clockStartAt > now ? s.clockStartAt : now + s.dropLead;
        StartClock(s, when, true);
    } else if (o.beatMessages.load()) {
        PostFromClient(TbMsgBeat, 0, 0);
    }
    s.clockStartAt = kNever;
    // Taken while the client still owns the timing: once armed, the timer side may move it.
    const double startSeconds = static_cast<double>(s.startPosition) *
                                static_cast<double>(s.tempo) / static_cast<double>(s.timebase) /
                                1e6;
    const int64_t startTempo = s.tempo;
    const int timebase = s.timebase;
    const int beatsPerBar = s.beatsPerBar;
    const int beatType = s.clocksPerBeat > 0 ? 96 / s.clocksPerBeat : 4;
    // A start from the input arrives on the timer side, which owns the tracks from now on. In
    // SMPTE sync the start comes from the client once the time code has locked (TbCmdStartClockAt)
    // instead.
    if (waitExternal && sync != TbSyncSmpte)
        s.clock.store(ClockState::Armed, std::memory_order_release);
    StartPlaybackTimer(s.wakeInterval);
    if (nothingToPlay && !o.recording.load()) {
        s.stopRequested.store(true, std::memory_order_release);
        Opt().metronomeMode = 0;
    }
    // Once the play waits for the transport: it is this program's Play that rolls it, from the
    // start position, with the song's tempo and metre published for the other JACK clients.
    if (sync == TbSyncJackTransport) {
        StartJackTransport(startSeconds, startTempo, timebase, beatsPerBar, beatType);
    }
    return 1;
}

int16_t RequestStop() {
    Scheduler& s = Sched();
    if (s.idle.load(std::memory_order_acquire)) {
        if (s.trackCount > 0 || RecordBuffersLent()) {
            PostFromClient(TbMsgPlayState, 5, static_cast<intptr_t>(s.songClockSeen.load()));
            return 1;
        }
        SetLastError(kErrNotRunning);
        return 0;
    }
    // The takes end first, while the clock still times what arrives.
    StopRecording();
    if (Opt().syncMode.load() == TbSyncJackTransport) StopJackTransport();
    s.stopRequested.store(true, std::memory_order_release);
    Opt().metronomeMode = 0;
    if (!PlaybackTimerRunning() && ClientOwnsTracks(s)) {
        PostFromClient(TbMsgPlayState, 2, static_cast<intptr_t>(s.songClock));
        s.stopRequested.store(false, std::memory_order_release);
        s.idle.store(true, std::memory_order_release);
        return 1;
    }
    WakeTimerThread();
    return 1;
}

void TakePendingTempo(Scheduler& s) noexcept {
    if (s.pendingTempo == 0) return;
    s.tempo = s.pendingTempo;
    s.bpm = s.pendingBpm;
    s.pendingTempo = 0;
    s.pendingBpm = 0;
}

// The clock runs from the rebase at `when`. The first event and clock are timed from it with the
// tempo now current, which the start may just have changed.
void RunClockFrom(Scheduler& s, Nanos when) noexcept {
    StartRecordTiming();
    s.rebaseTime = when;
    s.playStartTime = when;
    s.nextEventTime = s.currentTrack >= 0
                          ? when + TicksToNs(s, s.ticksSinceRebase + s.tracks[s.currentTrack].ticks)
                          : kNever;
    // Following received MIDI clock, the clock steps only as clocks arrive.
    s.nextClockTime = Opt().syncMode.load(std::memory_order_relaxed) == TbSyncMidiClock
                          ? kNever
                          : when + TicksToNs(s, s.clockTicksSinceRebase + s.ticksPerClock);
    s.clockStepsOwed = 0;
    s.endTime = kNever;
    // What chasing turned on counts as sounding from the start.
    for (int i = 0; i < s.trackCount; ++i) s.tracks[i].sounded = s.tracks[i].notes;
    s.handed.Clear();
    s.rebases.Clear();
    NoteRebase(s);
    s.clockRan = true;
    PublishTiming(s);
    // Release hands the tracks and the timing to the tick.
    s.clock.store(ClockState::Running, std::memory_order_release);
}

}  // namespace

void StartClock(Scheduler& s, Nanos when, bool notifyTempo) {
    TakePendingTempo(s);
    if (notifyTempo) PostFromClient(TbMsgTempo, 0, static_cast<intptr_t>(s.bpm));
    RunClockFrom(s, when);
}

void StartClockFromTick(Scheduler& s, Nanos when) noexcept {
    TakePendingTempo(s);
    PostFromTick(0, TbMsgTempo, 0, static_cast<intptr_t>(s.bpm));
    RunClockFrom(s, when);
}

void ReleaseTracks() {
    Scheduler& s = Sched();
    DrainCommands(false);
    for (int i = s.trackCount - 1; i >= 0; --i) {
        PlayTrack& t = s.tracks[i];
        UnlockRange(t.block.data, t.block.size);
        if (t.replacementState.load(std::memory_order_acquire) != kNoReplacement) {
            UnlockRange(t.replacement.data, t.replacement.size);
        }
        SilenceTrack(t, false);
    }
    ReleaseRecordStreams();
    FreeLongBuffers();
    ClearPatchUsage();
    ResetTrackTable();
    WaitOutputDrained();
}

bool StopAndSettle() {
    Scheduler& s = Sched();
    if (s.idle.load(std::memory_order_acquire)) return true;
    RequestStop();
    // A device that refuses everything keeps the tick from completing the stop; until it has,
    // the tick owns the tracks and nothing may release them.
    if (WaitForTimerWork([&] { return s.idle.load(std::memory_order_acquire); }, kSettleWaitMs)) {
        return true;
    }
    SetLastError(kErrBusy);
    return false;
}

}  // namespace tb

extern "C" {

TB_EXPORT int16_t X45(void) {
    return tb::Guarded<int16_t>(0, [] { return tb::StartPlayback(); });
}

TB_EXPORT int16_t X26(TbWindow window) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        if (tb::CheckOwner() && tb::ClientWindow() == 0) tb::SetClientWindow(window);
        return tb::StartPlayback();
    });
}

TB_EXPORT int16_t X27(void) {
    return tb::Guarded<int16_t>(0, []() -> int16_t {
        if (!tb::CheckOwner()) return 0;
        return tb::RequestStop();
    });
}

TB_EXPORT int16_t X16(void) {
    return tb::Guarded<int16_t>(0, []() -> int16_t {
        if (!tb::CheckOwner() || !tb::CheckIdle() || !tb::CheckNotRaw()) return 0;
        tb::ReleaseTracks();
        return 1;
    });
}

}  // extern "C"
