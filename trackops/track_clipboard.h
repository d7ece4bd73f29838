#pragma once
// Copy Track and Paste Track: the selected tracks go to the program's clipboard as a Standard
// MIDI File image, and such an image comes back as new tracks just before the current track.
// Every message is shown here.

#include "song/song.h"
#include "trackops/op_report.h"

namespace cx {

inline constexpr const char* kMsgClipboardNoData =
    "Cannot get the data from the clipboard - the desktop reported an error.";
inline constexpr const char* kMsgClipboardReadError =
    "An error occured reading the data from the clipboard.";

// Packs every track and replaces the clipboard's contents with the tracks whose selected flag
// is set: the image writer picks them itself, as Save writes every track.
OpReport CopyTracks(Song& song);

// Reads the clipboard's "Standard MIDI File" image into new tracks put just before the current
// track in the image's order, or after the last track when the empty slot after it is current.
// Cannot be undone (Undo is unavailable afterwards); a failed paste leaves the tracks as they
// were. Sends a SongChanged notice on success; the report names the slots of the new tracks.
OpReport PasteTracks(Song& song);

}  // namespace cx
