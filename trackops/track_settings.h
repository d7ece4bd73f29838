#pragma once
// A track's record as the Track List edits it: name, instrument, channel and port, each in one
// undo bracket and through the song model's operations (so that every changed track is
// announced with a TrackChanged notice); and the mute, solo and punch-in marks, which the
// song's undo does not keep. A track the change would leave as it is stays alone; the empty slot
// after the last track takes a name, instrument, channel or port (it becomes a track) but no mark.

#include <string_view>
#include <vector>

#include "trackops/op_report.h"

namespace cx {

struct Song;

// Names longer than a track record holds are cut.
OpReport RenameTrack(Song& song, const std::vector<int>& tracks, std::string_view name);
OpReport SetTrackInstrument(Song& song, const std::vector<int>& tracks, std::string_view name);

// `channel` counts from 0 and is clamped to 0..15. Every channel event of the tracks moves to
// it; a track without channel events keeps it as the channel it was given.
OpReport SetTrackChannel(Song& song, const std::vector<int>& tracks, int channel);

// `port` counts from 0 and is clamped to the ports there are (`outputPorts`, at most 16).
OpReport SetTrackPort(Song& song, const std::vector<int>& tracks, int port, int outputPorts);

// Toggles the muted or the punch-in flag of each track; each change is announced with
// a TrackChanged notice.
OpReport MuteTrack(Song& song, const std::vector<int>& tracks);
OpReport PunchTrack(Song& song, const std::vector<int>& tracks);

// Mutes every track but `solo` and unmutes it; when all the others are muted already, unmutes
// every track instead. Nothing is announced: the whole list shows the change.
OpReport SoloTrack(Song& song, int solo);

}  // namespace cx
