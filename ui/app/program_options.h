#pragma once
// The options of the running program: read from the settings file at start-up, changed by the
// menus and dialogs, written back at exit. The program's song is read, shown and written under
// them; nothing below the windows reaches for them.

#include "options/settings.h"
#include "ui/app/recent_files.h"

namespace cx {

Settings& ProgramOptions();

// The four most recently used song files, most recent first (empty slots last).
inline ui::RecentFileList& RecentFiles() {
    return ProgramOptions().recentFiles;
}

}  // namespace cx
