/*
 * Sets up a song and manages its track slots, the note arrays in them and the sub-heaps that hold
 * long event data. Editing code takes a pointer with LockNotes, which expands a packed track and
 * records undo, and gives it back with UnlockNotes. That leads to MarkTrackChanged, which
 * refreshes the summary, the selection and the listeners. The slot just after the last track is
 * kept empty as the place for a new one, and a change made there turns it into a real track.
 */
#include "song/song.h"

#include <algorithm>
#include <utility>

#include "song/codec.h"
#include "song/host.h"
#include "song/memory.h"

namespace cx {

namespace {

inline constexpr const char* kMsgLockNotesExpand =
    "Internal Error: LockNotes called and couldn't create track";

bool ValidTrack(int track) {
    return track >= 0 && track < kMaxTracks;
}

}  // namespace

// NewSong reads song.options, so that member needs its value before the constructor body runs.
Song::Song() {
    NewSong(*this);
}

void NewSong(Song& song) {
    for (int i = 0; i < kMaxTracks; ++i) ClearTrackSlot(song, i, true);
    song.waves.clear();
    song.trackCount = 0;
    song.currentTrack = 0;
    song.ticksPerBeat = 120;
    // Keys are stored shifted by 7, so this means no sharps or flats.
    song.songKey = 7;
    song.minorKey = 0;
    song.songKeySet = true;
    song.noteNames = NoteNames::Sharps;
    song.fileName.clear();
    song.songChanged = false;
    song.gmMarker = 0;
    song.fromTime = 0;
    song.toTime = kOpenEnd;
    // A wavePrep of 2 gives 240 ticks, two beats at the 120 ticks per beat set above.
    song.wavePrepTime = static_cast<uint32_t>(song.options->wavePrep) * 120u;
    song.smpteStart = {0x60, 0, 3, 0};
    song.smpteSubFrames = 0;
    song.smpteSet = false;
    song.loading = false;
    song.timeSigEventCount = 0;
    song.selection = EventSelection{};
    ResetTimeSigMap(song);
    UndoClear(song);
    Notify(song, SongChange::Of(ChangeKind::FromTo));
}

void ClearTrackSlot(Song& song, int track, bool /*free*/) {
    // Ownership makes both cases the same: a slot cleared without freeing has already had its
    // blocks moved out, and a slot cleared with freeing lets them go here.
    if (ValidTrack(track)) song.tracks[track] = Track{};
}

// The index may equal trackCount, which is the slot for a new track: with 3 tracks, 0 to 3 are
// allowed.
void SetCurrentTrack(Song& song, int index) {
    index = std::clamp(index, 0, std::min(song.trackCount, kMaxTracks - 1));
    // The selection belongs to the current track, so it is cleared on both sides of the switch:
    // first the marks in the old track, then any left in the new one.
    ClearSelection(song);
    song.currentTrack = index;
    ClearSelection(song);
}

// Takes the largest block to be had, going down from 65024 in steps of 1024; the last size tried
// is exactly 1536. On failure the old contents are gone as well.
bool AllocStreamBuffer(std::vector<uint8_t>& buffer) {
    for (size_t size = 65024; size >= 1536; size -= 1024) {
        buffer.clear();
        if (TryResize(buffer, size)) return true;
    }
    return false;
}

// A negative n asks for exactly that many events, any other n for at least 100: -5 gives 5, 5
// gives 100 and 250 gives 250.
bool AllocNoteArray(std::vector<Event>& notes, int64_t n) {
    size_t count;
    if (n < 0)
        count = static_cast<size_t>(-n);
    else if (n < 100)
        count = 100;
    else
        count = static_cast<size_t>(n);
    // Built apart and moved in at the end, so a failed allocation leaves the old array as it was.
    std::vector<Event> fresh;
    if (!TryResizeExact(fresh, count)) return false;
    notes = std::move(fresh);
    return true;
}

Event* LockNotes(Song& song, int track, bool forWrite) {
    Track& t = song.tracks[track];
    if (!t.notes && ExpandTrack(song, track) != 0) FatalError(kMsgLockNotesExpand);
    if (!t.notes) FatalError(kMsgLockNotesExpand);
    // The undo record must be made before the caller gets the pointer, while the events are still
    // the old ones.
    if (forWrite) UndoLockTrk(song, track);
    return t.noteData();
}

// A pointer from LockNotes must not be used after this call, since the array may be moved to
// another address here.
void UnlockNotes(Song& song, int track, bool changed) {
    if (changed) MarkTrackChanged(song, track, true);
    std::optional<std::vector<Event>>& notes = song.tracks[track].notes;
    if (MoveNotesOnUnlock() && notes) {
        std::vector<Event> moved(*notes);
        // What is read through a stale pointer before the block is reused is then plainly
        // wrong, not a copy that happens to be right.
        std::fill(notes->begin(), notes->end(),
                  Event{0xA5A5A5A5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5A5A5A5});
        // The track now owns the copy, and the overwritten block is freed when the local vector
        // goes out of scope.
        notes->swap(moved);
    }
}

void MarkTrackChanged(Song& song, int track, bool recalculate) {
    Track& t = song.tracks[track];
    // This must come before RecalcTrack, which returns at once for a track not marked as changed.
    t.changed = 1;
    song.songChanged = true;
    // Without recalculation only the two marks are set; summary, selection and track count stay as
    // they were.
    if (!recalculate) return;
    RecalcTrack(song, track);
    // The edit may have shifted events, so the old count and bounds of the selection no longer
    // hold.
    if (track == song.currentTrack) RecountSelection(song);
    Notify(song, SongChange::ForTrack(ChangeKind::TrackChanged, track));
    if (song.IsNewTrackSlot(track)) {
        // Undo gets the index while trackCount still names the slot that is becoming a track; the
        // increment follows.
        UndoInsTrk(song, song.trackCount, 1);
        ++song.trackCount;
        // At kMaxTracks there is no further slot to clear.
        if (song.trackCount < kMaxTracks) {
            ClearTrackSlot(song, song.trackCount, true);
            Notify(song, SongChange::ForTrack(ChangeKind::TrackChanged, song.trackCount));
        }
    }
}

// Returns 0 on success and 1 on failure. A positive n only ever enlarges the array, while a
// negative one asks for that exact size, even a smaller one: -50 on an array of 200 asks for 50.
int ReserveNotes(Song& song, int track, int64_t n) {
    Track& t = song.tracks[track];
    if (t.packed && !t.notes && ExpandTrack(song, track) != 0) return 1;
    if (n >= 0) {
        if (t.notes && t.notes->size() >= static_cast<uint64_t>(n)) return 0;
    }
    const size_t wanted = static_cast<size_t>(n < 0 ? -n : n);
    if (!t.notes) {
        std::vector<Event> fresh;
        if (!TryResizeExact(fresh, wanted)) return 1;
        t.notes = std::move(fresh);
        return 0;
    }
    return TryResizeExact(*t.notes, wanted) ? 0 : 1;
}

int InsertTrackSlots(Song& song, int index, int count) {
    if (count < 0 || index < 0 || index > song.trackCount) return 1;
    // One slot must stay free behind the tracks for the next new one, which also keeps the move
    // below inside the array.
    if (song.trackCount + count >= kMaxTracks) return 1;
    UndoInsTrk(song, index, count);
    // Slots index..trackCount (the NewTrackSlot included) move up by count at once.
    auto first = song.tracks.begin() + index;
    auto last = song.tracks.begin() + song.trackCount + 1;
    // Source and target overlap, so the move runs from the back. With 3 tracks, index 1 and count
    // 2, slots 1 to 3 go to 3 to 5, and slots 1 and 2 are then cleared.
    std::move_backward(first, last, last + count);
    song.trackCount += count;
    for (int i = index; i < index + count; ++i) ClearTrackSlot(song, i, false);
    song.songChanged = true;
    return 0;
}

// Turns an event into the given type with usable starting values. Data of the same type is kept,
// or taken whole from a source that has it, except for long types: their value is a sub-heap
// handle, which is set to 0. The selection mark is removed on every path.
void SetEventType(Song& song, Event& event, uint8_t type, const Event* source) {
    type &= 0xF0;
    const bool longType = type == kTypeText || type == kTypeMci || type == kTypeSysEx;
    if (event.Type() == type) {
        if (source) event.time = source->time;
        if (type == kTypeTempo && event.value == 0) event.value = 12000;
        if (longType) event.value = 0;
        event.flags &= static_cast<uint8_t>(~kSelectedFlag);
        return;
    }
    const uint8_t oldStatus = event.status;
    if (source) {
        event = *source;
        if (!longType && source->Type() == type) {
            event.flags &= static_cast<uint8_t>(~kSelectedFlag);
            return;
        }
    } else {
        event = Event{};
        event.status = oldStatus;  // keeps the channel of the event being changed
    }
    event.flags &= static_cast<uint8_t>(~kSelectedFlag);
    const bool channelType = type >= 0x80 && type <= 0xE0;
    // The channel survives only between channel types: 0x93 changed to 0xC0 becomes 0xC3, while
    // for other types the low nibble is 0.
    event.status = static_cast<uint8_t>(type | (channelType ? (event.status & 0x0F) : 0));
    switch (type) {
        case kTypeTempo:
            event.data1 = event.data2 = 0;
            event.value = 12000;
            break;
        case kTypeTimeSig:
            // The denominator is a power of two, so 4 and 2 mean 4/4.
            event.data1 = 4;
            event.data2 = 2;
            event.value = 0;
            break;
        case kTypeText:
            event.data1 = 1;
            event.data2 = 0;
            event.value = 0;
            break;
        case kTypeMci:
            event.data1 = event.data2 = 0;
            event.value = 0;
            break;
        case kTypeWave:
            event.data1 = event.data2 = 0;
            event.value = 0;
            break;
        case kTypeNote:
            event.data1 &= 0x7F;
            event.data2 = 64;
            // One tick short of a beat, so 120 ticks per beat give 119; the test keeps 0 from
            // wrapping.
            event.value = song.ticksPerBeat > 0 ? song.ticksPerBeat - 1u : 0u;
            break;
        case kTypeKeyPressure:
        case kTypeControl:
        case kTypeChannelPressure:
            event.data1 &= 0x7F;
            event.data2 &= 0x7F;
            event.value = 0;
            break;
        case kTypeProgram:
            event.data1 &= 0x7F;
            // With bank select a new program change starts in bank 0.
            event.data2 = song.options->useBank ? 0 : kNoBank;
            event.value = 0;
            break;
        case kTypePitchWheel:
            event.data1 = 0;
            event.data2 = 64;
            event.value = 0;
            break;
        case kTypeSysEx:
            event.data1 = 0xF0;
            event.data2 = 0;
            event.value = 0;
            break;
        default:
            break;
    }
}

// Replaces any sub-heap the track already has, so handles into the old one become invalid. If
// memory runs out, the old one stays in place and null is returned.
SubHeap* NewSubHeap(Song& song, int track) {
    if (!ValidTrack(track)) return nullptr;
    try {
        song.tracks[track].subHeap = std::make_unique<SubHeap>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return song.tracks[track].subHeap.get();
}

void FreeSubHeap(Song& song, int track) {
    if (ValidTrack(track)) song.tracks[track].subHeap.reset();
}

// Undo is recorded before the sub-heap is created or changed. A result of 0 means no block, and
// OutEvent drops long events that carry it.
LongHandle AllocLong(Song& song, int track, uint32_t length) {
    UndoChgSubHeap(song, track);
    Track& t = song.tracks[track];
    if (!t.subHeap && !NewSubHeap(song, track)) return 0;
    return t.subHeap->Alloc(length);
}

// Returns the handle if the block was freed and 0 if it was not.
LongHandle FreeLong(Song& song, int track, LongHandle handle) {
    UndoChgSubHeap(song, track);
    Track& t = song.tracks[track];
    return t.subHeap && t.subHeap->Free(handle) ? handle : 0;
}

uint8_t* LockLong(Song& song, int track, LongHandle handle) {
    Track& t = song.tracks[track];
    return t.subHeap ? t.subHeap->Data(handle) : nullptr;
}

const uint8_t* LockLong(const Song& song, int track, LongHandle handle) {
    const Track& t = song.tracks[track];
    return t.subHeap ? t.subHeap->Data(handle) : nullptr;
}

void UnlockLong(Song&, int, LongHandle) {}

uint32_t LongSize(const Song& song, int track, LongHandle handle) {
    const Track& t = song.tracks[track];
    return t.subHeap ? t.subHeap->Size(handle) : 0;
}

// The result is a handle in the target and has no meaning in the source; it is 0 when the source
// does not hold the block.
LongHandle CopyLong(SubHeap& target, const SubHeap& source, LongHandle handle) {
    if (!source.Holds(handle)) return 0;
    return target.AllocCopy(source.Data(handle), source.Size(handle));
}

}  // namespace cx
