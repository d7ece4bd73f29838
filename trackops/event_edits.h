#pragma once
// The four primitive edits of the current track's events, through which every change the event
// editors make goes: re-sort one event, delete one event, insert one event, shift the events
// after one. They change the track inside the caller's undo bracket (the operations built on
// them open it); with `notify` they tell the frame what moved, after marking the change as the
// editors' own so that the editors are not made to reload the track.

#include <cstdint>

#include "song/event.h"

namespace cx {

struct Song;

// Index of the event, in the current track, that an edit left in a row; -1 for none.
using EventIndex = int64_t;

// After the time of event `index` changed: takes it out and puts it back after every event
// whose time is not later than its own. Returns its new index. Notifies one EventsChanged
// from the smaller index (only that event when it stayed), the new index current.
uint32_t ResortEvent(Song& song, uint32_t index, bool notify);

// Frees the event's long data, closes the gap. Notifies EventDeleted with its index.
void DeleteEvent(Song& song, uint32_t index, bool notify);

// Puts `event` in at `hint` when the event there has exactly the same time, otherwise after
// every event not later than it. Returns the new index, or -1 when the track has no room for
// one more event (nothing changes then). The first event of the empty slot after the last track
// makes it a track; a SongChanged notice says so. Notifies EventInserted with the new index.
EventIndex InsertEvent(Song& song, const Event& event, EventIndex hint, bool notify);

// After the time of event `index` changed by `delta` ticks: every later event moves by as much
// (never before 0 nor past the open end); when the events moved back, the track is put in time
// order again. Returns the edited event's index afterwards. Notifies one EventsChanged from that
// event (only that one when delta is 0), with it current.
uint32_t ShiftFollowingEvents(Song& song, uint32_t index, int64_t delta, bool notify);

// The track has room for one more event (the NoteArray grows when it must); false when memory
// is exhausted.
bool MakeRoomForEvent(Song& song);

}  // namespace cx
