// The playback tick (X90). It runs on the timer thread ahead of time: every clock and event due
// within the lookahead is handled now and handed to its device with its exact due time, early
// enough for the device to place it exactly (a JACK period, an audio buffer). Notifications
// (MsgBeat, MsgPlayEvent, MsgTempo, ...) are posted when their event is handed over; the song
// position and clock that X50 reports follow what has sounded, and a stop drops what lies ahead
// from the devices. It never allocates, locks, blocks or calls the client.
#include <algorithm>

#include "engine/src/engine_state.h"
#include "engine/src/marker_times.h"
#include "engine/src/notify.h"
#include "engine/src/options.h"
#include "engine/src/out_queue.h"
#include "engine/src/scheduler.h"
#include "tonebus.h"

namespace tb {

namespace {

// Room for the internal notifications one event step may post (a switch that mutes, an MCI
// command, a repeat taking over replacement data) and one record-buffer hand-over for each
// record stream, which gets no new spare before its last hand-over has been carried out.
constexpr size_t kStepInternals = 3 + 2;

// Notes where the song stands at `at`, for X50 once that time has come.
void Reached(Scheduler& s, Nanos at) noexcept {
    if (!s.milestones.Empty() && s.milestones.Back().at == at) {
        s.milestones.Back().songPosition = s.songPosition;
        s.milestones.Back().songClock = s.songClock;
        return;
    }
    if (s.milestones.Full()) s.milestones.Pop();
    s.milestones.Push(Milestone{at, s.songPosition, s.songClock});
}

// Publishes the last position due before `until`; with `rest`, forgets those after it.
void PublishReached(Scheduler& s, Nanos until, bool rest = false) noexcept {
    bool any = false;
    Milestone last;
    while (!s.milestones.Empty() && s.milestones.Front().at < until) {
        last = s.milestones.Front();
        s.milestones.Pop();
        any = true;
    }
    if (rest) s.milestones.Clear();
    if (!any) return;
    s.songPositionSeen.store(last.songPosition, std::memory_order_relaxed);
    s.songClockSeen.store(last.songClock, std::memory_order_relaxed);
}

// What was handed over and is due before `until` has sounded; with `rest`, what is due later
// never will.
void RetireHanded(Scheduler& s, Nanos until, bool rest = false) noexcept {
    while (!s.handed.Empty()) {
        const HandedNote& note = s.handed.Front();
        if (note.due < until) {
            s.tracks[note.track].sounded.Note(note.message);
        } else if (!rest) {
            return;
        }
        s.handed.Pop();
    }
}

void ClockStep(Scheduler& s, const Options& o) noexcept {
    const Nanos due = s.nextClockTime;
    const int64_t k = s.ticksPerClock;
    s.clockTicksSinceRebase += k;
    s.songClock += k;
    const int64_t inBeat = FloorMod(s.songClock, s.timebase);
    if (o.beatMessages.load(std::memory_order_relaxed) && inBeat == 0) {
        PostFromTick(0, TbMsgBeat, 0, static_cast<intptr_t>(s.songClock));
    }
    const int clockPort = o.clockPort.load(std::memory_order_relaxed);
    if (o.startStopOutput.load(std::memory_order_relaxed) && s.songClock == s.startPosition) {
        QueueFromTick(clockPort, s.startPosition != 0 ? 0xFB : 0xFA, due);
    }
    if (o.clockOutput.load(std::memory_order_relaxed)) QueueFromTick(clockPort, 0xF8, due);
    if (s.songClock == s.clickOffClock) {
        s.clickOffPlaced = QueueFromTick(s.clickPort, s.clickOffMessage, due);
        s.clickOffClock = kNever;
    }
    const int sync = o.syncMode.load(std::memory_order_relaxed);
    if (sync != TbSyncMidiClock) {
        if (s.pendingNumerator) s.beatsPerBar = s.pendingNumerator;
        if (s.pendingClocksPerBeat) s.clocksPerBeat = s.pendingClocksPerBeat;
        s.pendingNumerator = 0;
        s.pendingClocksPerBeat = 0;
    }
    const int64_t j = inBeat / k;
    if (j % s.clocksPerBeat == 0) {
        s.beatCounter = (s.beatCounter + 1) % s.beatsPerBar;
        const int mode = o.metronomeMode.load(std::memory_order_relaxed);
        if (mode != 0) {
            const uint32_t click = mode == 2 && s.beatCounter == 1
                                       ? o.accentClick.load(std::memory_order_relaxed)
                                       : o.normalClick.load(std::memory_order_relaxed);
            if (s.clickOffClock != kNever) {
                s.clickOffPlaced = QueueFromTick(s.clickPort, s.clickOffMessage, due);
            }
            s.clickPort = o.metronomePort.load(std::memory_order_relaxed);
            QueueFromTick(s.clickPort, click, due);
            s.clickOffMessage = click & 0xFFFF;
            s.clickOffClock = s.songClock + s.timebase / 12;
        }
    }
    if (sync == TbSyncMidiClock) {
        // Received clocks drive the grid: one step for each, the later ones at the latest's time.
        if (s.clockStepsOwed > 0) --s.clockStepsOwed;
        s.nextClockTime = s.clockStepsOwed > 0 ? s.rebaseTime : kNever;
    } else {
        s.nextClockTime = s.rebaseTime + TicksToNs(s, s.clockTicksSinceRebase + k);
    }
    Reached(s, due);
}

// Restarts a track with repeats left (from its replacement data when one waits), else ends it.
void ReadNextDelta(PlayTrack& t) noexcept {
    int64_t delta = 0;
    if (ReadDelta(t.cursor, delta)) {
        t.ticks = delta;
        return;
    }
    if (t.repeat <= 1) {
        t.ended = true;
        return;
    }
    int expected = kReplacementWaiting;
    if (t.replacementState.compare_exchange_strong(expected, kReplacementTaken,
                                                   std::memory_order_acq_rel)) {
        const auto* bytes = static_cast<const uint8_t*>(t.replacement.data);
        t.cursor.begin = bytes;
        t.cursor.end = bytes + t.replacement.size;
        PostFromTick(0, TbMsgEngineInternal, TbInternalReplacement, reinterpret_cast<intptr_t>(&t));
    }
    Rewind(t.cursor);
    t.eventIndexSeen.store(-1, std::memory_order_relaxed);
    --t.repeat;
    if (ReadDelta(t.cursor, delta))
        t.ticks = delta;
    else
        t.ended = true;
}

void ApplyPendingTempo(Scheduler& s, Nanos eventTime) noexcept {
    s.tempo = s.pendingTempo;
    s.bpm = s.pendingBpm;
    s.pendingTempo = 0;
    s.pendingBpm = 0;
    s.rebaseTime = eventTime;
    s.rebaseTick = s.songPosition;
    s.ticksSinceRebase = 0;
    // The clock last stepped lies this far from the new rebase; the next one follows it by one
    // clock.
    s.clockTicksSinceRebase = s.songClock - s.songPosition;
    s.nextClockTime = s.rebaseTime + TicksToNs(s, s.clockTicksSinceRebase + s.ticksPerClock);
    s.tempoSeen.store(s.tempo, std::memory_order_relaxed);
    NoteRebase(s);
    PostFromTick(0, TbMsgTempo, 1, static_cast<intptr_t>(s.bpm));
}

// Acts on one event read from the current track; returns whether it is one play notifications
// report (a followed track then reports it too).
bool Perform(Scheduler& s, const Options& o, PlayTrack& t, int index, const TrackEvent& event,
             Nanos eventTime) noexcept {
    const bool notify = o.playNotify.load(std::memory_order_relaxed);
    const auto eventIndex = static_cast<uint16_t>(t.cursor.eventIndex);
    switch (event.kind) {
        case EventKind::Channel:
            if (FilterBlocks(t.filter, event.message)) return false;
            NoteHanded(s, index, event.message, QueueFromTick(t.port, event.message, eventTime));
            if (notify &&
                !FilterBlocks(o.playNotifyFilter.load(std::memory_order_relaxed), event.message)) {
                PostFromTick(0, TbMsgPlayEvent, eventIndex,
                             static_cast<intptr_t>(event.notification));
            }
            return notify;
        case EventKind::Tempo:
        case EventKind::TimeSignature:
            if (index == 0) ApplyConductorEvent(s, event);
            if (notify) {
                PostFromTick(0, TbMsgPlayEvent, eventIndex,
                             static_cast<intptr_t>(event.notification));
            }
            return notify;
        case EventKind::Mci:
            PostFromTick(0, TbMsgEngineInternal, TbInternalMci,
                         reinterpret_cast<intptr_t>(event.start));
            return false;
        case EventKind::Marker:
            if (o.markers.load(std::memory_order_relaxed)) {
                NoteMarkerFromTick(t.cursor.begin, event.data - t.cursor.begin, eventTime);
                PostFromTick(0, TbMsgMarker, reinterpret_cast<uintptr_t>(t.cursor.begin),
                             event.data - t.cursor.begin);
            }
            return false;
        case EventKind::Sysex:
            if (!(t.filter & kSysexBit)) {
                s.sysex = PendingSysex{true,   event.data,        event.length,
                                       t.port, event.beganWithF0, eventTime};
            }
            return false;
        default:
            return false;
    }
}

// When the song reaches `switchTick`, which the step being taken has just passed: timed as an
// event there would be, or, where a tempo change lies in between, no earlier than that change.
Nanos SwitchDue(const Scheduler& s, int64_t switchTick) noexcept {
    const int64_t passed = s.songPosition - switchTick;
    if (passed > s.ticksSinceRebase) return s.rebaseTime;
    return s.rebaseTime + TicksToNs(s, s.ticksSinceRebase - passed);
}

// One event of the current track. false: the tick ends here (a device refused, a
// system-exclusive message waits, or the notification ring has no room for internal ones).
bool EventStep(Scheduler& s, const Options& o, Nanos now) noexcept {
    if (!FlushFromTick(now) || s.sysex.pending) return false;
    // The event waits for the delivery thread rather than lose what it hands back to the client.
    if (!InternalRoomFromTick(kStepInternals)) return false;
    const int index = s.currentTrack;
    PlayTrack& t = s.tracks[index];
    const int64_t advance = t.ticks;
    const Nanos eventTime = s.nextEventTime;
    s.songPosition += advance;
    s.ticksSinceRebase += advance;
    if (t.switchTime[0] != kNever && s.songPosition >= t.switchTime[0]) {
        const int64_t switchTick = t.switchTime[0];
        t.filter = t.switchFilter[0];
        t.switchTime = {t.switchTime[1], kNever};
        t.switchFilter = {t.switchFilter[1], kPassAll};
        if ((t.filter & 0xFF) == 0xFF) {
            SilenceTrackFromTick(t, std::max(now, SwitchDue(s, switchTick)));
            PostFromTick(0, TbMsgEngineInternal, TbInternalSwitchMuted,
                         reinterpret_cast<intptr_t>(&t));
        }
    }
    const TrackEvent event = ReadEvent(t.cursor, t.style);
    t.eventIndexSeen.store(t.cursor.eventIndex, std::memory_order_relaxed);
    bool ended = false;
    if (event.kind == EventKind::Illegal) {
        SetLastError(kErrIllegalData);
        t.ended = true;
        ended = true;
    } else if (Perform(s, o, t, index, event, eventTime) &&
               s.followSeen.load(std::memory_order_relaxed) == index) {
        PostFromTick(0, TbMsgFollowEvent, FollowParam(t.cursor.eventIndex), 0);
    }
    FlushFromTick(now);
    if (s.pendingTempo != 0 && o.syncMode.load(std::memory_order_relaxed) != TbSyncMidiClock) {
        ApplyPendingTempo(s, eventTime);
    }
    for (int i = 0; i < s.trackCount; ++i) {
        if (!s.tracks[i].ended) s.tracks[i].ticks -= advance;
    }
    if (!ended) {
        t.ticks = 0;
        ReadNextDelta(t);
    }
    Reached(s, eventTime);
    s.currentTrack = EarliestTrack(s);
    if (s.currentTrack < 0) {
        // The stop waits until this last event has sounded.
        s.nextEventTime = kNever;
        s.endTime = eventTime;
        return true;
    }
    s.nextEventTime =
        s.rebaseTime + TicksToNs(s, s.ticksSinceRebase + s.tracks[s.currentTrack].ticks);
    return true;
}

bool SongEnded(const Scheduler& s, const Options& o) noexcept {
    return s.currentTrack < 0 && !o.recording.load(std::memory_order_relaxed);
}

// Clocks and events in time order up to `horizon`; on equal times the clock goes first. Once the
// song has ended the clock runs only up to its end.
void RunGrid(Scheduler& s, const Options& o, Nanos now, Nanos horizon) noexcept {
    while (!s.stopRequested.load(std::memory_order_relaxed)) {
        const Nanos until = SongEnded(s, o) ? std::min(horizon, s.endTime) : horizon;
        const bool clockDue = s.nextClockTime <= until;
        const bool eventDue = s.currentTrack >= 0 && s.nextEventTime <= until;
        if (clockDue && (!eventDue || s.nextClockTime <= s.nextEventTime)) {
            ClockStep(s, o);
        } else if (eventDue) {
            if (!EventStep(s, o, now)) return;
        } else {
            return;
        }
    }
}

// The first step of a stop, taken once: what is due from `cut` on is dropped, and the notes and
// the song position become what has sounded before it. Returns whether a click's note-off was
// among what was dropped.
bool SettleStop(Scheduler& s, Nanos cut) noexcept {
    s.stopSettled = true;
    // Still waiting for its device: it goes with the rest, rather than at the next start.
    s.sysex.pending = false;
    if (!s.clockRan) return false;
    if (cut != kNever) DropFromTick(cut);
    RetireHanded(s, cut, true);
    for (int i = 0; i < s.trackCount; ++i) s.tracks[i].notes = s.tracks[i].sounded;
    PublishReached(s, cut, true);
    s.songPosition = s.songPositionSeen.load(std::memory_order_relaxed);
    s.songClock = s.songClockSeen.load(std::memory_order_relaxed);
    return s.clickOffPlaced != kNever && s.clickOffPlaced >= cut;
}

// `cut` is where a stop drops what the devices hold; kNever keeps everything (the song ended).
void CompleteStop(Scheduler& s, const Options& o, Nanos now, Nanos cut) noexcept {
    if (!s.stopSettled) {
        const bool clickDropped = SettleStop(s, cut);
        if (s.clickOffClock != kNever || clickDropped) {
            QueueFromTick(s.clickPort, s.clickOffMessage, now);
            s.clickOffClock = kNever;
        }
    }
    if (!FlushFromTick(now)) return;
    if (!PostFromTick(0, TbMsgPlayState, 1, static_cast<intptr_t>(s.songClock))) return;
    PublishTiming(s);
    StopPlaybackTimerFromTick();
    // Release: the client calls own the tracks again once they see the clock stopped.
    s.clock.store(ClockState::Stopped, std::memory_order_release);
    if (o.startStopOutput.load(std::memory_order_relaxed)) {
        QueueFromTick(o.clockPort.load(std::memory_order_relaxed), 0xFC, now);
        FlushFromTick(now);
    }
    s.stopRequested.store(false, std::memory_order_relaxed);
    s.idle.store(true, std::memory_order_release);
}

}  // namespace

void TickFromTimer(Nanos now) noexcept {
    Scheduler& s = Sched();
    const Options& o = Opt();
    const ClockState clock = s.clock.load(std::memory_order_acquire);
    const bool running = clock == ClockState::Running;
    // Armed for a start from the input, the tick owns the tracks already.
    if (clock != ClockState::Stopped) {
        DrainCommands(true);
        RetireHanded(s, now);
        PublishReached(s, now + 1);
    }
    if (s.stopRequested.load(std::memory_order_acquire)) {
        // What is due within the devices' lead cannot be taken back any more; it sounds.
        CompleteStop(s, o, now, now + s.dropLead + 1);
        return;
    }
    if (!FlushFromTick(now)) return;
    if (s.sysex.pending) {
        if (SendLongFromTick(s.sysex.port, s.sysex.data, s.sysex.length, s.sysex.beganWithF0,
                             s.sysex.due) == LongResult::Wait) {
            return;
        }
        s.sysex.pending = false;
    }
    if (!running) return;
    RunGrid(s, o, now, now + s.lookahead);
    // What is due at this very moment counts as reached.
    PublishReached(s, now + 1);
    if (SongEnded(s, o) && now >= s.endTime) {
        s.stopRequested.store(true, std::memory_order_release);
        CompleteStop(s, o, now, kNever);
    }
}

}  // namespace tb
