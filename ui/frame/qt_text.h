#pragma once
// Small conversions between the core's texts and Qt's.

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

#include "options/settings.h"
#include "song/song_text.h"
#include "song/string_table.h"
#include "ui/app/program_options.h"

namespace cx::ui {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The texts of a song (track names, instruments, text events, patch names) are bytes; they
// show through the core's one conversion under the TextEncoding option, so every window reads
// them alike. A typed text goes back in the encoding of the text it replaces where it can.
inline QString FromSongText(std::string_view text) {
    return ToQString(SongTextToUtf8(text, TextEncodingSetting(ProgramOptions().textEncoding)));
}

inline std::string ToSongText(const QString& text, std::string_view replaced) {
    const QByteArray utf8 = text.toUtf8();
    return SongTextFromUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())),
                            replaced, TextEncodingSetting(ProgramOptions().textEncoding));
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
