#pragma once
// The File menu's list of the four songs opened last.

#include <array>
#include <string>

namespace cx::ui {

using RecentFileList = std::array<std::string, 4>;

// Puts `path` at the front: an entry already in the list moves there, otherwise the oldest
// drops out. Paths are compared as they are, since the file system tells case apart. A path too
// long for the settings file's slot is left out, as it could not be opened again from there.
void AddRecentFile(RecentFileList& list, const std::string& path);

// The menu label of entry `index` (0 to 3): "&1 path"; an ampersand in the path is shown as one.
std::string RecentFileLabel(const RecentFileList& list, size_t index);

}  // namespace cx::ui
