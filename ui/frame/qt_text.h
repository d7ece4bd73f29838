#pragma once
// Small conversions between the core's texts and Qt's.

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

#include "song/string_table.h"

namespace cx::ui {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The texts of a song (track names, instruments, patch names) are bytes; each shows as the
// character of its code, and a character goes back as its code.
inline QString FromSongText(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToSongText(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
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
