#pragma once
// The Track List's nine columns and the text each shows for a track. Plain C++: the texts come
// from the track record's summary fields only, so a row costs the same for an empty track and
// for one with a million events.

#include <array>
#include <cstdint>
#include <string>

namespace cx {
struct Song;
class PatchNameSource;
}  // namespace cx

namespace cx::ui {

enum TrackColumn : int {
    kColIndex = 0,
    kColName = 1,
    kColInstrument = 2,
    kColChannel = 3,
    kColPort = 4,
    kColPatch = 5,
    kColMark = 6,  // muted, punch-in or playing
    kColTime = 7,
    kColEvents = 8,
};
inline constexpr int kColumnCount = 9;

struct ColumnSpec {
    const char* header;  // the mark column's header is the check mark glyph
    int widthChars;
    bool editable;  // in place, with the edit box
    bool rightAligned;
    int editLimit;  // characters the edit box takes
};

const std::array<ColumnSpec, kColumnCount>& Columns();

// The mark column shows this for a track that is neither muted nor a punch-in track: the check
// mark, drawn as the symbol font's character 0xFC.
inline constexpr const char* kCheckMarkText = "\xFC";

// The cell's text. The Time column follows the time format: whole measures, rounded up, when it
// counts measures, else whole beats, rounded up.
std::string CellText(const Song& song, int track, int column, const PatchNameSource& patches);

// A track's length in the Time column's unit.
uint32_t TrackLengthInUnits(const Song& song, uint32_t ticks);

}  // namespace cx::ui
