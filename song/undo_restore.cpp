// Undo: puts the saved track states back and keeps the present ones in their place, so that
// the next Undo returns to where this one started.
#include <algorithm>
#include <utility>

#include "song/codec.h"
#include "song/host.h"
#include "song/song.h"
#include "song/undo.h"
#include "song/undo_internal.h"

namespace cx {

namespace {

using Records = std::array<UndoRecord, kUndoRecords>;

void Progress(int record) {
    ShowOperationProgress(static_cast<uint16_t>(std::min(record, kMaxTracks)), kMaxTracks, 0);
}

void SwapWithSlot(Song& song, UndoRecord& r, int slot) {
    if (!r.events) return;
    Track& t = song.tracks[slot];
    std::swap(t.notes, r.events);
    std::swap(t.noteCount, r.count);
    if (r.subHeap) std::swap(t.subHeap, r.subHeap);
    std::swap(t.muted, r.muted);
    std::swap(t.punch, r.punch);
    std::swap(t.loops, r.loops);
    std::swap(t.delay, r.delay);
    std::swap(t.transpose, r.transpose);
    std::swap(t.velocityAdjust, r.velocityAdjust);
    std::swap(t.port, r.port);
    std::swap(t.name, r.name);
    std::swap(t.instrument, r.instrument);
    std::swap(t.nameText, r.nameText);
    std::swap(t.instrumentText, r.instrumentText);
    std::swap(t.endOfTrack, r.endOfTrack);
    t.changed = 1;
    RecalcTrack(song, slot);
}

// Takes the k tracks at `slot` out of the table into k new records before record `r`, which
// stand for them as deleted tracks. Returns how many records were made.
int TakeOutInsertedTracks(Song& song, Records& records, int r, int slot, int k) {
    k = std::min({k, kUndoRecords - r, song.trackCount - slot});
    if (k <= 0) return 0;
    std::move_backward(records.begin() + r, records.end() - k, records.end());
    for (int i = 0; i < k; ++i) {
        UndoRecord& taken = records[r + i];
        taken = UndoRecord{};
        Track& t = song.tracks[slot + i];
        undo::CopyAttributes(t, taken);
        undo::MoveContents(t, taken);
        taken.deleted = 1;
        ClearTrackSlot(song, slot + i, true);  // what the record did not take
    }
    std::move(song.tracks.begin() + slot + k, song.tracks.end(), song.tracks.begin() + slot);
    for (int i = kMaxTracks - k; i < kMaxTracks; ++i) ClearTrackSlot(song, i, false);
    song.trackCount -= k;
    return k;
}

void RemoveInsertedTracks(Song& song, Records& records) {
    int slot = 0;
    for (int r = 0; r < kUndoRecords && slot < kMaxTracks; ++r, ++slot) {
        Progress(r);
        if (records[r].inserted != 0) {
            r += TakeOutInsertedTracks(song, records, r, slot, records[r].inserted);
            if (r >= kUndoRecords) break;
            records[r].inserted = 0;
        }
        SwapWithSlot(song, records[r], slot);
    }
    song.undo.tracksInserted = false;
    song.undo.tracksDeleted = true;
}

void RestoreDeletedTracks(Song& song, Records& records) {
    int slot = 0;
    int r = 0;
    while (r < kUndoRecords && slot < kMaxTracks) {
        Progress(r);
        UndoRecord& record = records[r];
        if (!record.deleted) {
            SwapWithSlot(song, record, slot++);
            ++r;
            continue;
        }
        // The slot at the end of the table is empty: the deleted tracks left room for
        // themselves when they went.
        std::move_backward(song.tracks.begin() + slot, song.tracks.end() - 1, song.tracks.end());
        ClearTrackSlot(song, slot, false);
        SwapWithSlot(song, record, slot++);
        const int insertedBefore = record.inserted + 1;
        std::move(records.begin() + r + 1, records.end(), records.begin() + r);
        records.back() = UndoRecord{};
        if (r < kUndoRecords - 1) records[r].inserted = static_cast<uint16_t>(insertedBefore);
        song.trackCount = std::min(song.trackCount + 1, kMaxTracks);
    }
    song.undo.tracksDeleted = false;
    song.undo.tracksInserted = true;
}

// The slot after the last track stays cleared, whatever the walks left there, and the
// current track stays within the table.
void TidyTableEnd(Song& song) {
    if (song.trackCount < kMaxTracks) ClearTrackSlot(song, song.trackCount, true);
    song.currentTrack = std::min(song.currentTrack, std::min(song.trackCount, kMaxTracks - 1));
}

}  // namespace

int Undo(Song& song) {
    UndoStore& undo = song.undo;
    if (!undo.available || !undo.records) return 1;
    Records& records = *undo.records;
    {
        WaitCursor wait;
        Progress(0);
        // The times first: the tracks' measure maps are recomputed under the timebase they
        // come back to. What is swapped out stays for a further Undo.
        if (UndoSongTimes* times = undo.songTimes ? &*undo.songTimes : nullptr) {
            std::swap(song.ticksPerBeat, times->ticksPerBeat);
            std::swap(song.fromTime, times->fromTime);
            std::swap(song.toTime, times->toTime);
            std::swap(song.wavePrepTime, times->wavePrepTime);
        }
        if (undo.tracksInserted) {
            RemoveInsertedTracks(song, records);
        } else if (undo.tracksDeleted) {
            RestoreDeletedTracks(song, records);
        } else {
            for (int i = 0; i < kMaxTracks; ++i) {
                Progress(i);
                SwapWithSlot(song, records[i], i);
            }
        }
        TidyTableEnd(song);
        Progress(kMaxTracks);
        RecountSelection(song);
        song.songChanged = true;
        ShowOperationProgress(0, 0, 0);
    }
    return 0;
}

}  // namespace cx
