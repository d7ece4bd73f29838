/*
 * Enters one event in time order: InsertEvent secures the undo copy and the room first, shifts the
 * later events up one slot, then commits the edit inside the bracket.
 */
#include "trackops/insert_note.h"

#include <algorithm>
#include <string>

#include "song/song.h"
#include "song/track_edit.h"
#include "song/undo.h"
#include "trackops/commit_take.h"
#include "trackops/track_operation.h"

namespace cx {

OpReport InsertEvent(Song& song, int track, const Event& event) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    if (track < 0 || (track >= song.trackCount && !song.IsNewTrackSlot(track))) {
        report.result = 1;
        return report;
    }
    UndoBracket bracket(song);
    TrackEdit edit(song, track);
    Track& t = edit.track();
    const uint32_t count = t.noteCount;
    // Room to grow by half, so that a run of steps does not copy the track for every note.
    const int64_t wanted = int64_t{count} + 1;
    // Both can fail, so they come before any event moves. A full track of 100 events asks for 101
    // + 50 + 16 = 167.
    if (UndoSaveFailed(song, track) ||
        (t.noteCapacity() < wanted && ReserveNotes(song, track, wanted + count / 2 + 16) != 0)) {
        edit.CloseWithoutCommit();
        bracket.Close();
        song.messages.Say(kMsgTrackTooBig);
        report.result = 1;
        return report;
    }
    // Taken after ReserveNotes, which can replace the array.
    Event* notes = edit.notes();
    // Among times 10, 20, 20, 30 a new 20 goes in at index 3, before the 30.
    Event* at = std::upper_bound(notes, notes + count, event.time,
                                 [](uint32_t time, const Event& e) { return time < e.time; });
    std::move_backward(at, notes + count, notes + count + 1);
    *at = event;
    // The event enters unselected, whatever the caller's copy says.
    at->flags &= static_cast<uint8_t>(~kSelectedFlag);
    t.noteCount = count + 1;
    NameNewTrack(song, track);
    edit.Commit();
    bracket.Close();
    report.tracks.push_back(track);
    return report;
}

void NameNewTrack(Song& song, int track) {
    Track& t = song.tracks[static_cast<size_t>(track)];
    if (!song.IsNewTrackSlot(track) || !t.name.empty()) return;
    t.name = "Track " + std::to_string(track);
}

}  // namespace cx
