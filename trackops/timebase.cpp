/*
 * Converts a song to another tick resolution by scaling its stored tick counts by new over old.
 * RescaleTimebase checks the request, then has RunOnTracks call a routine for each track; the
 * first call also converts the song's own times, and each call scales the track's end, event times
 * and note lengths.
 */
#include "trackops/timebase.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "song/helpers.h"
#include "song/song.h"
#include "song/undo.h"
#include "trackops/track_operation.h"
#include "trackops/value_ops.h"

namespace cx {

namespace {

// kOpenEnd is a marker, not a tick count, so scaling it would turn an open end into a real time.
// Going from 120 to 192, tick 480 becomes 480 * 192 / 120 = 768.
uint32_t Rescaled(uint32_t value, uint32_t to, uint32_t from) {
    return value == kOpenEnd ? value : MulDivUnsigned(value, to, from);
}

void RescaleSongTimes(Song& song, uint16_t to) {
    const uint16_t from = song.ticksPerBeat;
    song.fromTime = Rescaled(song.fromTime, to, from);
    song.toTime = Rescaled(song.toTime, to, from);
    song.wavePrepTime = Rescaled(song.wavePrepTime, to, from);
    song.ticksPerBeat = to;
    song.songChanged = true;
}

}  // namespace

int TimebaseIndex(uint16_t ticksPerBeat) {
    const auto* found = std::find(kTimebases.begin(), kTimebases.end(), ticksPerBeat);
    return found == kTimebases.end() ? -1 : static_cast<int>(found - kTimebases.begin());
}

OpReport RescaleTimebase(Song& song, uint16_t ticksPerBeat) {
    // Kept in a local because the first track's pass overwrites song.ticksPerBeat, while later
    // tracks still need the old value.
    const uint16_t from = song.ticksPerBeat;
    if (ticksPerBeat == from || TimebaseIndex(ticksPerBeat) < 0 || from == 0) return {};
    std::vector<int> all(static_cast<size_t>(song.trackCount));
    std::iota(all.begin(), all.end(), 0);
    TransformParams times{TransformKind::EventStartingTime, 0, 0, ticksPerBeat, from};
    TransformParams lengths{TransformKind::NoteLength, 0, 0, ticksPerBeat, from};
    bool timesDone = false;
    OpReport report = RunOnTracks(song, all, OperationRegion::EntireTracks, [&](Song& s, int t) {
        // The song's times go first, inside the bracket, so that each track's measures are
        // counted under the new timebase as it is committed.
        if (!timesDone) {
            UndoSongTimesSave(s);
            RescaleSongTimes(s, ticksPerBeat);
            timesDone = true;
        }
        Track& track = s.tracks[static_cast<size_t>(t)];
        track.endOfTrack = Rescaled(track.endOfTrack, ticksPerBeat, from);
        TransformTrack(s, t, OperationRegion::EntireTracks, times);
        TransformTrack(s, t, OperationRegion::EntireTracks, lengths);
        return true;
    });
    // With no track to visit, RunOnTracks returns without opening a bracket or calling the
    // routine, so the song's times are converted here.
    if (!report.Failed() && !timesDone) {
        const UndoBracket bracket(song);
        UndoSongTimesSave(song);
        RescaleSongTimes(song, ticksPerBeat);
    }
    return report;
}

}  // namespace cx
