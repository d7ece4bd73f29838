#pragma once
// Reading Standard MIDI Files into the song: opening a song, merging a file's tracks after the
// song's last track, and reading a song image held in memory (the clipboard's tracks).
// Questions and messages go through the host; results are 0 for success and 1 for failure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/byte_source.h"
#include "song/song.h"

namespace cx {

inline constexpr const char* kMsgOpenFileError = "An error occured opening the file: %s";
inline constexpr const char* kMsgOpenClipboardFile = "An error occured opening the clipboard file.";
inline constexpr const char* kMsgAskSearchHeader =
    "This file does not start with a valid MIDI file header.  Continue to search for the header?";
inline constexpr const char* kMsgNoHeader = "No valid MIDI file header could be found.";
inline constexpr const char* kMsgHeaderTooShort =
    "The MIDI file header is too short.  This MIDI file is not usable.";
inline constexpr const char* kMsgAskUnsupportedFormat =
    "Unsupported MIDI file format: %d\nIt may be possible to load the file, however manual\n"
    "editing will probably be needed.  Continue?";
inline constexpr const char* kMsgAskTrackLimit =
    "Only the first %d of %d tracks will be loaded. Continue?";
inline constexpr const char* kMsgZeroTimebase =
    "The MIDI file header gives a timebase of 0 ticks.  This MIDI file is not usable.";
inline constexpr const char* kMsgAskSearchTrack =
    "Couldn't find track header for track %d.\nContinue to search for the header?";
inline constexpr const char* kMsgNoTrackHeader = "No valid track header could be found.";
inline constexpr const char* kMsgTrackNoMemory = "There's not enough memory to load track %d";
inline constexpr const char* kMsgTrackShortRead =
    "An error occured trying to read track %d.  There may be a problem with the file.";
inline constexpr const char* kMsgTrackTooBig = "Track %d is too big for Cantabrix to handle.";
inline constexpr const char* kMsgAskSearchWaveTrack =
    "Couldn't find the header for the Wave track.  Continue to search for the header?";
inline constexpr const char* kMsgTempoOutsideTrackZero =
    "There are Tempo and/or Time Signature events in track %d.  These should only be in track "
    "zero.";
inline constexpr const char* kMsgMidiInTrackZero =
    "Track zero should not contain any MIDI events, and it does.  Track zero should only contain "
    "Tempo, Time Signature and Text events.";
inline constexpr const char* kMsgTrackHasSysEx =
    "Track %d contains MIDI System Exclusive messages.";

// What the header of the last file read said.
struct SmfFileInfo {
    uint16_t format = 0;
    uint16_t announcedTracks = 0;  // the track count of the header, the wave track included
    uint16_t division = 0;         // as it stands in the header
    bool smpte = false;            // the division counts frames and ticks per frame
    bool waveTrack = false;        // a wave track was read
};

// Reads the file at `path` as a new song (the song's file name becomes `path`). A failure
// leaves an empty new song.
int OpenSong(Song& song, const std::string& path, SmfFileInfo* info = nullptr);
// Flat names of accidentals for a key with flats (or when the options ask for flats), sharp
// names otherwise.
void ChooseNoteNames(Song& song);

// Appends the file's tracks after the song's last track, rescaled to the song's timebase. A
// failure leaves the song as it was.
int MergeSong(Song& song, const std::string& path, SmfFileInfo* info = nullptr);

// Reads a complete Standard MIDI File held in memory into the slots from `firstSlot` on, in
// clipboard mode: no wave track, WAVE events dropped, times in the song's timebase, no
// conformance warnings.
int ReadSongImage(Song& song, const uint8_t* data, size_t size, int firstSlot);

// The reading loop shared by the three above, on a file already read into memory.
int ReadTracks(Song& song, ByteSource& source, int firstSlot, bool clipboard,
               SmfFileInfo* info = nullptr);

// True when `name` names an existing file, trying it also with the extension of `pattern`
// ("*.MID": ".MID", then ".mid") appended; on success `name` becomes the file's full path.
bool FindSongFile(std::string& name, std::string_view pattern = "*.MID");

}  // namespace cx
