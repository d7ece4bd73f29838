// The event selection of the current track: the marks in the events' flags plus the count and
// the first and last marked index kept beside them.
#include <algorithm>

#include "song/host.h"
#include "song/song.h"

namespace cx {

namespace {

// The count is 0 when the track has no note array, so the callers' loops and index checks never
// touch the pointer then.
Event* CurrentEvents(Song& song, uint32_t& count) {
    Track& t = song.Current();
    count = t.notes ? std::min<uint32_t>(t.noteCount, t.noteCapacity()) : 0;
    return t.noteData();
}

// Changes the flag alone; the caller must keep the count and the first and last index in step.
void Mark(Event& e, bool on) {
    if (on)
        e.flags |= kSelectedFlag;
    else
        e.flags &= static_cast<uint8_t>(~kSelectedFlag);
}

void Announce(Song& song, uint32_t index) {
    Notify(song, SongChange::ForEvent(ChangeKind::EventSelection, song.currentTrack, index));
}

// The new event must already be counted. A count of 1 means that it is the only one, so old bounds
// are ignored: selecting 7 after a clear gives 7 to 7, not 0 to 7.
void Widen(EventSelection& sel, uint32_t index) {
    if (sel.count == 1) {
        sel.first = sel.last = index;
    } else {
        sel.first = std::min(sel.first, index);
        sel.last = std::max(sel.last, index);
    }
}

// After marks were removed: first and last move inwards past unmarked events.
void Shrink(EventSelection& sel, const Event* events, uint32_t count) {
    if (sel.count == 0) {
        sel.first = sel.last = 0;
        return;
    }
    // The event count must not be 0 here, or count - 1 would wrap; both callers have already found
    // an index below it.
    sel.last = std::min(sel.last, count - 1);
    while (sel.first < sel.last && !events[sel.first].Selected()) ++sel.first;
    while (sel.last > sel.first && !events[sel.last].Selected()) --sel.last;
}

}  // namespace

// Goes over every event whatever the recorded bounds say, and sends no notification, unlike
// DeselectAll.
void ClearSelection(Song& song) {
    uint32_t count;
    Event* events = CurrentEvents(song, count);
    for (uint32_t i = 0; i < count; ++i) Mark(events[i], false);
    song.selection = EventSelection{};
}

void SelectEvent(Song& song, uint32_t index) {
    uint32_t count;
    Event* events = CurrentEvents(song, count);
    // An event that is already marked must not be counted a second time.
    if (index >= count || events[index].Selected()) return;
    Mark(events[index], true);
    ++song.selection.count;
    Widen(song.selection, index);
    Announce(song, index);
}

void ToggleSelect(Song& song, uint32_t index) {
    uint32_t count;
    Event* events = CurrentEvents(song, count);
    if (index >= count) return;
    EventSelection& sel = song.selection;
    if (events[index].Selected()) {
        Mark(events[index], false);
        if (sel.count > 0) --sel.count;
        Shrink(sel, events, count);
    } else {
        Mark(events[index], true);
        ++sel.count;
        Widen(sel, index);
    }
    Announce(song, index);
}

// The anchor is left out and the other end is included: anchor 3 with other 6 covers 4 to 6,
// anchor 6 with other 3 covers 3 to 5. The anchor's own mark stays as it was, and equal indexes do
// nothing.
void SelectRange(Song& song, uint32_t anchor, uint32_t other, bool select) {
    uint32_t count;
    Event* events = CurrentEvents(song, count);
    if (anchor >= count || other >= count || anchor == other) return;
    const uint32_t from = other > anchor ? anchor + 1 : other;
    const uint32_t to = other > anchor ? other : anchor - 1;
    EventSelection& sel = song.selection;
    if (sel.count == 0) {
        if (!select) return;
        sel.first = from;
        sel.last = to;
    } else {
        // The bounds are widened even when marks are being removed; Shrink at the end draws them
        // in again.
        sel.first = std::min(sel.first, from);
        sel.last = std::max(sel.last, to);
    }
    for (uint32_t i = from; i <= to; ++i) {
        // Only events whose mark really changes are counted and announced.
        if (events[i].Selected() == select) continue;
        Mark(events[i], select);
        if (select)
            ++sel.count;
        else if (sel.count > 0)
            --sel.count;
        Announce(song, i);
    }
    if (!select) Shrink(sel, events, count);
}

// Each unmarked event is announced. The recorded bounds are tried first, so a small selection in a
// long track costs little.
void DeselectAll(Song& song) {
    EventSelection& sel = song.selection;
    if (sel.count == 0) return;
    uint32_t count;
    Event* events = CurrentEvents(song, count);
    auto unmark = [&](uint32_t from, uint32_t to) {
        for (uint32_t i = from; i <= to && i < count; ++i) {
            if (!events[i].Selected()) continue;
            Mark(events[i], false);
            if (sel.count > 0) --sel.count;
            Announce(song, i);
        }
    };
    if (count > 0) {
        unmark(sel.first, std::min(sel.last, count - 1));
        // The range was out of date: sweep the whole array.
        if (sel.count != 0) unmark(0, count - 1);
    }
    sel = EventSelection{};
}

uint32_t SelectionCount(const Song& song) {
    return song.selection.count;
}
// Gives 0 also when nothing is selected, so SelectionCount has to be asked first.
uint32_t FirstSelected(const Song& song) {
    return song.selection.first;
}

// Rebuilds count and bounds from the flags alone, for use after an edit has moved, added or
// removed events.
void RecountSelection(Song& song) {
    uint32_t count;
    const Event* events = CurrentEvents(song, count);
    EventSelection sel;
    for (uint32_t i = 0; i < count; ++i) {
        if (!events[i].Selected()) continue;
        if (sel.count++ == 0) sel.first = i;
        sel.last = i;
    }
    song.selection = sel;
}

namespace {

// Both ends belong to the range. In 64 bits, signed and unsigned 32-bit values compare by their
// true size.
bool InRange(int64_t v, int64_t low, int64_t high) {
    return v >= low && v <= high;
}

bool Matches(const Event& e, const MatchRanges& r) {
    if (e.Type() != (r.type & 0xF0)) return false;
    if (e.time < r.fromTime || e.time > r.toTime) return false;
    if (e.IsChannelType() && !InRange(e.Channel(), r.lowChannel, r.highChannel)) return false;
    switch (e.Type()) {
        case kTypeTempo:
            // Tempo is stored in hundredths, so 12000 is compared as 120 and any fraction is
            // dropped.
            return InRange(e.value / 100, r.lowValue, r.highValue);
        case kTypeNote:
            return InRange(e.data1, r.lowValue, r.highValue) &&
                   InRange(e.data2, r.lowValue2, r.highValue2) &&
                   InRange(e.value, r.lowLength, r.highLength);
        case kTypeKeyPressure:
        case kTypeControl:
            return InRange(e.data1, r.lowValue, r.highValue) &&
                   InRange(e.data2, r.lowValue2, r.highValue2);
        case kTypeProgram:
        case kTypeChannelPressure:
            return InRange(e.data1, r.lowValue, r.highValue);
        case kTypePitchWheel:
            // The two seven-bit halves make one number from 0 to 16383; the centre, 0 and 64, is
            // 8192.
            return InRange(e.data1 + 128 * e.data2, r.lowValue, r.highValue);
        // For the remaining types the type and the time range have decided already.
        default:
            return true;
    }
}

}  // namespace

// Adds to the present selection: marked events are skipped and none is unmarked.
void SelectMatching(Song& song, const MatchRanges& ranges) {
    uint32_t count;
    Event* events = CurrentEvents(song, count);
    EventSelection& sel = song.selection;
    for (uint32_t i = 0; i < count; ++i) {
        Event& e = events[i];
        if (e.Selected() || !Matches(e, ranges)) continue;
        Mark(e, true);
        ++sel.count;
        Widen(sel, i);
        Announce(song, i);
    }
}

}  // namespace cx
