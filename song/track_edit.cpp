/*
 * Holds a track's events between LockNotes and UnlockNotes for the life of an object. An edit ends
 * through Commit, CloseWithoutCommit or its destructor, whichever comes first, and open_ turns the
 * later ones into no-ops.
 */
#include "song/track_edit.h"

#include <cstring>
#include <exception>

#include "song/helpers.h"
#include "song/song.h"

namespace cx {

TrackEdit::TrackEdit(Song& song, int track)
    : song_(&song), track_(track), unwinding_(std::uncaught_exceptions()) {
    LockNotes(song, track, true);
}

TrackEdit::TrackEdit(TrackEdit&& other) noexcept
    : song_(other.song_),
      track_(other.track_),
      open_(other.open_),
      sort_(other.sort_),
      unwinding_(other.unwinding_) {
    // The moved-from edit must not unlock the track a second time.
    other.open_ = false;
}

TrackEdit::~TrackEdit() noexcept(false) {
    if (!open_) return;
    // An edit opened during an unwind (1 then, 1 now) may still throw from its commit; one opened
    // at 0 and left at 1 may not.
    if (std::uncaught_exceptions() <= unwinding_) {
        Commit();
        return;
    }
    try {
        Commit();
    } catch (...) {
        // The exception already unwinding is the one that tells what went wrong.
    }
}

Track& TrackEdit::track() const {
    return song_->tracks[track_];
}

Event* TrackEdit::notes() const {
    return open_ ? track().noteData() : nullptr;
}

void TrackEdit::Commit() {
    if (!open_) return;
    // Cleared first, so a throw below cannot make the destructor commit again.
    open_ = false;
    if (sort_) SortTrackEvents(*song_, track_);
    UnlockNotes(*song_, track_, true);
}

void TrackEdit::CloseWithoutCommit() {
    if (!open_) return;
    open_ = false;
    UnlockNotes(*song_, track_, false);
}

LongHandle TrackEdit::NewLong(std::span<const uint8_t> bytes) {
    const LongHandle handle = AllocLong(*song_, track_, static_cast<uint32_t>(bytes.size()));
    if (handle == 0) return 0;
    // An empty span may hold a null pointer, which memcpy must not get.
    if (!bytes.empty()) std::memcpy(LockLong(*song_, track_, handle), bytes.data(), bytes.size());
    UnlockLong(*song_, track_, handle);
    return handle;
}

TrackRead::TrackRead(Song& song, int track)
    : song_(song), track_(track), notes_(LockNotes(song, track, false)) {}

TrackRead::~TrackRead() {
    UnlockNotes(song_, track_, false);
}

uint32_t TrackRead::count() const {
    return song_.tracks[track_].noteCount;
}

}  // namespace cx
