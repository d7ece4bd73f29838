#pragma once
// The Edit menu's whole-track commands: Clear Track, Delete Track and New Track, each in one undo
// bracket. Copying and pasting tracks is in trackops/track_clipboard.h.

#include <vector>

#include "trackops/op_report.h"

namespace cx {

struct Song;

// The tracks whose selected flag is set (the Track List's selection as the song holds it), in
// slot order; the empty slot after the last track is never among them.
std::vector<int> TracksWithSelectedFlag(const Song& song);

// Every one of `tracks` becomes an empty track with a reset record: no name, no instrument,
// the default port and adjustments. Each one is announced with a TrackChanged notice; Undo brings
// the events, the names and the pool contents back. Selected tracks stay selected.
OpReport ClearTracks(Song& song, const std::vector<int>& tracks);

// Removes `tracks`; the tracks after each move up. Sends a SongChanged notice. With no track to
// remove nothing happens (Clear Track likewise), and Undo keeps what it had.
OpReport DeleteTracks(Song& song, const std::vector<int>& tracks);

// Inside an open undo bracket: hands the track to Undo and moves the tracks after it up.
void RemoveTrackSlot(Song& song, int slot);

// Inserts one empty track before `slot`. Fails when the song would reach 64 tracks (nothing
// changes then, and the last command can still be undone). Sends a SongChanged notice after an
// insertion.
OpReport NewTrack(Song& song, int slot);

// Moves the `count` tracks from slot `from` on to just before slot `before` (which lies before
// `from`), keeping their order; the tracks between shift up. The tracks' records move whole,
// with everything they own.
void MoveTracksBefore(Song& song, int from, int count, int before);

}  // namespace cx
