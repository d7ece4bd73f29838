/*
 * Holds the engine's single scheduler state and the operations on its tracks that the tick and
 * client calls share. Changes to a track travel as commands: the client applies them itself while
 * it owns the tracks, and otherwise queues them for the tick. Notes are followed twice per track,
 * in `notes` as messages are handed to the output queue and in `sounded` for when they fall due,
 * with `handed` linking the two. A short history of tempo changes turns time stamps back into song
 * ticks.
 */
#include "engine/src/scheduler.h"

#include <algorithm>

#include "engine/src/engine_state.h"
#include "engine/src/options.h"
#include "engine/src/out_queue.h"
#include "engine/src/timer.h"

namespace tb {

namespace {
Scheduler scheduler;
}  // namespace

Scheduler& Sched() {
    return scheduler;
}

// Stores a note as status plus key, so key 60 on the first channel is 0x3C90, and a held pedal as
// 0x40B0. Zero marks a free slot. The same key struck twice takes two slots and needs two
// note-offs; with no slot free, a note goes unrecorded.
void SoundingNotes::Note(uint32_t message) noexcept {
    const uint8_t status = message & 0xFF;
    const uint8_t type = status & 0xF0;
    const uint8_t data1 = (message >> 8) & 0x7F;
    const uint8_t data2 = (message >> 16) & 0x7F;
    auto take = [&](uint16_t word) {
        for (auto& slot : slots_) {
            if (slot == 0) {
                slot = word;
                return;
            }
        }
    };
    auto free = [&](uint16_t word) {
        for (auto& slot : slots_) {
            if (slot == word) {
                slot = 0;
                return;
            }
        }
    };
    const uint8_t channel = status & 0x0F;
    if (type == 0x90 && data2 > 0) {
        take(static_cast<uint16_t>(status | data1 << 8));
    } else if (type == 0x80 || type == 0x90) {
        // A note-off is looked up under the note-on status it ends, whichever of the two forms it
        // came in.
        free(static_cast<uint16_t>((0x90 | channel) | data1 << 8));
    } else if (type == 0xB0 && data1 == 64) {
        const auto pedal = static_cast<uint16_t>(status | 64 << 8);
        if (data2 >= 64)
            take(pedal);
        else
            free(pedal);
    }
}

// The values are stored separately with relaxed order, so a reader gets each one whole, but
// perhaps not all from the same moment.
void PublishTiming(Scheduler& s) noexcept {
    s.milestones.Clear();
    s.songPositionSeen.store(s.songPosition, std::memory_order_relaxed);
    s.songClockSeen.store(s.songClock, std::memory_order_relaxed);
    s.tempoSeen.store(s.tempo, std::memory_order_relaxed);
    s.playStartSeen.store(s.playStartTime, std::memory_order_relaxed);
}

// Call this once the time, tick and tempo of the new rebase are all set, since it copies the three
// together. A full history gives up its oldest entry.
void NoteRebase(Scheduler& s) noexcept {
    if (s.rebases.Full()) s.rebases.Pop();
    s.rebases.Push(Rebase{s.rebaseTime, s.rebaseTick, s.tempo});
}

// Uses the last rebase at or before the stamp, which relies on the history being in time order. A
// stamp older than the whole history gets the oldest entry's tick.
int64_t TickAtStamp(const Scheduler& s, Nanos stamp) noexcept {
    if (s.rebases.Empty()) return s.rebaseTick;
    const auto& rebases = s.rebases;
    Rebase chosen = rebases.At(0);
    for (size_t i = 0; i < rebases.Size(); ++i) {
        const Rebase& r = rebases.At(i);
        if (r.time > stamp) break;
        chosen = r;
    }
    const Nanos since = std::max<Nanos>(0, stamp - chosen.time);
    // Nanoseconds per quarter note, kept above zero for the division. At tempo 500000 and timebase
    // 480, 750 ms after the rebase is one whole quarter, 480 ticks, plus 240 for the rest.
    // Splitting it this way keeps the product small over long times.
    const int64_t perQuarter = std::max<int64_t>(chosen.tempo, 1) * 1000;
    return chosen.tick + since / perQuarter * s.timebase +
           since % perQuarter * s.timebase / perQuarter;
}

int FindTrack(int16_t id) {
    const Scheduler& s = Sched();
    for (int i = 0; i < s.trackCount; ++i) {
        if (s.tracks[i].id == id) return i;
    }
    return -1;
}

// On equal ticks the lower index wins, so simultaneous events keep the track order. Returns -1
// when no track is left to play.
int EarliestTrack(const Scheduler& s) noexcept {
    int best = -1;
    for (int i = 0; i < s.trackCount; ++i) {
        const PlayTrack& t = s.tracks[i];
        if (!t.ended && (best < 0 || t.ticks < s.tracks[best].ticks)) best = i;
    }
    return best;
}

int32_t FollowedEventIndex() {
    const Scheduler& s = Sched();
    const int follow = s.followSeen.load(std::memory_order_relaxed);
    // Checked before indexing, as the followed track may be none; -1 is also what a reset track
    // reports.
    if (follow < 0 || follow >= kMaxTracks) return -1;
    return s.tracks[follow].eventIndexSeen.load(std::memory_order_relaxed);
}

namespace {

// Has to name the same messages that SoundingNotes::Note acts on, or a change would be missed
// there.
bool ChangesNotes(uint32_t message) {
    const uint32_t type = message & 0xF0;
    return type == 0x80 || type == 0x90 || (type == 0xB0 && ((message >> 8) & 0x7F) == 64);
}

}  // namespace

// `notes` changes at once, while the change to `sounded` waits in `handed` with its due time.
void NoteHanded(Scheduler& s, int index, uint32_t message, Nanos due) noexcept {
    if (!ChangesNotes(message)) return;
    s.tracks[index].notes.Note(message);
    if (due == kNever) return;  // dropped from a full queue: it never sounds
    if (s.handed.Full()) {
        // Counted as sounded a little early rather than not at all.
        const HandedNote& oldest = s.handed.Front();
        s.tracks[oldest.track].sounded.Note(oldest.message);
        s.handed.Pop();
    }
    s.handed.Push(HandedNote{due, message, static_cast<int16_t>(index)});
}

void SilenceTrackFromTick(PlayTrack& track, Nanos due) noexcept {
    Scheduler& s = Sched();
    // The index comes from the address, so `track` must be an element of the scheduler's own
    // table, not a copy.
    const int index = static_cast<int>(&track - s.tracks.data());
    const int port = track.port;
    // Placed after everything the track handed over, so what the lookahead holds is silenced
    // too.
    track.notes.Silence([&](uint32_t message) {
        // The queue's result is passed on as the due time. NoteHanded also updates `notes` while
        // Silence is still going through it.
        NoteHanded(s, index, message, QueueFromTick(port, message, due));
    });
}

void SilenceTrack(PlayTrack& track, bool fromTick) noexcept {
    if (fromTick) {
        SilenceTrackFromTick(track, NowNs());
    } else {
        const int port = track.port;
        track.notes.Silence([&](uint32_t message) { QueueFromClient(port, message); });
        // Cleared directly, since messages queued by the client do not pass through `handed`.
        track.sounded.Clear();
    }
}

void ApplyCommand(Scheduler& s, const Command& command, bool fromTick) noexcept {
    PlayTrack& track = s.tracks[command.track];
    // False only for a client call while the engine is idle; a filter change then sends nothing.
    const bool playing = fromTick || !s.idle.load(std::memory_order_acquire);
    switch (command.kind) {
        case Command::TrackFilter:
            track.filter = static_cast<uint32_t>(command.a);
            // A nonzero `b` also cancels the filter switches still to come, so they cannot undo
            // this filter later.
            if (command.b) {
                track.switchTime = {kNever, kNever};
                track.switchFilter = {kPassAll, kPassAll};
            }
            if ((track.filter & 0xFF) == 0xFF && playing) SilenceTrack(track, fromTick);
            break;
        case Command::Transpose:
            track.style.transpose = static_cast<int8_t>(command.a);
            break;
        case Command::Channel:
            track.style.channel = static_cast<uint8_t>(command.a);
            break;
        case Command::VelocityOffset:
            track.style.velocityOffset = static_cast<int8_t>(command.a);
            break;
        case Command::Repeat:
            track.repeat = static_cast<int16_t>(command.a);
            break;
        case Command::PendingTempo:
            // Tempo and its bpm travel in one command, so the tick cannot pair one with an older
            // value of the other.
            s.pendingTempo = command.a;
            s.pendingBpm = command.b;
            break;
        case Command::PendingMeter:
            s.pendingClocksPerBeat = static_cast<int>(command.a);
            s.pendingNumerator = static_cast<int>(command.b);
            break;
    }
}

// The queue allows one consumer at a time: the tick while it runs, or the client once it owns the
// tracks.
void DrainCommands(bool fromTick) noexcept {
    Scheduler& s = Sched();
    Command command;
    while (s.commands.Pop(command)) ApplyCommand(s, command, fromTick);
}

void ApplyOrQueue(const Command& command) {
    Scheduler& s = Sched();
    if (ClientOwnsTracks(s)) {
        // Commands queued just before the tick stopped are still waiting: they go first.
        DrainCommands(false);
        ApplyCommand(s, command, false);
        return;
    }
    // A full queue drops the command, and the error code is the only sign of it, as nothing is
    // returned.
    if (!s.commands.Push(command)) {
        SetLastError(kErrTooMuchData);
        return;
    }
    // The tick takes it at once rather than at its next periodic wake-up.
    WakeTimerThread();
}

// Forgets sounding notes without sending note-offs, so a track that may still sound has to be
// silenced first.
void ResetTrack(PlayTrack& t) {
    t.block = {};
    t.id = 0;
    t.cursor = {};
    t.port = 0;
    t.repeat = 1;
    t.ticks = 0;
    t.ended = false;
    t.filter = kPassAll;
    t.switchTime = {kNever, kNever};
    t.switchFilter = {kPassAll, kPassAll};
    t.style = {};
    t.notes.Clear();
    t.sounded.Clear();
    t.eventIndexSeen.store(-1, std::memory_order_relaxed);
    t.replacementState.store(kNoReplacement, std::memory_order_relaxed);
    t.replacement = {};
}

void ResetTrackTable() {
    Scheduler& s = Sched();
    // Commands address tracks by index, so one left waiting would otherwise change whichever track
    // takes that place next.
    DrainCommands(false);
    for (int i = 0; i < s.trackCount; ++i) ResetTrack(s.tracks[i]);
    s.trackCount = 0;
    s.currentTrack = -1;
    s.chaseCount = 0;
    s.sysex = {};
}

}  // namespace tb
