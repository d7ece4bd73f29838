#include "trackops/event_commands.h"

#include <algorithm>
#include <cstring>

#include "song/helpers.h"
#include "song/host.h"
#include "song/song.h"
#include "song/undo.h"
#include "trackops/value_ops.h"

namespace cx {

namespace {

uint32_t EventCount(const Song& song) {
    const Track& t = song.tracks[static_cast<size_t>(song.currentTrack)];
    return t.notes ? t.noteCount : 0;
}

const Event* Events(const Song& song) {
    return song.tracks[static_cast<size_t>(song.currentTrack)].noteData();
}

// A block holding the bytes in the track's pool; 0 (no data) when there are none or memory
// ran out. The track must be locked for writing in the open bracket.
LongHandle StoreLong(Song& song, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return 0;
    const int track = song.currentTrack;
    const LongHandle handle = AllocLong(song, track, static_cast<uint32_t>(bytes.size()));
    if (handle == 0) return 0;
    std::memcpy(LockLong(song, track, handle), bytes.data(), bytes.size());
    UnlockLong(song, track, handle);
    return handle;
}

uint32_t Clamped(int64_t time) {
    return static_cast<uint32_t>(std::clamp<int64_t>(time, 0, kOpenEnd));
}

class Bracket {
  public:
    explicit Bracket(Song& song) : song_(song) { UndoBegin(song, false); }
    ~Bracket() { UndoEnd(song_); }
    Bracket(const Bracket&) = delete;
    Bracket& operator=(const Bracket&) = delete;

  private:
    Song& song_;
};

}  // namespace

uint32_t ChangeEvent(Song& song, uint32_t index, const EditedEvent& edited, bool shiftFollowing) {
    if (index >= EventCount(song)) return index;
    Bracket bracket(song);
    const int track = song.currentTrack;
    Event* notes = LockNotes(song, track, true);
    const Event old = notes[index];
    Event& e = notes[index];
    e.time = edited.event.time;
    e.status = edited.event.status;
    e.data1 = edited.event.data1;
    e.data2 = edited.event.data2;
    e.value = edited.event.value;
    if (edited.longData) {
        if (old.HasLongData() && old.value != 0) FreeLong(song, track, old.value);
        e.value = StoreLong(song, *edited.longData);
    }
    UnlockNotes(song, track, false);
    if (e.time == old.time || !shiftFollowing) return ResortEvent(song, index, true);
    return ShiftFollowingEvents(song, index, int64_t{e.time} - old.time, true);
}

EventIndex InsertNewEvent(Song& song, const EditedEvent& edited, EventIndex hint) {
    if (!MakeRoomForEvent(song)) {
        song.messages.Say(kMsgNoRoomForAnotherEvent);
        return -1;
    }
    Bracket bracket(song);
    Event event = edited.event;
    if (edited.longData) {
        LockNotes(song, song.currentTrack, true);  // the pool changes only under a saved track
        event.value = StoreLong(song, *edited.longData);
    }
    const EventIndex at = InsertEvent(song, event, hint, true);
    if (at < 0) song.messages.Say(kMsgNoRoomForAnotherEvent);
    return at;
}

void DeleteSelectedEvents(Song& song) {
    if (SelectionCount(song) == 0 || EventCount(song) == 0) return;
    WaitCursor wait;
    Bracket bracket(song);
    const int track = song.currentTrack;
    Track& t = song.tracks[static_cast<size_t>(track)];
    Event* notes = LockNotes(song, track, true);
    const uint32_t first = FirstSelected(song);
    // One pass over the track instead of one per event: a large selection of a large track
    // would otherwise move the rest of the track once for every event deleted.
    uint32_t kept = first;
    for (uint32_t i = first; i < t.noteCount; ++i) {
        if (notes[i].Selected()) {
            if (notes[i].HasLongData() && notes[i].value != 0)
                FreeLong(song, track, notes[i].value);
            continue;
        }
        notes[kept++] = notes[i];
    }
    std::fill(notes + kept, notes + t.noteCount, Event{});
    t.noteCount = kept;
    song.editorsTold = true;
    UnlockNotes(song, track, true);
    SendToFrame(MsgEventDeleted, 0, static_cast<intptr_t>(first));
    ClearSelection(song);
}

void SetNoteDuration(Song& song, uint32_t index, uint32_t length) {
    if (index >= EventCount(song) || Events(song)[index].Type() != kTypeNote) return;
    length = std::clamp<uint32_t>(length, 1, kOpenEnd);
    Bracket bracket(song);
    const int track = song.currentTrack;
    LockNotes(song, track, true)[index].value = length - 1;
    UnlockNotes(song, track, false);
    index = ResortEvent(song, index, true);
    if (index + 1 >= EventCount(song)) return;
    Event* notes = LockNotes(song, track, true);
    Event& next = notes[index + 1];
    const uint32_t start = Clamped(int64_t{notes[index].time} + length);
    const int64_t delta = int64_t{start} - next.time;
    next.time = start;
    UnlockNotes(song, track, false);
    ShiftFollowingEvents(song, index + 1, delta, true);
    SendToFrame(MsgCurrentEvent, 0, static_cast<intptr_t>(index));
}

uint32_t RestBefore(const Song& song, uint32_t index) {
    if (index >= EventCount(song)) return 0;
    const Event* notes = Events(song);
    return index == 0 ? notes[0].time : notes[index].time - notes[index - 1].time;
}

void InsertRest(Song& song, uint32_t index, uint32_t length) {
    if (index >= EventCount(song)) return;
    Bracket bracket(song);
    const int track = song.currentTrack;
    Event& e = LockNotes(song, track, true)[index];
    const uint32_t old = e.time;
    e.time = Clamped(int64_t{old} + length);
    const int64_t delta = int64_t{e.time} - old;
    UnlockNotes(song, track, false);
    ShiftFollowingEvents(song, index, delta, true);
}

void ChordSelected(Song& song) {
    const uint32_t selected = SelectionCount(song);
    if (selected == 0 || EventCount(song) == 0) return;
    Bracket bracket(song);
    const int track = song.currentTrack;
    const uint32_t first = FirstSelected(song);
    Event* notes = LockNotes(song, track, true);
    if (selected == 1) {
        const uint32_t old = notes[first].time;
        notes[first].time = first == 0 ? 0 : notes[first - 1].time;
        const int64_t delta = int64_t{notes[first].time} - old;
        UnlockNotes(song, track, false);
        ShiftFollowingEvents(song, first, delta, true);
        return;
    }
    const uint32_t start = notes[first].time;
    UnlockNotes(song, track, false);
    // A re-sorted event only moves back past unselected ones, so the walk goes on after it.
    for (uint32_t i = first + 1; i < EventCount(song); ++i) {
        Event& e = LockNotes(song, track, true)[i];
        if (!e.Selected() || e.time == start) continue;
        e.time = start;
        UnlockNotes(song, track, false);
        ResortEvent(song, i, true);
    }
}

uint32_t SearchEventType(const Song& song, uint32_t current, uint8_t type, bool forward) {
    const uint32_t count = EventCount(song);
    const Event* notes = Events(song);
    type &= 0xF0;
    if (forward) {
        for (uint64_t i = uint64_t{current} + 1; i < count; ++i)
            if (notes[i].Type() == type) return static_cast<uint32_t>(i);
    } else {
        for (uint32_t i = std::min(current, count); i-- > 0;)
            if (notes[i].Type() == type) return i;
    }
    song.messages.Say(kMsgNotFound);
    return current;
}

std::optional<int32_t> LookUpLastValue(const Song& song, uint32_t time, uint8_t status,
                                       uint8_t number) {
    const uint32_t count = EventCount(song);
    const Event* notes = Events(song);
    const uint8_t type = status & 0xF0;
    const bool numbered = type == kTypeKeyPressure || type == kTypeControl;
    std::optional<int32_t> found;
    for (uint32_t i = 0; i < count && notes[i].time < time; ++i) {
        const Event& e = notes[i];
        if (e.status != status || (numbered && e.data1 != number)) continue;
        switch (type) {
            case kTypeTempo:
                found = static_cast<int32_t>(e.value);
                break;
            case kTypeNote:
            case kTypeKeyPressure:
            case kTypeControl:
                found = e.data2;
                break;
            case kTypeChannelPressure:
                found = e.data1;
                break;
            case kTypePitchWheel:
                found = e.data1 + e.data2 * 128 - 8192;
                break;
            default:
                break;
        }
    }
    return found;
}

uint32_t NoteLengthTicks(uint32_t ticksPerBeat, uint32_t divisor, bool dotted, bool triplet) {
    const uint64_t whole = uint64_t{ticksPerBeat} * 4 * (dotted ? 3 : 1) * (triplet ? 2 : 1);
    const uint64_t parts =
        uint64_t{std::max<uint32_t>(divisor, 1)} * (dotted ? 2 : 1) * (triplet ? 3 : 1);
    return static_cast<uint32_t>(whole / parts);
}

void ApplyGroupEdit(Song& song, const GroupEdit& edit) {
    WaitCursor wait;
    Bracket bracket(song);
    if (SelectionCount(song) == 0 || EventCount(song) == 0) return;
    const int track = song.currentTrack;
    constexpr OperationRegion kSelected = OperationRegion::SelectedEvents;
    if (edit.firstTime) {
        Track& t = song.tracks[static_cast<size_t>(track)];
        Event* notes = LockNotes(song, track, true);
        const uint32_t first = FirstSelected(song);
        const int64_t move = int64_t{*edit.firstTime} - notes[first].time;
        for (uint32_t i = first; i < t.noteCount; ++i)
            if (notes[i].Selected()) notes[i].time = Clamped(notes[i].time + move);
        if (move != 0) SortTrackEvents(song, track);
        UnlockNotes(song, track, move != 0);
    }
    if (edit.channel)
        ChangeTrackChannel(song, track, kSelected, ChannelParams{*edit.channel + 1, 1, 16});
    if (edit.transpose != 0) TransposeTrack(song, track, kSelected, edit.transpose);
    // A neutral transform would still lift a velocity or a length of 0 to its lower limit.
    if (edit.velocityOffset != 0 || edit.velocityPercent != 100)
        TransformTrack(song, track, kSelected,
                       TransformParams{TransformKind::NoteVelocity, 0, edit.velocityOffset,
                                       edit.velocityPercent, 100});
    if (edit.lengthOffset != 0 || edit.lengthPercent != 100)
        TransformTrack(song, track, kSelected,
                       TransformParams{TransformKind::NoteLength, 0, edit.lengthOffset,
                                       edit.lengthPercent, 100});
}

}  // namespace cx
