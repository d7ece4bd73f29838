// The undo bracket and the savers the song model calls inside it.
#include "song/undo.h"

#include <algorithm>
#include <new>

#include "song/codec.h"
#include "song/host.h"
#include "song/memory.h"
#include "song/song.h"
#include "song/undo_internal.h"

namespace cx {

namespace {

struct RecordForSlot {
    UndoRecord* record;
    // The slot is one of the tracks this bracket inserted before the record's own track:
    // Undo takes it out again, so there is nothing of it to save.
    bool insertedTrack;
};

RecordForSlot MapSlot(Song& song, int slot, const char* offEnd) {
    auto& records = *song.undo.records;
    if (slot >= 0 && slot < kMaxTracks) {
        int first = 0;  // first slot the record covers
        for (UndoRecord& r : records) {
            if (r.deleted) continue;
            const int covered = r.inserted + 1;
            if (slot < first + covered) return {&r, slot < first + r.inserted};
            first += covered;
        }
    }
    FatalError(offEnd);
}

// True when a saver has something to do: a bracket that records is open (one that records
// nothing is opened when there was none).
bool Recording(Song& song) {
    if (!song.undo.active) UndoBegin(song, true);
    return !song.undo.noUndo && song.undo.records;
}

void ResetRecords(UndoStore& undo) {
    if (!undo.records) return;
    for (UndoRecord& r : *undo.records) r = UndoRecord{};
}

// A track that was never expanded holds its events only in the PackedStream, which the
// record cannot keep; expanding it first lets a deleted or cleared track come back whole.
void ExpandForSaving(Song& song, int track) {
    const Track& t = song.tracks[track];
    if (t.packed && !t.notes) ExpandTrack(song, track);
}

// Gives the record its own copies of the LongData its saved events refer to. False when
// memory ran out.
bool CopySavedLongData(const SubHeap* source, UndoRecord& r) {
    if (!AllocationAllowed(sizeof(SubHeap))) return false;
    std::unique_ptr<SubHeap> pool;
    try {
        pool = std::make_unique<SubHeap>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<Event>& events = *r.events;
    const size_t count = std::min<size_t>(r.count, events.size());
    for (size_t i = 0; i < count; ++i) {
        Event& e = events[i];
        if (!e.HasLongData() || e.value == 0) continue;
        if (!source || !source->Holds(e.value)) {
            e.value = 0;  // a dangling handle is not worth keeping
            continue;
        }
        const LongHandle copy = CopyLong(*pool, *source, e.value);
        if (copy == 0) return false;
        e.value = copy;
    }
    r.subHeap = std::move(pool);
    return true;
}

void GiveUp(UndoRecord& r) {
    r.events.reset();
    r.subHeap.reset();
    r.count = 0;
    r.saveFailed = true;
}

}  // namespace

void UndoBegin(Song& song, bool noUndo) {
    UndoStore& undo = song.undo;
    if (!undo.records) {
        try {
            undo.records = std::make_unique<std::array<UndoRecord, kUndoRecords>>();
        } catch (const std::bad_alloc&) {
            noUndo = true;  // without a buffer every bracket records nothing
        }
    }
    ResetRecords(undo);
    undo.active = true;
    undo.noUndo = noUndo;
    undo.available = false;
    undo.tracksInserted = false;
    undo.tracksDeleted = false;
}

void UndoEnd(Song& song) {
    UndoStore& undo = song.undo;
    if (!undo.active) return;
    undo.active = false;
    if (undo.noUndo || !undo.records) return;
    undo.available = std::any_of(undo.records->begin(), undo.records->end(), [](const auto& r) {
        return r.events.has_value() || r.inserted != 0 || r.deleted != 0;
    });
}

void UndoLockTrk(Song& song, int track) {
    if (!Recording(song)) return;
    const auto [r, insertedTrack] = MapSlot(song, track, kMsgUndoLockTrkOffEnd);
    if (insertedTrack || r->events || r->saveFailed) return;
    const Track& t = song.tracks[track];
    if (!t.notes) return;
    const size_t count = std::min<size_t>(t.noteCount, t.notes->size());
    std::vector<Event> copy;
    if (!TryResize(copy, count)) {
        GiveUp(*r);
        return;
    }
    std::copy_n(t.notes->begin(), count, copy.begin());
    r->events = std::move(copy);
    r->count = static_cast<uint32_t>(count);
    undo::CopyAttributes(t, *r);
}

void UndoChgSubHeap(Song& song, int track) {
    if (!Recording(song)) return;
    const auto [r, insertedTrack] = MapSlot(song, track, kMsgUndoChgSubHeapOffEnd);
    if (insertedTrack || r->saveFailed) return;
    if (!r->events) FatalError(kMsgUndoChgSubHeapNotLocked);
    if (r->subHeap) return;
    // Without its own copies the saved events would point into a pool that is about to change.
    if (!CopySavedLongData(song.tracks[track].subHeap.get(), *r)) GiveUp(*r);
}

void UndoInsTrk(Song& song, int slot, int count) {
    if (!Recording(song) || song.undo.tracksDeleted) return;
    UndoRecord* r = MapSlot(song, slot, kMsgUndoInsTrkOffEnd).record;
    song.undo.tracksInserted = true;
    r->inserted = static_cast<uint16_t>(r->inserted + count);
}

void UndoDelTrk(Song& song, int track) {
    if (!Recording(song) || song.undo.tracksInserted) return;
    UndoRecord* r = MapSlot(song, track, kMsgUndoDelTrkOffEnd).record;
    if (r->events || r->saveFailed) FatalError(kMsgUndoDelTrkChanged);
    song.undo.tracksDeleted = true;
    Track& t = song.tracks[track];
    undo::CopyAttributes(t, *r);
    ExpandForSaving(song, track);
    undo::MoveContents(t, *r);
    r->deleted = 1;
}

void UndoClrTrk(Song& song, int track) {
    if (!Recording(song)) return;
    // Clearing shares its bookkeeping, and so its contract text, with deleting.
    const auto [r, insertedTrack] = MapSlot(song, track, kMsgUndoDelTrkOffEnd);
    if (insertedTrack || r->saveFailed) return;
    Track& t = song.tracks[track];
    if (r->events) {
        // The state from before the bracket is saved already and must win over the present
        // one. Saved events that still share the track's pool take that pool along before the
        // caller frees it.
        if (!r->subHeap) r->subHeap = std::move(t.subHeap);
        return;
    }
    undo::CopyAttributes(t, *r);
    ExpandForSaving(song, track);
    undo::MoveContents(t, *r);
}

bool UndoAvailable(const Song& song) {
    return song.undo.available;
}

bool UndoSaveFailed(Song& song, int track) {
    if (!song.undo.active || song.undo.noUndo || !song.undo.records) return false;
    return MapSlot(song, track, kMsgUndoLockTrkOffEnd).record->saveFailed;
}

void UndoClear(Song& song) {
    ResetRecords(song.undo);
    song.undo.available = false;
    song.undo.tracksInserted = false;
    song.undo.tracksDeleted = false;
}

}  // namespace cx
