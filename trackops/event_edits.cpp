#include "trackops/event_edits.h"

#include <algorithm>
#include <cstring>

#include "song/host.h"
#include "song/song.h"
#include "song/track_edit.h"
#include "trackops/insert_note.h"

namespace cx {

namespace {

void Tell(Song& song, bool notify, ChangeKind kind, uint32_t index, bool onlyThat = false) {
    if (notify) Notify(song, SongChange::ForEvent(kind, song.currentTrack, index, onlyThat));
}

uint32_t Clamped(int64_t time) {
    return static_cast<uint32_t>(std::clamp<int64_t>(time, 0, kOpenEnd));
}

}  // namespace

bool MakeRoomForEvent(Song& song) {
    const int track = song.currentTrack;
    Track& t = song.tracks[track];
    if (t.notes && t.noteCapacity() > t.noteCount) return true;
    // A track filled one event at a time grows by an eighth, so that a long run of inserts
    // does not copy the whole array every time.
    const int64_t needed = int64_t{t.noteCount} + 1;
    const int64_t generous = needed + t.noteCount / 8;
    return ReserveNotes(song, track, generous) == 0 || ReserveNotes(song, track, needed) == 0;
}

uint32_t ResortEvent(Song& song, uint32_t index, bool notify) {
    // The commit tells of the track change; the edit tells of it once, with the event.
    NoticeBatch batch(song.notices);
    const int track = song.currentTrack;
    Track& t = song.tracks[track];
    if (!t.notes || index >= t.noteCount) return index;
    TrackEdit edit(song, track);
    Event* notes = edit.notes();
    const uint32_t count = t.noteCount;
    const uint32_t time = notes[index].time;
    uint32_t to = index;
    if (to + 1 < count && notes[to + 1].time < time) {
        while (to + 1 < count && notes[to + 1].time <= time) ++to;
        std::rotate(notes + index, notes + index + 1, notes + to + 1);
    } else if (to > 0 && notes[to - 1].time > time) {
        while (to > 0 && notes[to - 1].time > time) --to;
        std::rotate(notes + to, notes + index, notes + index + 1);
    }
    edit.Commit();
    Tell(song, notify, ChangeKind::EventsChanged, std::min(index, to), to == index);
    Tell(song, notify, ChangeKind::CurrentEvent, to);
    return to;
}

void DeleteEvent(Song& song, uint32_t index, bool notify) {
    NoticeBatch batch(song.notices);
    const int track = song.currentTrack;
    Track& t = song.tracks[track];
    if (!t.notes || index >= t.noteCount) return;
    TrackEdit edit(song, track);
    Event* notes = edit.notes();
    const Event gone = notes[index];
    if (gone.HasLongData() && gone.value != 0) FreeLong(song, track, gone.value);
    std::memmove(notes + index, notes + index + 1, (t.noteCount - index - 1) * sizeof(Event));
    --t.noteCount;
    notes[t.noteCount] = Event{};  // beyond the count the array stays zero-filled
    edit.Commit();
    Tell(song, notify, ChangeKind::EventDeleted, index);
}

EventIndex InsertEvent(Song& song, const Event& event, EventIndex hint, bool notify) {
    NoticeBatch batch(song.notices);
    const int track = song.currentTrack;
    Track& t = song.tracks[track];
    const bool firstOfNewTrack = song.IsNewTrackSlot(track) && t.noteCount == 0;
    if (!MakeRoomForEvent(song)) return -1;
    TrackEdit edit(song, track);
    Event* notes = edit.notes();
    const uint32_t count = t.noteCount;
    uint32_t at = 0;
    if (hint >= 0 && hint < count && notes[hint].time == event.time) {
        at = static_cast<uint32_t>(hint);
    } else {
        // The same place as appending it and re-sorting, found without walking the track.
        const Event* after =
            std::upper_bound(notes, notes + count, event.time,
                             [](uint32_t time, const Event& e) { return time < e.time; });
        at = static_cast<uint32_t>(after - notes);
    }
    std::memmove(notes + at + 1, notes + at, (count - at) * sizeof(Event));
    notes[at] = event;
    notes[at].flags &= static_cast<uint8_t>(~kSelectedFlag);
    ++t.noteCount;
    if (firstOfNewTrack) NameNewTrack(song, track);
    edit.Commit();
    if (firstOfNewTrack) Notify(song, SongChange::Song(false));
    Tell(song, notify, ChangeKind::EventInserted, at);
    return at;
}

uint32_t ShiftFollowingEvents(Song& song, uint32_t index, int64_t delta, bool notify) {
    NoticeBatch batch(song.notices);
    const int track = song.currentTrack;
    Track& t = song.tracks[track];
    if (!t.notes || index >= t.noteCount) return index;
    TrackEdit edit(song, track);
    Event* notes = edit.notes();
    const uint32_t count = t.noteCount;
    for (uint32_t i = index + 1; i < count; ++i) notes[i].time = Clamped(notes[i].time + delta);
    uint32_t edited = index;
    if (delta < 0) {
        // The events before the edited one and those from it on are each in order; merging the
        // two keeps equal times in their order, as sorting the whole track would, and shows
        // where the edited event went.
        edited = static_cast<uint32_t>(
            std::upper_bound(notes, notes + index, notes[index].time,
                             [](uint32_t time, const Event& e) { return time < e.time; }) -
            notes);
        std::inplace_merge(notes, notes + index, notes + count,
                           [](const Event& a, const Event& b) { return a.time < b.time; });
    }
    edit.Commit();
    Tell(song, notify, ChangeKind::EventsChanged, edited, delta == 0);
    Tell(song, notify, ChangeKind::CurrentEvent, edited);
    return edited;
}

}  // namespace cx
