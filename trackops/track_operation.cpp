#include "trackops/track_operation.h"

#include "song/helpers.h"
#include "song/host.h"
#include "song/song.h"
#include "song/undo.h"

namespace cx {

std::string RangeMessage(IntRange range) {
    return Message(kMsgValueRange).Format({range.min, range.max});
}

OpReport RunOnTracks(Song& song, const std::vector<int>& selected, OperationRegion region,
                     const TrackRoutine& routine) {
    OpReport report;
    const std::vector<int> tracks = OperationTracks(song, selected, region);
    if (tracks.empty()) return report;
    WaitCursor wait;
    UndoBegin(song, false);
    ShowOperationProgress(0, static_cast<uint16_t>(tracks.size()), 0);
    // Saving every track first means a shortage of memory is found before anything changed,
    // so the song is never left half done with no way back.
    for (const int track : tracks) {
        LockNotes(song, track, true);
        if (UndoSaveFailed(song, track)) {
            UndoEnd(song);
            UndoBegin(song, true);
            UndoEnd(song);
            ShowOperationProgress(0, 0, 0);
            ShowInfo(kMsgNoMemoryForUndo);
            report.result = 1;
            return report;
        }
    }
    uint16_t done = 0;
    for (const int track : tracks) {
        if (routine(song, track)) report.tracks.push_back(track);
        ShowOperationProgress(++done, 0xFFFF, 0);
    }
    UndoEnd(song);
    ShowOperationProgress(0, 0, 0);
    return report;
}

Event* OpenTrackForChange(Song& song, int track) {
    return LockNotes(song, track, true);
}

void CommitTrack(Song& song, int track, bool moved) {
    if (moved) SortTrackEvents(song, track);
    UnlockNotes(song, track, true);
}

}  // namespace cx
