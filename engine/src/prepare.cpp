// Handing tracks over (X41, X17): the conductor scan of the first track, the preparation scan
// of each track with its chasing, and chasing a track to a position (TbCmdChase).
#include <algorithm>

#include "engine/src/engine_state.h"
#include "engine/src/lifecycle.h"
#include "engine/src/notify.h"
#include "engine/src/options.h"
#include "engine/src/out_queue.h"
#include "engine/src/patch_cache.h"
#include "engine/src/resident.h"
#include "engine/src/scheduler.h"
#include "engine/src/sysex_out.h"
#include "engine/src/tempo.h"
#include "tonebus.h"

namespace tb {

namespace {

constexpr int kMaxTimerPeriod = 50;

int ClocksPerBeatFor(uint8_t denominatorPower) {
    return denominatorPower < 8 ? 96 >> denominatorPower : 0;
}

void SendSongPosition(const Scheduler& s) {
    const int64_t sixteenths = s.startPosition * 4 / s.timebase;
    const uint32_t message = 0xF2 | static_cast<uint32_t>(sixteenths & 0x7F) << 8 |
                             static_cast<uint32_t>((sixteenths >> 7) & 0x7F) << 16;
    QueueFromClient(Opt().clockPort.load(), message);
}

// A time signature and the tick where it began its bars.
struct Meter {
    int64_t since = 0;
    int beatsPerBar = 4;
    int clocksPerBeat = 24;
};

// The last time signature of `track` at or before `position`, read from the track's beginning
// without touching its cursor; false, with `meter` as it was, when there is none.
bool SignatureAt(const PlayTrack& track, int64_t position, Meter& meter) noexcept {
    TrackCursor cursor = track.cursor;
    Rewind(cursor);
    const TrackStyle plain{track.id, 0, 255, 0};
    bool found = false;
    int64_t time = 0;
    int64_t delta = 0;
    while (ReadDelta(cursor, delta)) {
        time += delta;
        if (time > position) break;
        const TrackEvent event = ReadEvent(cursor, plain);
        if (event.kind == EventKind::Illegal || event.kind == EventKind::OutOfData) break;
        if (event.kind != EventKind::TimeSignature) continue;
        // A new time signature begins a new bar.
        meter.since = time;
        meter.beatsPerBar = event.numerator ? event.numerator : 4;
        const int cpb = ClocksPerBeatFor(event.denominatorPower);
        meter.clocksPerBeat = cpb ? cpb : 24;
        found = true;
    }
    return found;
}

// The beat counter at `position`: the beats of its bar that lie before it. The clock step there
// counts the beat at `position` itself.
int BeatInBar(const Scheduler& s, const Meter& meter, int64_t position) noexcept {
    const int64_t beat = static_cast<int64_t>(s.ticksPerClock) * meter.clocksPerBeat;
    const int64_t bar = beat * meter.beatsPerBar;
    if (bar <= 0) return 0;
    return static_cast<int>(FloorMod(position - meter.since, bar) / beat);
}

// Sets the timer period from the fastest tempo of the first track and places the metronome's
// beat counter for the start position.
void ConductorScan(Scheduler& s, const PlayTrack& track) {
    TrackCursor cursor = track.cursor;
    const TrackStyle plain{track.id, 0, 255, 0};
    int64_t highestBpm = 0;
    int64_t delta = 0;
    while (ReadDelta(cursor, delta)) {
        const TrackEvent event = ReadEvent(cursor, plain);
        if (event.kind == EventKind::Illegal || event.kind == EventKind::OutOfData) break;
        if (event.kind == EventKind::Tempo && event.tempo > 0) {
            highestBpm = std::max<int64_t>(highestBpm, BeatsPerMinute(event.tempo));
        } else if (event.kind == EventKind::Sysex) {
            s.sysex.pending = false;
        }
    }
    Meter meter;
    SignatureAt(track, s.startPosition, meter);
    s.beatCounter = BeatInBar(s, meter, s.startPosition);
    const int64_t bpm = highestBpm > 0 ? highestBpm : 100;
    const int64_t period = 60000 / (bpm * s.timebase);
    s.timerPeriod = static_cast<int>(
        std::clamp<int64_t>(period, std::max(Opt().minTimerPeriod, 1), kMaxTimerPeriod));
}

// Chasing consumes what lies exactly at the start position too, except what must be heard
// there: notes and polyphonic pressure, and MCI commands, which nothing else would carry out.
bool PlayedAtStart(const TrackEvent& event) {
    return event.kind == EventKind::Mci ||
           (event.kind == EventKind::Channel && (event.message & 0xF0) < 0xB0);
}

// Keeps the latest value of each chased message; sends what does not fit or is not chased.
void Chase(Scheduler& s, PlayTrack& track, uint32_t message) {
    const uint8_t type = message & 0xF0;
    uint32_t keyMask = 0xFF;
    if (type == 0xB0) {
        if (!Opt().chased.test((message >> 8) & 0x7F)) {
            QueueFromClient(track.port, message);
            track.notes.Note(message);
            return;
        }
        keyMask = 0xFFFF;
    } else if (type < 0xC0) {
        return;  // notes and polyphonic pressure are not chased
    }
    for (int i = 0; i < s.chaseCount; ++i) {
        if ((s.chaseList[i] & keyMask) == (message & keyMask)) {
            s.chaseList[i] = message;
            return;
        }
    }
    if (s.chaseCount == kChaseSlots) {
        QueueFromClient(track.port, message);
        track.notes.Note(message);
        return;
    }
    s.chaseList[s.chaseCount++] = message;
}

bool PreparationNotifies() {
    return Opt().prepareNotify.load() && Opt().playNotify.load();
}

void NotifyConsumed(const PlayTrack& track, const TrackEvent& event) {
    const uint16_t index = static_cast<uint16_t>(track.cursor.eventIndex);
    if (event.kind == EventKind::Marker && Opt().markers.load()) {
        SendFromClient(TbMsgMarker, reinterpret_cast<uintptr_t>(track.cursor.begin),
                       event.data - track.cursor.begin);
    }
    if (!PreparationNotifies()) return;
    if (event.kind == EventKind::Tempo || event.kind == EventKind::TimeSignature) {
        SendFromClient(TbMsgPlayEvent, index, static_cast<intptr_t>(event.notification));
    } else if (event.kind == EventKind::Channel && (event.message & 0xFF) >= 0xB0 &&
               !FilterBlocks(Opt().playNotifyFilter.load(), event.message)) {
        SendFromClient(TbMsgPlayEvent, index, static_cast<intptr_t>(event.notification));
    }
}

void Consume(Scheduler& s, PlayTrack& track, bool first, const TrackEvent& event, bool chase) {
    if (first) ApplyConductorEvent(s, event);
    if (chase && event.kind == EventKind::Channel && !FilterBlocks(track.filter, event.message)) {
        Chase(s, track, event.message);
    }
    if (chase && event.kind == EventKind::Sysex && !(track.filter & kSysexBit)) {
        SendChasedSysex(track.port, event.data, event.length, event.beganWithF0);
    }
    NotifyConsumed(track, event);
}

// Reads the whole track: events before the start position (and, when chasing, the controllers
// and programs exactly at it) are consumed, the track resumes at the first other event, and the
// patch usage of the whole track is collected.
void PreparationScan(Scheduler& s, int index) {
    PlayTrack& track = s.tracks[index];
    const bool first = index == 0;
    const bool chase = Opt().chaseOnStart.load();
    const int64_t start = s.startPosition;
    s.chaseCount = 0;
    TrackCursor resume;
    int64_t resumeTime = 0;
    bool resumed = false;
    int64_t time = 0;
    int64_t delta = 0;
    while (ReadDelta(track.cursor, delta)) {
        time += delta;
        const TrackCursor atEvent = track.cursor;
        const TrackEvent event = ReadEvent(track.cursor, track.style);
        if (event.kind == EventKind::Illegal) {
            SetLastError(kErrIllegalData);
            track.cursor.end = event.start;
            if (resumed) resume.end = event.start;
            break;
        }
        if (event.kind == EventKind::OutOfData) break;
        if (event.kind == EventKind::Port && time == 0) {
            track.port = event.portValue < OpenOutputCount() ? event.portValue : 0;
        }
        if (event.kind == EventKind::Channel) NotePatchUse(track.port, event.message);
        if (resumed) continue;
        const bool consumed = time < start || (chase && time == start && !PlayedAtStart(event));
        if (consumed) {
            Consume(s, track, first, event, chase);
            continue;
        }
        resume = atEvent;
        resumeTime = time;
        resumed = true;
    }
    if (resumed) {
        track.cursor = resume;
        track.ticks = resumeTime - start;
    } else {
        track.ended = true;
    }
    track.eventIndexSeen.store(track.cursor.eventIndex, std::memory_order_relaxed);
    // What chasing sends sounds as if played, so a pedal held down here is let go at the end.
    for (int i = 0; i < s.chaseCount; ++i) {
        QueueFromClient(track.port, s.chaseList[i]);
        track.notes.Note(s.chaseList[i]);
    }
    s.chaseCount = 0;
}

int16_t AddTrack(TbBlock data, int32_t length, int16_t id) {
    if (!CheckOwner() || !CheckNotRaw() || !CheckIdle()) return 0;
    Scheduler& s = Sched();
    DrainCommands(false);
    if (s.trackCount == kMaxTracks) {
        SetLastError(kErrTooManyTracks);
        return 0;
    }
    if (!data.data || length < 0 || static_cast<uint32_t>(length) > data.size) {
        SetLastError(kErrMemory);
        return 0;
    }
    LockRange(data.data, static_cast<size_t>(length));
    const int index = s.trackCount;
    PlayTrack& track = s.tracks[index];
    ResetTrack(track);
    track.block = data;
    track.id = id;
    const auto* bytes = static_cast<const uint8_t*>(data.data);
    track.cursor = TrackCursor{bytes, bytes, bytes + length, 0, -1};
    track.filter = Opt().stagingFilter;
    track.style.trackId = id;
    s.trackCount = index + 1;
    if (index == 0) {
        if (Opt().sppOutput.load()) SendSongPosition(s);
        AllocateLongBuffers(Opt().longBufferCount, Opt().longBufferSize);
        ConductorScan(s, track);
    }
    PreparationScan(s, index);
    return 1;
}

}  // namespace

void ApplyConductorEvent(Scheduler& s, const TrackEvent& event) noexcept {
    if (event.kind == EventKind::Tempo && event.tempo > 0) {
        s.pendingTempo = static_cast<int64_t>(event.tempo) * 1000 /
                         Opt().tempoScale.load(std::memory_order_relaxed);
        s.pendingBpm = BeatsPerMinute(event.tempo);
    } else if (event.kind == EventKind::TimeSignature) {
        s.pendingNumerator = event.numerator;
        s.pendingClocksPerBeat = ClocksPerBeatFor(event.denominatorPower);
    }
}

void PlaceMeter(Scheduler& s, int64_t position) noexcept {
    // Without a time signature up to the position the meter the start took stays.
    Meter meter{0, s.beatsPerBar, s.clocksPerBeat};
    if (s.trackCount > 0 && SignatureAt(s.tracks[0], position, meter)) {
        s.beatsPerBar = meter.beatsPerBar;
        s.clocksPerBeat = meter.clocksPerBeat;
        // The chase left this signature pending, or an earlier one that it replaces.
        s.pendingNumerator = 0;
        s.pendingClocksPerBeat = 0;
    }
    s.beatCounter = BeatInBar(s, meter, position);
}

void ChaseTrack(Scheduler& s, int index, int64_t position) {
    PlayTrack& track = s.tracks[index];
    Rewind(track.cursor);
    track.ended = false;
    int64_t time = 0;
    int64_t delta = 0;
    for (;;) {
        if (!ReadDelta(track.cursor, delta)) break;
        time += delta;
        if (time >= position) {
            track.ticks = time - position;
            track.eventIndexSeen.store(track.cursor.eventIndex, std::memory_order_relaxed);
            return;
        }
        const TrackEvent event = ReadEvent(track.cursor, track.style);
        if (event.kind == EventKind::Illegal) {
            SetLastError(kErrIllegalData);
            break;
        }
        if (event.kind == EventKind::OutOfData) break;
        if (index == 0) ApplyConductorEvent(s, event);
    }
    track.ended = true;
    track.eventIndexSeen.store(track.cursor.eventIndex, std::memory_order_relaxed);
}

}  // namespace tb

extern "C" {

TB_EXPORT int16_t X41(TbBlock data, int32_t length, int16_t trackId) {
    return tb::Guarded<int16_t>(0, [&] { return tb::AddTrack(data, length, trackId); });
}

TB_EXPORT int16_t X17(TbWindow window, TbBlock data, uint16_t length, int16_t trackId,
                      int32_t offset, int16_t transpose, int16_t channel, int16_t velocityOffset) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        if (tb::CheckOwner() && tb::ClientWindow() == 0) tb::SetClientWindow(window);
        if (!tb::AddTrack(data, length, trackId)) return 0;
        const bool ok = X38(TbCmdDelay, trackId, offset) & X38(TbCmdTranspose, trackId, transpose) &
                        X38(TbCmdChannel, trackId, channel) &
                        X38(TbCmdVelocityOffset, trackId, velocityOffset);
        return ok ? 1 : 0;
    });
}

}  // extern "C"
