/*
 * Keeps the recent songs in order and builds their menu labels.
 */
#include "ui/app/recent_files.h"

#include <algorithm>

#include "config/settings_file.h"

namespace cx::ui {

void AddRecentFile(RecentFileList& list, const std::string& path) {
    if (path.empty() || path.size() > kRecentFileChars) return;
    auto found = std::find(list.begin(), list.end(), path);
    // A new path reuses the last slot: [A, B, C, D] rotates to [D, A, B, C], then D is
    // overwritten.
    if (found == list.end()) found = list.end() - 1;
    std::rotate(list.begin(), found, found + 1);
    list.front() = path;
}

std::string RecentFileLabel(const RecentFileList& list, size_t index) {
    std::string label = "&" + std::to_string(index + 1) + " ";
    for (const char c : list.at(index)) {
        label += c;
        // A single & would mark a mnemonic.
        if (c == '&') label += '&';
    }
    return label;
}

}  // namespace cx::ui
