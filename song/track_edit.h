#pragma once
// Scoped access to a track's NoteArray. An edit opens the track for change and, when it goes
// out of scope, commits it: the track is marked changed and its summary recalculated. Every
// edit of a track's events goes through one, so no edit can forget to commit, and no commit
// can come twice or too early.

#include <cstdint>
#include <span>

#include "song/event.h"
#include "song/sub_heap.h"

namespace cx {

struct Song;
struct Track;

class TrackEdit {
  public:
    // Expands the track when it has no NoteArray, and saves its events in the open undo
    // bracket the first time (outside one it opens a bracket that records nothing).
    TrackEdit(Song& song, int track);
    // Commits the track unless it was closed before. While an exception unwinds, the commit
    // still keeps the summary true to the events, but never raises a second exception.
    ~TrackEdit() noexcept(false);
    TrackEdit(TrackEdit&& other) noexcept;
    TrackEdit(const TrackEdit&) = delete;
    TrackEdit& operator=(const TrackEdit&) = delete;
    TrackEdit& operator=(TrackEdit&&) = delete;

    // The NoteArray while the edit is open; nullptr once it is closed. The array moves when the
    // track grows (ReserveNotes) or is closed: take it again after either, and keep no pointer
    // or reference into it past the edit.
    Event* notes() const;
    Track& track() const;
    Song& song() const { return *song_; }
    int index() const { return track_; }
    bool open() const { return open_; }

    // The edit moved event times: the commit puts the track back in time order first.
    void SortOnClose() { sort_ = true; }
    // Commits now, as the end of the scope would.
    void Commit();
    // Closes without committing: nothing changed after all, or a following edit of the same
    // track commits it.
    void CloseWithoutCommit();

    // A new block in the track's pool, allocated through the open undo bracket and holding
    // `bytes`; 0 when memory ran out.
    LongHandle NewLong(std::span<const uint8_t> bytes);

  private:
    Song* song_;
    int track_;
    bool open_ = true;
    bool sort_ = false;
    int unwinding_;  // exceptions in flight when the edit opened
};

// Read access to a track's events, expanding the track first when it has only its stream.
// Closing changes nothing.
class TrackRead {
  public:
    TrackRead(Song& song, int track);
    ~TrackRead();
    TrackRead(const TrackRead&) = delete;
    TrackRead& operator=(const TrackRead&) = delete;

    const Event* notes() const { return notes_; }
    uint32_t count() const;

  private:
    Song& song_;
    int track_;
    const Event* notes_;
};

}  // namespace cx
