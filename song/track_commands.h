#pragma once
// The Edit menu's whole-track commands while the Track List is active: Clear Track, Delete
// Track and New Track, each in one undo bracket. They act on the tracks selected in the Track
// List (the tracks' selected flags). Copying and pasting tracks goes through the song files
// (files/track_clipboard.h).

namespace cx {

struct Song;

// Every selected track becomes an empty track with a reset record: no name, no instrument,
// the default port and adjustments. Each one is announced with MsgTrackChanged; Undo brings
// the events, the names and the pool contents back. The tracks stay selected.
void ClearTracks(Song& song);

// Removes every selected track; the tracks after it move up. Sends MsgSongChanged (0). With no
// track selected nothing happens (Clear Track likewise), and Undo keeps what it had.
void DeleteTracks(Song& song);

// Inserts one empty track before `slot`. 0 on success, 1 when the song would reach 64 tracks
// (nothing changes then, and the last command can still be undone). Sends MsgSongChanged (0)
// after an insertion.
int NewTrack(Song& song, int slot);

// Moves the `count` tracks from slot `from` on to just before slot `before` (which lies before
// `from`), keeping their order; the tracks between shift up. The tracks' records move whole,
// with everything they own.
void MoveTracksBefore(Song& song, int from, int count, int before);

}  // namespace cx
