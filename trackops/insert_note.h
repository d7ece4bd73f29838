#pragma once
// One event entered into a track at its time, after the events already there at that time, in
// an undo bracket of its own (each step of step recording is undone alone).

#include "song/event.h"
#include "trackops/op_report.h"

namespace cx {

struct Song;

// Fails (with the growth message) when the track cannot take one more event; a track that is
// the empty slot after the last becomes a track of the song.
OpReport InsertEvent(Song& song, int track, const Event& event);

}  // namespace cx
