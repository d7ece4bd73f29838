#pragma once
// The frame every whole-track operation of the Track menu runs in: the wait cursor, one undo
// bracket around all its tracks, the progress meter, and the tracks it visits by the region.
// The per-track routine opens the track for change (a TrackEdit), edits its NoteArray in place,
// and the edit commits the track when the routine is done.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/track_edit.h"
#include "trackops/op_report.h"
#include "trackops/operation_region.h"

namespace cx {

struct Song;

inline constexpr const char* kMsgNoMemoryForUndo =
    "There's not enough memory to keep the tracks for Undo.  Nothing was changed.";

// A value a dialog field accepts, with the text it shows for one that lies outside.
struct IntRange {
    int32_t min = 0;
    int32_t max = 0;
    bool Contains(int64_t v) const { return v >= min && v <= max; }
};
inline constexpr const char* kMsgValueRange = "Value must be between %d and %d";
std::string RangeMessage(IntRange range);

// Called once per visited track; true when it changed the track (and committed it).
using TrackRoutine = std::function<bool(Song& song, int track)>;

// Runs `routine` on the tracks OperationTracks gives. Each is saved for undo before any of
// them changes: when memory runs out for that, nothing changes and the message says so.
OpReport RunOnTracks(Song& song, const std::vector<int>& selected, OperationRegion region,
                     const TrackRoutine& routine);

// A new block of the track's pool, allocated through the open undo bracket, holding a copy of
// `source`'s block (which may lie in that same pool); 0 when memory ran out. A missing source
// or handle gives an empty block.
LongHandle CopyLongInTrack(Song& song, int track, const SubHeap* source, LongHandle handle);

// Hands `visit` every event of the edited track in the region, in index order.
template <typename Visit>
void VisitRegion(TrackEdit& edit, OperationRegion region, Visit visit) {
    const RegionTest inRegion(edit.song(), region);
    Event* notes = edit.notes();
    const uint32_t count = edit.track().noteCount;
    for (uint32_t i = 0; i < count; ++i)
        if (inRegion(notes[i])) visit(notes[i]);
}

// One deletion pass: the events `remove` accepts go, the others keep their order. The long
// data of a removed text, MCI or system-exclusive event is released. The number removed.
template <typename Remove>
uint32_t DeleteEvents(TrackEdit& edit, Remove remove) {
    Event* notes = edit.notes();
    Track& t = edit.track();
    const uint32_t count = t.noteCount;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Event e = notes[i];
        if (!remove(e))
            notes[kept++] = e;
        else if (e.HasLongData() && e.value != 0)
            FreeLong(edit.song(), edit.index(), e.value);
    }
    // The array keeps its capacity; what lies past the events is zero, as in a fresh one.
    std::fill(notes + kept, notes + count, Event{});
    t.noteCount = kept;
    return count - kept;
}

}  // namespace cx
