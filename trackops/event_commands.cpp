/*
 * Turns each editor command into small steps on the current track. Most commands change an event's
 * fields in place and then call a primitive edit, which restores time order or shifts what follows
 * and commits both steps together. Deletion works in one pass with its own commit, and the group
 * edit passes most of its work to track operations limited to the selection. Commands that change
 * the song declare the notice batch before the undo bracket, so the bracket closes first and the
 * held notices go out after it. The lookups only read the events and rely on their being in time
 * order.
 */
#include "trackops/event_commands.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "song/host.h"
#include "song/song.h"
#include "song/track_edit.h"
#include "song/undo.h"
#include "trackops/value_ops.h"

namespace cx {

namespace {

// A track without a note array counts as 0 events, so the index checks and loops built on this
// count never reach the array pointer.
uint32_t EventCount(const Song& song) {
    const Track& t = song.tracks[static_cast<size_t>(song.currentTrack)];
    return t.notes ? t.noteCount : 0;
}

const Event* Events(const Song& song) {
    return song.tracks[static_cast<size_t>(song.currentTrack)].noteData();
}

// A block holding the bytes in the edited track's pool; 0 (no data) when there are none or
// memory ran out.
LongHandle StoreLong(TrackEdit& edit, const std::vector<uint8_t>& bytes) {
    return bytes.empty() ? 0 : edit.NewLong(bytes);
}

// Takes a signed 64-bit time so that a move to before the start stays negative instead of
// wrapping: 100 moved by -300 arrives as -200 and becomes 0.
uint32_t Clamped(int64_t time) {
    return static_cast<uint32_t>(std::clamp<int64_t>(time, 0, kOpenEnd));
}

// Changes event `index` of the current track in place and closes the track without a commit:
// the primitive edit called next (a re-sort or a shift) commits it. What `change` needs later
// it returns, so that nothing reads the event once its track is closed.
// Every command holds the song's notices for as long as its bracket is open: the windows hear
// of the command once, when it is done.

template <typename Change>
auto ChangeInPlace(Song& song, uint32_t index, Change change) {
    TrackEdit edit(song, song.currentTrack);
    if constexpr (std::is_void_v<decltype(change(edit, edit.notes()[index]))>) {
        change(edit, edit.notes()[index]);
        edit.CloseWithoutCommit();
    } else {
        auto result = change(edit, edit.notes()[index]);
        edit.CloseWithoutCommit();
        return result;
    }
}

}  // namespace

uint32_t ChangeEvent(Song& song, uint32_t index, const EditedEvent& edited, bool shiftFollowing) {
    if (index >= EventCount(song)) return index;
    NoticeBatch notices(song.notices);
    UndoBracket bracket(song);
    const auto [oldTime, newTime] = ChangeInPlace(song, index, [&](TrackEdit& edit, Event& e) {
        // The copy keeps the old time for the shift and the old long-data handle, both of which
        // the assignments below overwrite.
        const Event old = e;
        e.time = edited.event.time;
        e.status = edited.event.status;
        e.data1 = edited.event.data1;
        e.data2 = edited.event.data2;
        e.value = edited.event.value;
        // Without new bytes the value copied above stands, so for an event with long data it must
        // still be the handle the event already had.
        if (edited.longData) {
            if (old.HasLongData() && old.value != 0) FreeLong(song, edit.index(), old.value);
            e.value = StoreLong(edit, *edited.longData);
        }
        return std::pair{old.time, e.time};
    });
    if (newTime == oldTime || !shiftFollowing) return ResortEvent(song, index, true);
    // The event itself is already at its new time, so only the later ones are moved here. A change
    // from 480 to 360 gives -120, which is why the difference is taken in 64 bits.
    return ShiftFollowingEvents(song, index, int64_t{newTime} - oldTime, true);
}

EventIndex InsertNewEvent(Song& song, const EditedEvent& edited, EventIndex hint) {
    // Room is made before the bracket opens, so a full track is refused before any long data is
    // stored.
    if (!MakeRoomForEvent(song)) {
        song.messages.Say(kMsgNoRoomForAnotherEvent);
        return -1;
    }
    NoticeBatch notices(song.notices);
    UndoBracket bracket(song);
    Event event = edited.event;
    if (edited.longData) {
        TrackEdit edit(song, song.currentTrack);  // the pool changes only under a saved track
        event.value = StoreLong(edit, *edited.longData);
        edit.CloseWithoutCommit();  // inserting the event commits the track
    }
    const EventIndex at = InsertEvent(song, event, hint, true);
    if (at < 0) song.messages.Say(kMsgNoRoomForAnotherEvent);
    return at;
}

void DeleteSelectedEvents(Song& song) {
    if (SelectionCount(song) == 0 || EventCount(song) == 0) return;
    WaitCursor wait;
    NoticeBatch notices(song.notices);
    UndoBracket bracket(song);
    const int track = song.currentTrack;
    TrackEdit edit(song, track);
    Track& t = edit.track();
    Event* notes = edit.notes();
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
        // The write position never passes the read position, so no unread event is overwritten.
        // With events A b C d E, where b and d are selected, C goes to 1 and E to 2, leaving a
        // count of 3.
        notes[kept++] = notes[i];
    }
    // Clears the vacated tail while the count is still the old one; once the count is lowered, its
    // extent would be lost.
    std::fill(notes + kept, notes + t.noteCount, Event{});
    t.noteCount = kept;
    edit.Commit();
    Notify(song, SongChange::ForEvent(ChangeKind::EventDeleted, song.currentTrack, first));
    ClearSelection(song);
}

void SetNoteDuration(Song& song, uint32_t index, uint32_t length) {
    if (index >= EventCount(song) || Events(song)[index].Type() != kTypeNote) return;
    // A length of at least 1 keeps the stored length - 1 from wrapping below 0.
    length = std::clamp<uint32_t>(length, 1, kOpenEnd);
    NoticeBatch notices(song.notices);
    UndoBracket bracket(song);
    ChangeInPlace(song, index, [&](TrackEdit&, Event& e) { e.value = length - 1; });
    // The note's time has not changed, so in an ordered track it stays put; the call is needed to
    // commit the new length.
    index = ResortEvent(song, index, true);
    if (index + 1 >= EventCount(song)) return;
    // The next event is placed at the note's end. For a note at 960 with length 480 and a next
    // event at 1200, that event goes to 1440 and the delta is 240; it is negative when there was a
    // gap.
    const int64_t delta = ChangeInPlace(song, index + 1, [&](TrackEdit& edit, Event& next) {
        const uint32_t start = Clamped(int64_t{edit.notes()[index].time} + length);
        const int64_t moved = int64_t{start} - next.time;
        next.time = start;
        return moved;
    });
    ShiftFollowingEvents(song, index + 1, delta, true);
    // The shift made the following event the current one; this makes the note current again.
    Notify(song, SongChange::ForEvent(ChangeKind::CurrentEvent, song.currentTrack, index));
}

uint32_t RestBefore(const Song& song, uint32_t index) {
    if (index >= EventCount(song)) return 0;
    const Event* notes = Events(song);
    return index == 0 ? notes[0].time : notes[index].time - notes[index - 1].time;
}

void InsertRest(Song& song, uint32_t index, uint32_t length) {
    if (index >= EventCount(song)) return;
    NoticeBatch notices(song.notices);
    UndoBracket bracket(song);
    // The delta is measured after clamping, so near the open end the later events move only as far
    // as this one really did.
    const int64_t delta = ChangeInPlace(song, index, [&](TrackEdit&, Event& e) {
        const uint32_t old = e.time;
        e.time = Clamped(int64_t{old} + length);
        return int64_t{e.time} - old;
    });
    ShiftFollowingEvents(song, index, delta, true);
}

void ChordSelected(Song& song) {
    const uint32_t selected = SelectionCount(song);
    if (selected == 0 || EventCount(song) == 0) return;
    NoticeBatch notices(song.notices);
    UndoBracket bracket(song);
    const uint32_t first = FirstSelected(song);
    if (selected == 1) {
        const int64_t delta = ChangeInPlace(song, first, [&](TrackEdit& edit, Event& e) {
            const uint32_t old = e.time;
            // With events at 0, 480 and 960 and the second selected, it goes to 0 and the third
            // follows by -480 to 480. Event 0 has no predecessor and goes to time 0.
            e.time = first == 0 ? 0 : edit.notes()[first - 1].time;
            return int64_t{e.time} - old;
        });
        ShiftFollowingEvents(song, first, delta, true);
        return;
    }
    const uint32_t start = ChangeInPlace(song, first, [](TrackEdit&, Event& e) { return e.time; });
    // A re-sorted event only moves back past unselected ones, so the walk goes on after it.
    for (uint32_t i = first + 1; i < EventCount(song); ++i) {
        const Event e = Events(song)[i];
        if (!e.Selected() || e.time == start) continue;
        // Re-sorting puts the event behind those already at the start time, so chord members keep
        // their order. From 0, 100, 200, 300 with all but 100 selected, the times become 0, 0,
        // 100, 300 and then 0, 0, 0, 100.
        ChangeInPlace(song, i, [&](TrackEdit&, Event& moved) { moved.time = start; });
        ResortEvent(song, i, true);
    }
}

uint32_t SearchEventType(const Song& song, uint32_t current, uint8_t type, bool forward) {
    const uint32_t count = EventCount(song);
    const Event* notes = Events(song);
    type &= 0xF0;
    if (forward) {
        // The 64-bit index keeps the largest possible current + 1 from wrapping to 0 and
        // restarting the search at the top.
        for (uint64_t i = uint64_t{current} + 1; i < count; ++i)
            if (notes[i].Type() == type) return static_cast<uint32_t>(i);
    } else {
        // A current index beyond the end starts at the last event, and testing before decrementing
        // lets the loop end after index 0.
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
    // Each match overwrites the one before, so the last one stands; an event exactly at the given
    // time is no longer looked at.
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
                // The first data byte is the low 7 bits, the second the high 7: 0 and 64 give 0,
                // 127 and 127 give 8191.
                found = e.data1 + e.data2 * 128 - 8192;
                break;
            default:
                break;
        }
    }
    return found;
}

uint32_t NoteLengthTicks(uint32_t ticksPerBeat, uint32_t divisor, bool dotted, bool triplet) {
    // All factors are multiplied before the single division, so rounding down happens once. At 480
    // ticks per beat a 1/8 is 1920 / 8 = 240, dotted 5760 / 16 = 360, triplet 3840 / 24 = 160.
    const uint64_t whole = uint64_t{ticksPerBeat} * 4 * (dotted ? 3 : 1) * (triplet ? 2 : 1);
    const uint64_t parts =
        uint64_t{std::max<uint32_t>(divisor, 1)} * (dotted ? 2 : 1) * (triplet ? 3 : 1);
    return static_cast<uint32_t>(whole / parts);
}

void ApplyGroupEdit(Song& song, const GroupEdit& edit) {
    WaitCursor wait;
    NoticeBatch notices(song.notices);
    UndoBracket bracket(song);
    if (SelectionCount(song) == 0 || EventCount(song) == 0) return;
    const int track = song.currentTrack;
    constexpr OperationRegion kSelected = OperationRegion::SelectedEvents;
    // The whole selection moves by the first event's distance: with events at 960 and 1200 and a
    // new first time of 480, they go to 480 and 720. Unselected events stay, so the order can
    // break and a sort is requested. The block closes this edit before the operations below start.
    if (edit.firstTime) {
        TrackEdit change(song, track);
        Event* notes = change.notes();
        const uint32_t first = FirstSelected(song);
        const int64_t move = int64_t{*edit.firstTime} - notes[first].time;
        for (uint32_t i = first; i < change.track().noteCount; ++i)
            if (notes[i].Selected()) notes[i].time = Clamped(notes[i].time + move);
        if (move != 0)
            change.SortOnClose();
        else
            change.CloseWithoutCommit();
    }
    // The field counts channels from 0 and the choice from 1, so 0 is passed as 1 and 15 as 16.
    if (edit.channel)
        ChangeTrackChannel(song, track, kSelected, ChannelChoice{*edit.channel + 1, 1, 16});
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
