#pragma once
// The patch-set file (settings.ini): "[List of Patch Sets]" with NumSets and Set1..SetN naming
// the sets, and one section per set whose keys 0..127 name the programs (patches without a
// bank); a key PROGRAM/BANK names the patch of that program in bank 0..127. There may be two of
// them, the installed one and the user's; a set the user's file defines replaces the installed
// set of the same name. A line this reader cannot use is skipped with a message that names the
// file and the line; nothing in a file stops the program.

#include <string>
#include <string_view>
#include <vector>

#include "patches/patch_set.h"

namespace cx {

inline constexpr const char* kPatchSetFileName = "settings.ini";

struct PatchSetFileResult {
    std::vector<PatchSet> sets;
    std::vector<std::string> messages;  // one per skipped line or set, in file order
};

// The sets of one file's text, at most `room` of them. `fileName` is only for the messages.
PatchSetFileResult ParsePatchSetFile(std::string_view text, std::string_view fileName,
                                     size_t room = kMaxPatchSets);

// The whole table: the built-in sets, then the sets of each file in turn (a missing file adds
// nothing), at most kMaxPatchSets in all. Messages are appended to `messages`.
std::vector<PatchSet> LoadPatchSetTable(const std::vector<std::string>& files,
                                        std::vector<std::string>& messages);

// Where the files are looked for: the installed data folder, then the user's configuration
// folder ($XDG_CONFIG_HOME/cantabrix, else ~/.config/cantabrix); `extraFolders` (the program's
// own folder, say) come between the two.
std::vector<std::string> PatchSetFiles(const std::vector<std::string>& extraFolders = {});

// The folders of the files an installation of the program in `programFolder` ships, for
// PatchSetFiles: PREFIX/share/cantabrix for a program in PREFIX/bin (where cmake --install and
// the package put them, whatever prefix the build was configured for), then the program's own
// folder (where the installer puts them).
std::vector<std::string> ProgramDataFolders(const std::string& programFolder);

}  // namespace cx
