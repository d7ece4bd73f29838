#include "song/track_commands.h"

#include <algorithm>
#include <array>

#include "song/host.h"
#include "song/song.h"
#include "song/undo.h"

namespace cx {

namespace {

// A command with nothing to act on leaves the undo state of the last one alone.
bool AnySelected(const Song& song) {
    for (int i = 0; i < song.trackCount; ++i)
        if (song.tracks[i].selected) return true;
    return false;
}

}  // namespace

void ClearTracks(Song& song) {
    if (!AnySelected(song)) return;
    UndoBegin(song, false);
    for (int i = 0; i < song.trackCount; ++i) {
        if (!song.tracks[i].selected) continue;
        const uint16_t selected = song.tracks[i].selected;
        UndoClrTrk(song, i);
        ClearTrackSlot(song, i, true);
        // The selection is the Track List's, not part of what the track holds.
        song.tracks[i].selected = selected;
        // An empty NoteArray and pool, so that the cleared track stays a track of the song.
        LockNotes(song, i, true);
        UnlockNotes(song, i, true);
    }
    UndoEnd(song);
}

void DeleteTracks(Song& song) {
    if (!AnySelected(song)) return;
    UndoBegin(song, false);
    // The marks are taken first: the walk moves the records it has not reached yet.
    std::array<bool, kMaxTracks> marked{};
    for (int i = 0; i < song.trackCount; ++i) marked[i] = song.tracks[i].selected != 0;
    int original = 0;  // the slot the track at `slot` had before the first deletion
    for (int slot = 0; slot < song.trackCount; ++original) {
        if (!marked[original]) {
            ++slot;
            continue;
        }
        UndoDelTrk(song, slot);
        ClearTrackSlot(song, slot, true);
        auto first = song.tracks.begin() + slot;
        std::move(first + 1, song.tracks.end(), first);
        ClearTrackSlot(song, kMaxTracks - 1, false);
        --song.trackCount;
    }
    song.songChanged = true;
    RecountSelection(song);
    UndoEnd(song);
    SendToFrame(MsgSongChanged, 0, 0);
}

int NewTrack(Song& song, int slot) {
    if (slot < 0 || slot > song.trackCount || song.trackCount + 1 >= kMaxTracks) return 1;
    UndoBegin(song, false);
    const int result = InsertTrackSlots(song, slot, 1);
    UndoEnd(song);
    SendToFrame(MsgSongChanged, 0, 0);
    return result;
}

void MoveTracksBefore(Song& song, int from, int count, int before) {
    if (count <= 0 || before < 0 || before >= from || from + count > kMaxTracks) return;
    auto base = song.tracks.begin();
    std::rotate(base + before, base + from, base + from + count);
}

}  // namespace cx
