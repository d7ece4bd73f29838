/*
 * Rearranges events within and between tracks: splitting into new tracks, merging, repeating or
 * clearing a time range, and drawing value ramps. The public operations check their input, collect
 * messages into a report and run under undo, while helpers such as MoveGroup, MergeTrackInto and
 * FillControllers do the work on one track and rely on that setting. Growth follows one order:
 * ReserveNotes first, then a TrackEdit, then the event pointer from that edit. Long data belongs
 * to the pool of the track that holds the event, so an event that goes to another track has its
 * data copied into that track's pool.
 */
#include "trackops/track_structure.h"

#include <algorithm>
#include <array>
#include <vector>

#include "song/host.h"
#include "song/song.h"
#include "song/undo.h"
#include "trackops/section_commands.h"
#include "trackops/track_commands.h"
#include "trackops/track_operation.h"

namespace cx {

namespace {

constexpr int kNoGroup = -1;

bool IsNoteOrKeyPressure(const Event& e) {
    return e.status >= 0x90 && e.status <= 0xAF;
}

// Gives the number of the group an event belongs to, used by SplitCurrentTrack as an index into
// its 128 counters, or kNoGroup for an event that stays in the source track.
int SplitGroup(SplitKind kind, uint8_t note, const Event& e) {
    switch (kind) {
        case SplitKind::Channel:
            return e.status >= 0x90 && e.status <= 0xEF ? e.Channel() : kNoGroup;
        case SplitKind::EventType:
            return e.Type() >> 4;
        case SplitKind::IndividualNote:
            return IsNoteOrKeyPressure(e) ? e.data1 : kNoGroup;
        case SplitKind::AtNote:
            // There is just one group here, the keys below `note`: with note 60, key 59 moves to
            // the new track and key 60 stays, as do all events without a key.
            return IsNoteOrKeyPressure(e) && e.data1 < note ? 0 : kNoGroup;
    }
    return kNoGroup;
}

// The destination's pool, made when it has none yet; saved for Undo first.
SubHeap* PoolForChange(Song& song, int track) {
    // This must come before the pool is made or written to, so that Undo gets the state from
    // before the operation.
    UndoChgSubHeap(song, track);
    Track& t = song.tracks[track];
    return t.subHeap ? t.subHeap.get() : NewSubHeap(song, track);
}

// A copy of the event for another track: its long data copied into that track's pool.
Event CopiedInto(SubHeap& target, const SubHeap* source, Event e) {
    // The value of a long event refers to data in its own track's pool and would mean nothing in
    // another, so it is replaced by the copy's value, or by 0 when the source has no pool.
    if (e.HasLongData() && e.value != 0) e.value = source ? CopyLong(target, *source, e.value) : 0;
    return e;
}

// Moves the events of one group from the source to the empty slot after the last track.
// False when the slot could not take them (the message is shown).
bool MoveGroup(Song& song, int track, uint32_t groupSize, const auto& inGroup) {
    // The caller must already have the source open in a TrackEdit with its pool saved for Undo,
    // since events and long data are taken out of it here. `groupSize` must be the exact count of
    // events that `inGroup` accepts, as it is the room reserved.
    const int slot = song.trackCount;
    if (ReserveNotes(song, slot, groupSize) != 0) {
        song.messages.Say(kMsgTrackCannotGrow);
        return false;
    }
    TrackEdit edit(song, slot);
    SubHeap* pool = PoolForChange(song, slot);
    if (pool == nullptr) {
        edit.CloseWithoutCommit();
        song.messages.Say(kMsgTrackCannotGrow);
        return false;
    }
    Track& source = song.tracks[track];
    Track& target = edit.track();
    Event* from = source.noteData();
    Event* to = edit.notes();
    uint32_t kept = 0, moved = 0;
    for (uint32_t i = 0; i < source.noteCount; ++i) {
        const Event e = from[i];
        if (!inGroup(e)) {
            // The source is closed up in place. `kept` never passes `i`, so no event is
            // overwritten before it has been read.
            from[kept++] = e;
            continue;
        }
        to[moved++] = CopiedInto(*pool, source.subHeap.get(), e);
        // The source's long data may be freed only after CopiedInto has read it on the line above.
        if (e.HasLongData() && e.value != 0) FreeLong(song, track, e.value);
    }
    std::fill(from + kept, from + source.noteCount, Event{});
    source.noteCount = kept;
    target.noteCount = moved;
    target.port = source.port;
    edit.Commit();  // the slot becomes a track of the song
    return true;
}

// The last of `sources` takes the events of all of them, in their order, and the record of a
// new track. False (with the message shown, nothing changed) when it cannot hold them.
bool BecomeNewTrack(Song& song, const std::vector<int>& sources) {
    const int last = sources.back();
    int64_t total = 0;
    // Room for the full total is reserved at once, before anything is changed, so a refusal here
    // leaves every source intact.
    for (const int s : sources) total += TrackRead(song, s).count();
    if (ReserveNotes(song, last, total) != 0) {
        song.messages.Say(kMsgTrackCannotGrow);
        return false;
    }
    TrackEdit edit(song, last);
    Track& t = edit.track();
    // The track's own events are set aside and its count set to 0, so that the sources can be laid
    // down in list order. The long data of these events stays in this track's pool, so they can be
    // put back later without copying it.
    const std::vector<Event> own(edit.notes(), edit.notes() + t.noteCount);
    t.noteCount = 0;
    for (const int s : sources) {
        if (s != last) {
            MergeTrackInto(song, last, s);
            continue;
        }
        // The notes pointer is asked for again because MergeTrackInto has worked on the same track
        // in the meantime.
        std::copy(own.begin(), own.end(), edit.notes() + t.noteCount);
        t.noteCount += static_cast<uint32_t>(own.size());
    }
    // What a cleared slot holds: the empty slot after the last track is one.
    const Track& fresh = song.tracks[song.trackCount];
    t.name.clear();
    t.instrument.clear();
    t.nameText = {};
    t.instrumentText = {};
    t.port = fresh.port;
    t.loops = 1;
    t.delay = 0;
    t.transpose = 0;
    t.velocityAdjust = 0;
    t.muted = 0;
    t.punch = 0;
    // The track's own events were appended behind the merged ones without regard to time, so the
    // whole track has to be sorted.
    edit.SortOnClose();
    return true;
}

// Moves the track to the last slot of the table, the tracks after it one slot up each. Every
// slot it passes is saved for Undo with its own copy of its long data, since the pools travel
// with the tracks. The track's new slot.
int MoveToTableEnd(Song& song, int track) {
    const int last = song.trackCount - 1;
    std::vector<TrackEdit> edits;
    // With the space reserved, the vector does not reallocate and move open edits while it grows.
    edits.reserve(static_cast<size_t>(last - track + 1));
    for (int slot = track; slot <= last; ++slot) {
        edits.emplace_back(song, slot);
        UndoChgSubHeap(song, slot);
    }
    // All slots are opened and saved above before the first swap, so Undo sees the old order. With
    // tracks A B C D and `track` 1, the swaps give A C D B, and the result is slot 3.
    for (int slot = track; slot < last; ++slot) std::swap(song.tracks[slot], song.tracks[slot + 1]);
    for (TrackEdit& edit : edits) edit.Commit();
    return last;
}

uint8_t FillStatus(const FillRamp& p) {
    // Channels count from 1 in the params and from 0 in a status byte: channel 3 gives 2, and
    // anything above 16 gives 15.
    const auto channel = static_cast<uint8_t>(std::clamp(p.channel, 1, 16) - 1);
    switch (p.kind) {
        case TransformKind::NoteVelocity:
            return kTypeNote | channel;
        case TransformKind::KeyPressure:
            return kTypeKeyPressure | channel;
        case TransformKind::ControlChange:
            return kTypeControl | channel;
        case TransformKind::ChannelPressure:
            return kTypeChannelPressure | channel;
        case TransformKind::PitchWheel:
            return kTypePitchWheel | channel;
        default:
            // Tempo events carry no channel.
            return kTypeTempo;
    }
}

Event FillEvent(const FillRamp& p, uint8_t status, uint32_t time, int64_t value) {
    Event e{time, status, 0, 0, 0, 0};
    const auto v = static_cast<int32_t>(value);
    switch (p.kind) {
        case TransformKind::SongTempo:
            // Tempo is stored in hundredths, so 120 becomes 12000.
            e.value = static_cast<uint32_t>(v * 100);
            break;
        case TransformKind::KeyPressure:
        case TransformKind::ControlChange:
            e.data1 = static_cast<uint8_t>(p.number);
            e.data2 = static_cast<uint8_t>(v);
            break;
        case TransformKind::ChannelPressure:
            e.data1 = static_cast<uint8_t>(v);
            break;
        default:  // the pitch wheel, as its 14-bit value from the centre
            // The wheel value is shifted to 0..16383 and split into 7 low and 7 high bits: 0 gives
            // data1 0 and data2 64, and 8191 gives 127 and 127. Note velocity does not get here,
            // as FillControllers handles it without making events.
            e.data1 = static_cast<uint8_t>((v + 8192) & 0x7F);
            e.data2 = static_cast<uint8_t>((v + 8192) >> 7);
            break;
    }
    return e;
}

}  // namespace

OpReport SplitCurrentTrack(Song& song, SplitKind kind, uint8_t note, int track) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    if (track < 0 || track >= song.trackCount) return report;
    WaitCursor wait;
    UndoBracket bracket(song);
    // The source stays open for the whole split, as each MoveGroup call takes events out of it.
    TrackEdit edit(song, track);
    UndoChgSubHeap(song, track);
    // Counting the groups first lets the passes skip every group the track does not hold.
    std::array<uint32_t, 128> sizes{};
    {
        const Track& t = song.tracks[track];
        for (uint32_t i = 0; i < t.noteCount; ++i) {
            const int g = SplitGroup(kind, note, t.noteData()[i]);
            if (g != kNoGroup) ++sizes[static_cast<size_t>(g)];
        }
    }
    for (size_t g = 0; g < sizes.size(); ++g) {
        if (sizes[g] == 0) continue;
        // A group that is all the track still holds stays where it is.
        if (sizes[g] == song.tracks[track].noteCount || song.trackCount >= kMaxTracks) break;
        // Noted before the move, because MoveGroup's commit adds the slot to the song and the next
        // group then goes to the slot after it.
        const int slot = song.trackCount;
        const auto inGroup = [&](const Event& e) {
            return SplitGroup(kind, note, e) == static_cast<int>(g);
        };
        if (!MoveGroup(song, track, sizes[g], inGroup)) break;
        report.tracks.push_back(slot);
    }
    edit.Commit();
    // The undo bracket is closed before the notice goes out, so listeners hear of a finished
    // change.
    bracket.Close();
    if (!report.tracks.empty()) {
        // The source is put first in the report, followed by the new tracks in the order they were
        // made.
        report.tracks.insert(report.tracks.begin(), track);
        report.tableChanged = true;
        Notify(song, SongChange::Song(false));
    }
    return report;
}

bool MergeTrackInto(Song& song, int destination, int source) {
    // The source is only read, and must be another track than the destination. The reservation
    // comes before the edit, so a refusal changes nothing.
    const uint32_t added = TrackRead(song, source).count();
    if (ReserveNotes(song, destination, int64_t{song.tracks[destination].noteCount} + added) != 0) {
        song.messages.Say(kMsgTrackCannotGrow);
        return false;
    }
    TrackEdit edit(song, destination);
    Event* to = edit.notes();
    SubHeap* pool = PoolForChange(song, destination);
    if (pool == nullptr) {
        edit.CloseWithoutCommit();
        song.messages.Say(kMsgTrackCannotGrow);
        return false;
    }
    Track& d = song.tracks[destination];
    const Track& s = song.tracks[source];
    // The merged track lasts as long as the longer of the two.
    d.endOfTrack = std::max(d.endOfTrack, s.endOfTrack);
    const Event* from = s.noteData();
    for (uint32_t i = 0; i < added; ++i)
        to[d.noteCount + i] = CopiedInto(*pool, s.subHeap.get(), from[i]);
    const uint32_t old = d.noteCount;
    d.noteCount += added;
    // Both tracks are in time order already: one merge pass puts them together, with the
    // destination's events first on equal times, as the stable sort would.
    const auto earlier = [](const Event& x, const Event& y) {
        return static_cast<int32_t>(x.time) < static_cast<int32_t>(y.time);
    };
    // inplace_merge needs both runs in order, so that is checked first. Merging times 0, 480 with
    // 240, 480 gives 0, 240, 480, 480, where the first 480 is the destination's.
    const bool ordered = std::is_sorted(to, to + old, earlier) &&
                         std::is_sorted(to + old, to + d.noteCount, earlier);
    if (ordered)
        std::inplace_merge(to, to + old, to + d.noteCount, earlier);
    else
        edit.SortOnClose();
    return true;
}

OpReport MergeTracks(Song& song, const std::vector<int>& sources, int destination,
                     bool deleteSources) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    if (destination < 0 || destination > song.trackCount || destination >= kMaxTracks) {
        song.messages.Say(kMsgSongFull);
        report.result = 1;
        return report;
    }
    std::vector<int> merged;
    for (const int s : sources)
        if (s >= 0 && s < song.trackCount && s != destination) merged.push_back(s);
    // Sorted and without duplicates, so no source is merged or deleted twice, the last entry is
    // the highest slot, and the removal loop below can correct its slot numbers.
    std::sort(merged.begin(), merged.end());
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    if (merged.empty()) return report;

    // Undo keeps either added or removed tracks, never both. Merging into a new track and
    // deleting the sources therefore adds no track: the last source becomes the new track and
    // moves to the end of the table by trading places with the tracks after it, which Undo
    // sees as changed tracks beside the deleted sources.
    const bool intoNewAndDelete = destination == song.trackCount && deleteSources;
    WaitCursor wait;
    UndoBracket bracket(song);
    const auto total = static_cast<uint16_t>(2 * merged.size());
    ShowOperationProgress(0, total, 0);
    uint16_t done = 0;
    if (intoNewAndDelete) {
        if (!BecomeNewTrack(song, merged)) {
            bracket.Close();
            ShowOperationProgress(0, 0, 0);
            report.result = 1;
            return report;
        }
        // The move shifts only slots from the last source upwards. The other sources lie below it,
        // so their numbers stay right for the removal. The last source itself now holds the result
        // and must leave the list, or it would be deleted too.
        destination = MoveToTableEnd(song, merged.back());
        merged.pop_back();
        done = static_cast<uint16_t>(merged.size() + 1);
        report.tracks.push_back(destination);
    } else {
        for (const int s : merged) {
            if (MergeTrackInto(song, destination, s)) report.tracks.push_back(destination);
            ShowOperationProgress(++done, 0xFFFF, 0);
        }
    }
    if (deleteSources) {
        int removed = 0;
        for (const int s : merged) {
            // Each removal pulls later tracks down one slot. With sources 1 and 3, track 1 goes
            // first, and the former track 3 is then found at slot 2.
            RemoveTrackSlot(song, s - removed);
            ++removed;
            ShowOperationProgress(++done, 0xFFFF, 0);
        }
        // The destination slides down by the number of removed tracks before it: destination 5
        // with sources 1 and 3 ends up at 3.
        destination -= static_cast<int>(
            std::count_if(merged.begin(), merged.end(), [&](int s) { return s < destination; }));
        RecountSelection(song);
        report.tableChanged = true;
    }
    bracket.Close();
    ShowOperationProgress(0, 0, 0);
    // However many sources were merged, the report names the destination once, by its final
    // number, or stays empty if none was merged.
    report.tracks.assign(report.tracks.empty() ? 0 : 1, destination);
    if (report.Changed()) Notify(song, SongChange::Song(false));
    return report;
}

bool ReplicateSection(Song& song, int track, const ReplicateParams& p) {
    if (p.copies < 1 || p.to < p.from) return false;
    uint32_t count = 0, first = 0, inside = 0;
    {
        const TrackRead read(song, track);
        const Event* notes = read.notes();
        count = read.count();
        // The binary search relies on the track being in time order. Positions are kept as
        // indexes, not pointers, so they still apply to the pointer fetched after ReserveNotes.
        first = static_cast<uint32_t>(
            std::partition_point(notes, notes + count,
                                 [&](const Event& e) { return e.time < p.from; }) -
            notes);
        while (first + inside < count && notes[first + inside].time <= p.to) ++inside;
    }
    if (inside == 0) {
        song.messages.Say(kMsgNothingToReplicate);
        return false;
    }
    const uint64_t span = p.to - p.from;
    // An event at `to` lands in the last copy exactly at start + copies * span, the latest time
    // the copies can reach. The sum is made in 64 bits so that it cannot wrap round before it is
    // compared.
    if (p.start + uint64_t(p.copies) * span >= TrackTimeLimit(song)) {
        song.messages.Say(kMsgPastTimeLimit, {track});
        return false;
    }
    if (ReserveNotes(song, track, int64_t{count} + int64_t{inside} * p.copies) != 0) {
        song.messages.Say(kMsgTrackCannotGrow);
        return false;
    }
    TrackEdit edit(song, track);
    Track& t = edit.track();
    Event* events = edit.notes();
    uint32_t end = count;
    for (int32_t k = 0; k < p.copies; ++k) {
        // With from 100, to 580 and start 1000 the span is 480, so an event at 340 is copied to
        // 1240 and then to 1720. As both ends are included, an event at `to` falls on the start of
        // the next copy.
        const uint64_t base = p.start + uint64_t(k) * span;
        for (uint32_t i = first; i < first + inside; ++i) {
            Event e = events[i];
            e.time = static_cast<uint32_t>(base + (e.time - p.from));
            // The copies are left unselected, so the selection stays on the originals.
            e.flags = static_cast<uint8_t>(e.flags & ~kSelectedFlag);
            if (e.HasLongData() && e.value != 0)
                e.value = CopyLongInTrack(song, track, t.subHeap.get(), e.value);
            // Copies go behind the original events, so the range being read is not disturbed. They
            // are out of time order until the edit closes.
            events[end++] = e;
        }
    }
    t.noteCount = end;
    edit.SortOnClose();
    return true;
}

OpReport Replicate(Song& song, const std::vector<int>& tracks, OperationRegion region,
                   const ReplicateParams& p) {
    return RunOnTracks(song, tracks, region,
                       [&](Song& s, int track) { return ReplicateSection(s, track, p); });
}

void ClearTrackSection(Song& song, int track, uint32_t from, uint32_t to) {
    TrackEdit edit(song, track);
    DeleteEvents(edit, [&](const Event& e) { return e.time >= from && e.time <= to; });
}

OpReport ClearSection(Song& song, const std::vector<int>& tracks, uint32_t from, uint32_t to) {
    // A reversed range returns an empty report before RunOnTracks is entered.
    if (to < from) return {};
    return RunOnTracks(song, tracks, OperationRegion::EntireTracks, [&](Song& s, int track) {
        ClearTrackSection(s, track, from, to);
        return true;
    });
}

IntRange FillValueRange(TransformKind kind) {
    switch (kind) {
        case TransformKind::NoteVelocity:
            // Velocity starts at 1 because MIDI reads a note-on with velocity 0 as a note-off.
            return {1, 127};
        case TransformKind::PitchWheel:
            return {-8192, 8191};
        case TransformKind::SongTempo:
            return {8, 350};
        default:
            return {0, 127};
    }
}

const char* FillQuestion(const Song& song, int track, TransformKind kind) {
    if (kind == TransformKind::SongTempo)
        return track != 0 ? kMsgFillTempoOutsideTrackZero : nullptr;
    // The question is asked only while track 0 is not yet marked as holding channel events.
    if (track == 0 && (song.tracks[0].contentFlags & kContentChannel) == 0)
        return kMsgFillMidiInTrackZero;
    return nullptr;
}

bool FillControllers(Song& song, int track, const FillRamp& p) {
    const uint8_t status = FillStatus(p);
    const int64_t t0 = p.startTime, t1 = p.endTime;
    const IntRange range = FillValueRange(p.kind);
    const int64_t v0 = std::clamp(p.startValue, range.min, range.max);
    const int64_t v1 = std::clamp(p.endValue, range.min, range.max);
    // Besides turning away an empty range, this keeps the velocity division below from dividing by
    // zero.
    if (t1 <= t0) return false;
    const auto inTime = [&](const Event& e) { return e.time >= t0 && e.time <= t1; };

    if (p.kind == TransformKind::NoteVelocity) {
        TrackEdit edit(song, track);
        Event* notes = edit.notes();
        for (uint32_t i = 0; i < edit.track().noteCount; ++i) {
            Event& e = notes[i];
            if (e.status == status && inTime(e))
                e.data2 = static_cast<uint8_t>(v0 + ((e.time - t0) * (v1 - v0)) / (t1 - t0));
        }
        return true;
    }
    TrackEdit clearing(song, track);
    DeleteEvents(clearing, [&](const Event& e) {
        if (!inTime(e)) return false;
        if (p.kind == TransformKind::SongTempo) return e.Type() == kTypeTempo;
        if (e.status != status) return false;
        // Key pressure and control change also have to match the key or controller number, so
        // ramps for other numbers on the channel survive.
        return (p.kind != TransformKind::KeyPressure && p.kind != TransformKind::ControlChange) ||
               e.data1 == p.number;
    });
    // The deletion is committed before room is reserved, so the count used below is the one
    // without the old events.
    clearing.Commit();

    const int64_t dv = 2 * (v1 - v0), dt = 2 * (t1 - t0);
    // Without a smaller count there is one step per unit of value or per tick, whichever is fewer:
    // 10 to 13 over 100 ticks takes 3 steps. Equal start and end values give 0 steps, so the loop
    // with its division by `steps` is skipped and one event is written.
    int64_t steps = std::min(dv < 0 ? -dv : dv, dt) / 2;
    if (p.count > 0 && p.count < steps) steps = p.count;
    Track& t = song.tracks[track];
    if (ReserveNotes(song, track, int64_t{t.noteCount} + steps + 1) != 0) {
        song.messages.Say(kMsgTrackCannotGrow);
        return false;
    }
    TrackEdit edit(song, track);
    Event* notes = edit.notes();
    notes[t.noteCount++] = FillEvent(p, status, static_cast<uint32_t>(t0), v0);
    for (int64_t k = 1; k <= steps; ++k) {
        // Working in doubled units adds a half before the final halving, which rounds the time to
        // the nearest tick. For 10 to 13 over 0..100, the loop writes 11 at 33, 12 at 67 and 13 at
        // 100, after the 10 at 0.
        const int64_t time = ((steps * (2 * t0 + 1) + k * dt) / steps) / 2;
        const int64_t value = ((steps * (2 * v0 + 1) + k * dv) / steps) / 2;
        notes[t.noteCount++] = FillEvent(p, status, static_cast<uint32_t>(time), value);
    }
    edit.SortOnClose();
    return true;
}

OpReport ControllerFill(Song& song, int track, const FillRamp& p) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    // The empty slot after the last track is accepted. FillQuestion is not asked here, so that is
    // up to the caller beforehand.
    if (track < 0 || track > song.trackCount || track >= kMaxTracks || p.endTime <= p.startTime) {
        report.result = 1;
        return report;
    }
    WaitCursor wait;
    UndoBracket bracket(song);
    if (FillControllers(song, track, p)) report.tracks.push_back(track);
    return report;
}

}  // namespace cx
