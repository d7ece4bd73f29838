#pragma once
// Copy Track and Paste Track: the tracks selected in the Track List go to the program's
// clipboard as a Standard MIDI File image, and such an image comes back as new tracks just
// before the current track. Results are 0 for success and 1 for failure; every message is
// shown here.

#include "song/song.h"

namespace cx {

inline constexpr const char* kMsgClipboardNoData =
    "Cannot get the data from the clipboard - the desktop reported an error.";
inline constexpr const char* kMsgClipboardReadError =
    "An error occured reading the data from the clipboard.";

// Packs every track and replaces the clipboard's contents with the selected tracks.
int CopyTracks(Song& song);

// Reads the clipboard's "Standard MIDI File" image into new tracks put just before the current
// track in the image's order, or after the last track when the empty slot after it is current.
// Cannot be undone (Undo is unavailable afterwards); a failed paste leaves the tracks as they
// were. Sends MsgSongChanged (0) on success.
int PasteTracks(Song& song);

}  // namespace cx
