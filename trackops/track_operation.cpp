#include "trackops/track_operation.h"

#include <cstring>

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
    const CollectedMessages said(song.messages, report.messages);
    const std::vector<int> tracks = OperationTracks(song, selected, region);
    if (tracks.empty()) return report;
    WaitCursor wait;
    // The windows hear of the changed tracks once the operation is done.
    NoticeBatch notices(song.notices);
    UndoBracket bracket(song);
    ShowOperationProgress(0, static_cast<uint16_t>(tracks.size()), 0);
    // Saving every track first means a shortage of memory is found before anything changed,
    // so the song is never left half done with no way back.
    for (const int track : tracks) {
        TrackEdit(song, track).CloseWithoutCommit();
        if (UndoSaveFailed(song, track)) {
            bracket.Discard();
            ShowOperationProgress(0, 0, 0);
            song.messages.Say(kMsgNoMemoryForUndo);
            report.result = 1;
            return report;
        }
    }
    uint16_t done = 0;
    for (const int track : tracks) {
        if (routine(song, track)) report.tracks.push_back(track);
        ShowOperationProgress(++done, 0xFFFF, 0);
    }
    bracket.Close();
    ShowOperationProgress(0, 0, 0);
    return report;
}

LongHandle CopyLongInTrack(Song& song, int track, const SubHeap* source, LongHandle handle) {
    const uint32_t size = source ? source->Size(handle) : 0;
    const LongHandle copy = AllocLong(song, track, size);
    // The source's bytes are looked up only now: the allocation may have grown its pool.
    if (copy != 0 && size > 0) std::memcpy(LockLong(song, track, copy), source->Data(handle), size);
    return copy;
}

}  // namespace cx
