#pragma once
// Pieces the undo savers and the restore walks share.

#include "song/track.h"
#include "song/undo.h"

namespace cx::undo {

// The attributes a record keeps beside the events: copied when a track is saved, exchanged
// when a record is swapped back into its slot.
inline void CopyAttributes(const Track& t, UndoRecord& r) {
    r.muted = t.muted;
    r.punch = t.punch;
    r.loops = t.loops;
    r.delay = t.delay;
    r.transpose = t.transpose;
    r.velocityAdjust = t.velocityAdjust;
    r.port = t.port;
    r.name = t.name;
    r.instrument = t.instrument;
    r.nameText = t.nameText;
    r.instrumentText = t.instrumentText;
    r.endOfTrack = t.endOfTrack;
}

// Hands the track's NoteArray and pool to the record, which owns them from now on.
inline void MoveContents(Track& t, UndoRecord& r) {
    r.events = std::move(t.notes);
    t.notes.reset();
    r.count = t.noteCount;
    t.noteCount = 0;
    r.subHeap = std::move(t.subHeap);
}

}  // namespace cx::undo
