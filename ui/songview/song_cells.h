#pragma once
// What the Song View's grid shows, without a window: which measure cells of a track hold the
// start of an event, which lie inside the section (From..To on the selected tracks), and the
// measure arithmetic the window's mouse and scrolling work in. The cells are read from each
// track's measure map, which the song model keeps up to date whenever a track changes, so
// nothing here walks events.

#include <cstdint>

namespace cx {
struct Song;
struct Track;
}  // namespace cx

namespace cx::ui {

// The measures of a track the grid draws from its map: up to the measure that holds the
// track's end (the one before it when the end falls on a measure start). Later measures show
// as empty.
int ShownMeasures(const Track& track);
bool CellHasEvents(const Track& track, int measure);

// The first tick of a measure (0-based) and its last tick.
uint32_t MeasureStart(const Song& song, int measure);
uint32_t MeasureLastTick(const Song& song, int measure);
// The 0-based measure that holds a time.
int MeasureOf(const Song& song, uint32_t time);
// The measure that holds the end of the song: the horizontal scroll range runs to the one
// before it.
int SongEndMeasure(const Song& song);

// Inside the section: the track is selected and the measure starts within From..To.
bool CellInSection(const Song& song, int track, int measure);

// The glyph of a cell as the old symbol font had it: 'u' / 'w' outside the section with and
// without events, 'n' / 'o' inside it.
char CellSymbol(bool events, bool inSection);
char CellSymbol(const Song& song, int track, int measure);

}  // namespace cx::ui
