#pragma once
// One event entered into a track at its time, after the events already there at that time, in
// an undo bracket of its own (each step of step recording is undone alone).

#include "song/event.h"
#include "trackops/op_report.h"

namespace cx {

struct Song;

// Fails (with the growth message) when the track cannot take one more event; a track that is
// the empty slot after the last becomes a track of the song, named by NameNewTrack.
OpReport InsertEvent(Song& song, int track, const Event& event);

// The name an editor gives the empty slot after the last track when it puts the first event
// there: "Track N" with the slot's number. Only for that slot, before the event makes it a
// track, so that the notice of the new track shows the name.
void NameNewTrack(Song& song, int track);

}  // namespace cx
