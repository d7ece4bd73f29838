#pragma once
// What one row of the Event List says about its event, as pieces placed in character widths
// from the row's left edge. Only the rows in sight are ever formatted.

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "song/event.h"

#include "options/settings.h"
#include "song/song.h"

namespace cx {
class PatchNameSource;
}

namespace cx::ui {

struct RowPiece {
    int x = 0;      // in CharWidth units from the row's left edge
    int width = 0;  // for right-aligned pieces: the field they end in; 0 for left-aligned
    QString text;
};

struct RowContext {
    const Song* song = nullptr;
    int track = 0;
    const PatchNameSource* patches = nullptr;
    int patchBase = 1;
    int rowChars = 54;  // how many character widths the row has room for
    NoteNames noteNames{};
};

// The note names the editors show: flats when the option says so, or when it follows the key
// and the song's key has flats; sharps otherwise.
NoteNames EditorNoteNames(const Song& song, const Settings& options);

inline constexpr int kDataX = 26;  // where the data field starts

// The seven-character type name of a status (and text type).
QString EventTypeName(uint8_t status, uint8_t textType);
// A controller as "%d: %s" with its name, or "#%d" when it has none.
QString ControllerLabel(int number);

std::vector<RowPiece> EventRowPieces(const RowContext& context, const Event& event);
// The pieces joined into one line (for tests and the picture's reader), blanks between.
QString EventRowLine(const std::vector<RowPiece>& pieces);

}  // namespace cx::ui
