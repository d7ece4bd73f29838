/*
 * Derives the grid's cells from the song: measure numbers and ticks are converted both ways, and a
 * cell's symbol combines the track's measure map with the section test. Callers use 0-based
 * measures throughout; the song's own measure and beat bases are added or taken off only in
 * MeasureStart and MeasureOf.
 */
#include "ui/songview/song_cells.h"

#include <algorithm>

#include "song/musical_time.h"
#include "song/song.h"

namespace cx::ui {

int ShownMeasures(const Track& track) {
    // The map has one byte beyond the track's end measure, which is never drawn.
    return track.measureMap.empty() ? 0 : static_cast<int>(track.measureMap.size()) - 1;
}

bool CellHasEvents(const Track& track, int measure) {
    return measure >= 0 && measure < ShownMeasures(track) &&
           track.measureMap[static_cast<size_t>(measure)] != 0;
}

uint32_t MeasureStart(const Song& song, int measure) {
    const TimeSigMap& map = song.timeSigMap;
    // With a measure base of 1, measure 4 here is looked up as measure 5 at the song's first beat.
    return MBTToTicks(song, measure + map.measureBase, map.beatBase, 0);
}

uint32_t MeasureLastTick(const Song& song, int measure) {
    const uint32_t start = MeasureStart(song, measure);
    const uint32_t next = MeasureStart(song, measure + 1);
    // Past the last measure a time can name, the measure runs to the open end.
    return next > start ? next - 1 : kOpenEnd;
}

int MeasureOf(const Song& song, uint32_t time) {
    const MBT mbt = TicksToMBT(song, time);
    // A measure number below the base would give a negative index, so the result stops at 0.
    return std::max(0, int{mbt.measure} - int{song.timeSigMap.measureBase});
}

int SongEndMeasure(const Song& song) {
    return MeasureOf(song, SongLength(song));
}

bool CellInSection(const Song& song, int track, int measure) {
    if (track < 0 || track >= song.trackCount || !song.tracks[track].selected) return false;
    const uint32_t start = MeasureStart(song, measure);
    // The start alone decides: a From in mid-measure leaves that measure outside.
    return start >= song.fromTime && start <= song.toTime;
}

char CellSymbol(bool events, bool inSection) {
    if (inSection) return events ? 'n' : 'o';
    return events ? 'u' : 'w';
}

char CellSymbol(const Song& song, int track, int measure) {
    const bool events =
        track >= 0 && track < song.trackCount && CellHasEvents(song.tracks[track], measure);
    return CellSymbol(events, CellInSection(song, track, measure));
}

}  // namespace cx::ui
