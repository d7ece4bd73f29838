#pragma once
// The program's settings file: its place, and the reading of every option at start-up and
// their writing at exit. The options themselves are the record of options/settings.h.

#include <array>
#include <string>
#include <string_view>

#include "config/profile_file.h"
#include "options/settings.h"

namespace cx {

// The engine's own default configuration: no input, port 0 the built-in synthesizer.
inline constexpr std::string_view kDefaultEngineConfig = "D0,65535";
// A settings file without a stored configuration configures nothing.
inline constexpr std::string_view kNoEngineConfig = "D0,0";

// Longest recent-file path kept: the slot holds this many characters.
inline constexpr size_t kRecentFileChars = 119;

// $XDG_CONFIG_HOME/cantabrix/cxseq.ini, else ~/.config/cantabrix/cxseq.ini; empty when there
// is no home folder either (the settings then live only in memory).
std::string SettingsFilePath();
// The program's settings file, read at the first call.
ProfileFile& SettingsFile();

// True when an option changed since start-up; every option toggle and every confirmed options
// dialog sets it. It decides whether the options are written at exit.
bool& SettingsDirty();
// At start-up: every "Editor" option, the colours, the input map, the recent files and the
// engine configuration into `options`. Only when no song file was named on the command line
// does the stored working folder become the current directory.
void ReadSettings(const ProfileFile& file, Settings& options, bool songOnCommandLine);
// What to tell the user once when the settings file is there but could not be read: which file,
// why, and where the changes go instead; empty when it was read.
std::string SettingsRefusalText(const ProfileFile& file);
// At exit: the working folder and the recent files of `options` always; every option, the
// engine's configuration `engineConfig` and the layout version only when something asks for it
// (an option changed, an old layout, a default that must be made explicit). Flushes the file;
// false when it could not be written.
bool WriteSettings(ProfileFile& file, Settings& options, std::string_view engineConfig);

}  // namespace cx
