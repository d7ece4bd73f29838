#pragma once
// Small conversions between the core's texts and Qt's.

#include <QString>
#include <string>
#include <string_view>

#include "song/string_table.h"

namespace cx::ui {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The caption of every message box.
inline QString BoxCaption() {
    return ToQString(kBoxCaption);
}

// A song's name as the title shows it: the file name without its folder, "Untitled" for none.
inline QString SongTitleName(const std::string& path) {
    if (path.empty()) return QStringLiteral("Untitled");
    const size_t slash = path.find_last_of('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace cx::ui
