#include "trackops/track_commands.h"

#include <algorithm>
#include <array>

#include "song/host.h"
#include "song/song.h"
#include "song/track_edit.h"
#include "song/undo.h"

namespace cx {

namespace {

// Which of the song's tracks the list names; slots past the last track are no tracks to act on.
std::array<bool, kMaxTracks> Marks(const Song& song, const std::vector<int>& tracks) {
    std::array<bool, kMaxTracks> marked{};
    for (const int track : tracks)
        if (track >= 0 && track < song.trackCount) marked[static_cast<size_t>(track)] = true;
    return marked;
}

bool Any(const std::array<bool, kMaxTracks>& marked) {
    return std::find(marked.begin(), marked.end(), true) != marked.end();
}

}  // namespace

std::vector<int> TracksWithSelectedFlag(const Song& song) {
    std::vector<int> tracks;
    for (int i = 0; i < song.trackCount; ++i)
        if (song.tracks[static_cast<size_t>(i)].selected) tracks.push_back(i);
    return tracks;
}

OpReport ClearTracks(Song& song, const std::vector<int>& tracks) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    const std::array<bool, kMaxTracks> marked = Marks(song, tracks);
    // A command with nothing to act on leaves the undo state of the last one alone.
    if (!Any(marked)) return report;
    const UndoBracket bracket(song);
    for (int i = 0; i < song.trackCount; ++i) {
        if (!marked[static_cast<size_t>(i)]) continue;
        const uint16_t selected = song.tracks[static_cast<size_t>(i)].selected;
        UndoClrTrk(song, i);
        ClearTrackSlot(song, i, true);
        // The selection is the Track List's, not part of what the track holds.
        song.tracks[static_cast<size_t>(i)].selected = selected;
        // An empty NoteArray and pool, so that the cleared track stays a track of the song.
        TrackEdit(song, i).Commit();
        report.tracks.push_back(i);
    }
    return report;
}

void RemoveTrackSlot(Song& song, int slot) {
    UndoDelTrk(song, slot);
    ClearTrackSlot(song, slot, true);
    auto first = song.tracks.begin() + slot;
    std::move(first + 1, song.tracks.end(), first);
    ClearTrackSlot(song, kMaxTracks - 1, false);
    --song.trackCount;
}

OpReport DeleteTracks(Song& song, const std::vector<int>& tracks) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    // The marks are taken first: the walk moves the records it has not reached yet.
    const std::array<bool, kMaxTracks> marked = Marks(song, tracks);
    if (!Any(marked)) return report;
    UndoBracket bracket(song);
    int original = 0;  // the slot the track at `slot` had before the first deletion
    for (int slot = 0; slot < song.trackCount; ++original) {
        if (!marked[static_cast<size_t>(original)]) {
            ++slot;
            continue;
        }
        RemoveTrackSlot(song, slot);
        report.tracks.push_back(original);
    }
    song.songChanged = true;
    RecountSelection(song);
    bracket.Close();
    report.tableChanged = true;
    Notify(song, SongChange::Song(false));
    return report;
}

OpReport NewTrack(Song& song, int slot) {
    OpReport report;
    const CollectedMessages said(song.messages, report.messages);
    if (slot < 0 || slot > song.trackCount || song.trackCount + 1 >= kMaxTracks) {
        report.result = 1;
        return report;
    }
    {
        const UndoBracket bracket(song);
        report.result = InsertTrackSlots(song, slot, 1);
    }
    if (report.result == 0) {
        report.tracks.push_back(slot);
        report.tableChanged = true;
    }
    Notify(song, SongChange::Song(false));
    return report;
}

void MoveTracksBefore(Song& song, int from, int count, int before) {
    if (count <= 0 || before < 0 || before >= from || from + count > kMaxTracks) return;
    auto base = song.tracks.begin();
    std::rotate(base + before, base + from, base + from + count);
}

}  // namespace cx
