#pragma once
// The event editors' commands on the current track, each in its own undo bracket and each made
// of the primitive edits: writing back an edited event, inserting a new one, deleting the
// selected events, Duration, Rest, Chord, the group edit; and what the editors look up without
// changing anything (search by type, the last value before a time, the note-length commands).

#include <cstdint>
#include <optional>
#include <vector>

#include "song/event.h"
#include "trackops/event_edits.h"

namespace cx {

struct Song;

inline constexpr uint32_t kMsgSysExInvalid = 8022;
inline constexpr uint32_t kMsgSysExNoF7 = 8023;
inline constexpr uint32_t kMsgNoRoomForAnotherEvent = 8024;
inline constexpr uint32_t kMsgNotFound = 8025;

// An event as an edit dialog leaves it. For a text, MCI or system-exclusive event `longData`
// holds the bytes it is to carry; without it the event keeps its own.
struct EditedEvent {
    Event event{};
    std::optional<std::vector<uint8_t>> longData;
};

// Writes time, status, data and value (and the long data) back over event `index`. When the
// time changed and `shiftFollowing` is on, every later event moves by as much; otherwise the
// event alone is re-sorted. Returns its index afterwards.
uint32_t ChangeEvent(Song& song, uint32_t index, const EditedEvent& edited, bool shiftFollowing);

// Inserts the event with `hint` (the current row) as the place to try first. -1 after telling
// the user that the track has no room.
EventIndex InsertNewEvent(Song& song, const EditedEvent& edited, EventIndex hint);

// Deletes every selected event, then clears the selection. An EventDeleted notice names the first
// index deleted once for all of them.
void DeleteSelectedEvents(Song& song);

// Duration: a note-on gets `length` ticks (stored as length - 1) and the event after it starts
// where the note ends, with every later event moved by as much. Other events stay.
void SetNoteDuration(Song& song, uint32_t index, uint32_t length);

// The gap between the event and the one before it (for event 0, its time).
uint32_t RestBefore(const Song& song, uint32_t index);
// Rest: the event and every later one move `length` ticks later.
void InsertRest(Song& song, uint32_t index, uint32_t length);

// Chord: one selected event starts when the one before it does (the later events move with
// it); several: every selected event after the first starts with the first.
void ChordSelected(Song& song);

// The first event after (`forward`) or before `current` whose type nibble is `type`. When there
// is none, "Not found." is shown and `current` is returned.
uint32_t SearchEventType(const Song& song, uint32_t current, uint8_t type, bool forward);

// The value of the last event before `time` with exactly this status (type and channel): a
// tempo, a velocity, a key pressure or controller value (only of `number`), a channel pressure,
// a pitch wheel (-8192 ... 8191). Nothing when there is none.
std::optional<int32_t> LookUpLastValue(const Song& song, uint32_t time, uint8_t status,
                                       uint8_t number);

// The length of a 1/`divisor` note at the timebase, made dotted or triplet.
uint32_t NoteLengthTicks(uint32_t ticksPerBeat, uint32_t divisor, bool dotted, bool triplet);

// What the group edit does to the selected events; a field left as it is does nothing.
struct GroupEdit {
    std::optional<uint32_t> firstTime;  // the first selected event's new time
    std::optional<uint8_t> channel;     // 0..15
    int32_t transpose = 0;              // semitones
    int32_t velocityOffset = 0;
    int32_t velocityPercent = 100;
    int32_t lengthOffset = 0;
    int32_t lengthPercent = 100;
};
void ApplyGroupEdit(Song& song, const GroupEdit& edit);

}  // namespace cx
