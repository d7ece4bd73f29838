#pragma once
// Import of Ad Lib ROL files: a tempo track and one track per voice, with a MIDI patch chosen
// for every instrument name of the file.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/profile_section.h"
#include "song/song.h"

namespace cx {

inline constexpr const char* kMsgRolCannotOpen = "Cannot open ROL file %s";
inline constexpr const char* kMsgRolImportFailed = "An error occured while importing the ROL file.";
inline constexpr const char* kMsgRolMissingTempo =
    "Missing start of tempo events marker.  Continue anyway?";
inline constexpr const char* kMsgRolMissingNotes =
    "Missing start of note events marker.  Continue anyway?";
inline constexpr const char* kMsgRolMissingInstruments =
    "Missing start of instruments events marker.  Continue anyway?";
inline constexpr const char* kMsgRolMissingVolumes =
    "Missing start of volume events marker.  Continue anyway?";
inline constexpr const char* kMsgRolMissingPitches =
    "Missing start of pitch events marker.  Continue anyway?";

// The settings section that remembers a patch per instrument name.
inline constexpr std::string_view kRolSettingsSection = "ROLImport";

inline constexpr int kRolVoices = 11;

struct RolInstrument {
    std::string name;
    uint8_t patch = 0;  // 0..127, as sent (without PatchBse)
};

// The instruments in order of first appearance. An instrument's index is its position; until
// ApplyRolPatches runs, every program change of the import carries that index in its value.
using RolInstrumentList = std::vector<RolInstrument>;

// Reads the file into tracks 0..11 of a new song (after NewSong) and fills the instrument list,
// with the patches remembered in `settings`. 0 on success, 1 after a message.
int ReadRol(Song& song, const std::string& path, const ProfileSection& settings,
            RolInstrumentList& instruments);
// The same from the file's bytes; `fileName` becomes track 0's name.
int ReadRolFromMemory(Song& song, std::span<const uint8_t> file, std::string_view fileName,
                      const ProfileSection& settings, RolInstrumentList& instruments);

// Writes the chosen patches into the program changes of tracks 1..11 and, with the setting
// ROLSvPat, into `settings` where they differ from the stored ones.
void ApplyRolPatches(Song& song, const RolInstrumentList& instruments, ProfileSection& settings);

// The patch dialog's line for instrument i: name, patch as shown (counted from `patchBase`, the
// setting PatchBse) and index, separated by tabs.
std::string RolListLine(const RolInstrumentList& instruments, size_t index, int patchBase);
// A patch number as typed in the dialog (counted from `patchBase`) as a patch 0..127.
uint8_t RolPatchFromShown(int64_t shown, int patchBase);

// Plays the part of the patch dialog: adjusts the patches, false to cancel.
using RolPatchChooser = std::function<bool(RolInstrumentList& instruments)>;

// The import once the file is chosen: a new song without undo, ReadRol, the choice of
// patches, ApplyRolPatches. After a failed read or a cancel the song is new and empty again.
// 0 on success, 1 otherwise.
int ImportRol(Song& song, const std::string& path, ProfileSection& settings,
              const RolPatchChooser& choose);

}  // namespace cx
