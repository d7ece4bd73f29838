#pragma once
// Writing the song as a Standard MIDI File: to a song file (Save and Save As) or as a song
// image of the selected tracks to the clipboard (Copy Track). Results are 0 for success and 1
// for failure; every message goes to the song's messages.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"

namespace cx {

inline constexpr const char* kMsgWriteClipboardError =
    "An error occured while writing the data to the clipboard.";
inline constexpr const char* kMsgWriteFileError =
    "An error occured while writing the song to the file: %s";
inline constexpr const char* kMsgCreateFileError =
    "An error occured while trying to create the file: %s";
inline constexpr const char* kMsgMessageTooLong =
    "Track %d holds a system exclusive or text event of %lu bytes, but a MIDI file can hold at "
    "most 268435455 bytes in one event.  The song was not written.";
inline constexpr const char* kMsgBadWaveNumber =
    "The track asks for wave number %d, but there are only %d waves in the file!";
inline constexpr const char* kMsgAskSaveTempoOutsideTrackZero =
    "Tempo & Time Signature events are in track %d and these should only be in track zero.  "
    "This means the file won't conform to the MIDI file specification, and may not be usable in "
    "other programs.  Save Anyway?";
inline constexpr const char* kMsgAskSaveMidiInTrackZero =
    "Track Zero shouldn't contain any MIDI events and it does.  This means the file won't "
    "conform to the MIDI file specification, and may not be usable in other programs.  Save "
    "anyway?";
inline constexpr const char* kMsgSpecificEvents =
    "Warning: Track %d contains Cantabrix specific events.  These will not be understood by "
    "other programs, although the file should be loadable.";

enum class WriteTarget { File, Clipboard };

// Where WriteSmf puts the bytes. Write is all or nothing: false when fewer bytes went out
// than asked.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual bool Write(const uint8_t* bytes, size_t count) = 0;
};

// A sink into memory that grows as it is written.
class MemorySink final : public ByteSink {
  public:
    explicit MemorySink(std::vector<uint8_t>& block) : block_(block) {}
    bool Write(const uint8_t* bytes, size_t count) override;

  private:
    std::vector<uint8_t>& block_;
};

// Packs every track, compacts the waves and writes the song: for the file target into the
// file at `path` (replaced only once the new contents are safely on disk, the old ones kept
// as the backup when that option is on; a success clears the song-changed flag), for the
// clipboard target as an image of the selected tracks stored in the clipboard slot under
// "Standard MIDI File". A failure puts why into `why` (the system's reason when a file could
// not be written).
int WriteSong(Song& song, WriteTarget target, const std::string& path = {},
              std::string* why = nullptr);

// WriteSong's file part, once the tracks are packed and the waves compacted.
int WriteSongToFile(Song& song, const std::string& path, std::string* why = nullptr);

// The header, the track chunks (all tracks for a file, the selected ones for the clipboard)
// and, for a file, the wave track.
int WriteSmf(const Song& song, WriteTarget target, ByteSink& sink);

// Renumbers the waves in the order the tracks first use them, rewrites the numbers in the
// PackedStreams, the NoteArrays and the events kept for Undo, and frees the waves that neither
// a track nor Undo uses.
void CompactWaves(Song& song);

// A file gets a wave track when the song has waves, and also when its tracks hold WAVE events
// but no waves are left: a reader that finds WAVE events takes the last chunk for the wave
// track, and without one would take a real track.
bool NeedsWaveTrack(const Song& song);

// What the user must be asked and told before the song is saved, under the file warnings of
// the song's options: the Yes/No questions in order (the save goes on only while each is
// answered Yes), then the warnings, which do not stop it.
struct SaveCheck {
    std::vector<ReportMessage> questions;
    Report warnings;
};
SaveCheck CheckSongBeforeSave(const Song& song);

// Save and Save As without their dialog, once the check was answered: WriteSong to `path`,
// which becomes the song's file name once it was written. A failure says so through the
// song's messages (the program's text with the system's reason under it) and puts the reason
// into `why`.
int SaveSong(Song& song, const std::string& path, std::string* why = nullptr);

// The backup of a song file: the same name with the extension ".bak".
std::string BackupName(const std::string& path);
// The backup a save of `path` keeps: BackupName, but for a backup file saved over itself one
// name further (song.bak keeps song.bak.bak), so that its old contents stay.
std::string BackupForSave(const std::string& path);

}  // namespace cx
