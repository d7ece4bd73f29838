#pragma once
// One level of undo, kept as swapped-out track states. Every operation that changes tracks is
// enclosed in UndoBegin ... UndoEnd; inside, the first change of each track saves its state.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "song/event.h"
#include "song/sub_heap.h"
#include "song/track.h"

namespace cx {

struct Song;

// The fatal texts of a broken calling contract.
inline constexpr const char* kMsgUndoLockTrkOffEnd =
    "Internal Error: UndoLockTrk: fell off end of buffer!";
inline constexpr const char* kMsgUndoChgSubHeapOffEnd =
    "Internal Error: UndoChgSubHeap: fell off end of buffer!";
inline constexpr const char* kMsgUndoChgSubHeapNotLocked =
    "Internal Error: UndoChgSubHeap: called on a track we don't have yet!";
inline constexpr const char* kMsgUndoInsTrkOffEnd =
    "Internal Error: UndoInsTrk: fell off end of buffer!";
inline constexpr const char* kMsgUndoDelTrkOffEnd =
    "Internal Error: UndoDelTrk: fell off end of buffer!";
inline constexpr const char* kMsgUndoDelTrkChanged =
    "Internal Error: UndoDelTrk: Can't delete a track that's been changed!";

// One record per track slot, and one more: with a full table the slot after the last track
// still needs a record to carry the count of tracks restored before it, or a second Undo
// could not take them out again.
inline constexpr int kUndoRecords = kMaxTracks + 1;

struct UndoRecord {
    std::optional<std::vector<Event>> events;  // saved NoteArray; nullopt when nothing is saved
    std::unique_ptr<SubHeap> subHeap;          // saved pool; null when the pool was not touched
    uint32_t count = 0;                        // events in the saved NoteArray
    // Memory ran out while this track was being saved: it is left alone for the rest of the
    // bracket and not restored.
    bool saveFailed = false;
    uint16_t deleted = 0;   // stands for a track the operation removed
    uint16_t inserted = 0;  // tracks inserted just before this record's track
    uint16_t muted = 0;
    uint16_t punch = 0;
    uint16_t loops = 0;
    int32_t delay = 0;
    int8_t transpose = 0;
    int8_t velocityAdjust = 0;
    uint8_t port = 0;
    std::string name;
    std::string instrument;
    StreamText nameText;
    StreamText instrumentText;
    uint32_t endOfTrack = 0;
};

// The song-wide times an operation on the whole song changes along with its tracks.
struct UndoSongTimes {
    uint16_t ticksPerBeat = 0;
    uint32_t fromTime = 0, toTime = 0, wavePrepTime = 0;
};

struct UndoStore {
    std::unique_ptr<std::array<UndoRecord, kUndoRecords>> records;  // made at the first UndoBegin
    std::optional<UndoSongTimes> songTimes;                         // saved by UndoSongTimesSave
    bool active = false;
    bool noUndo = false;
    bool available = false;  // UndoAvailable
    bool tracksInserted = false;
    bool tracksDeleted = false;
};

// Every saver below opens a no-undo bracket when called outside a bracket, and does nothing
// inside a no-undo bracket.
void UndoBegin(Song& song, bool noUndo);
void UndoEnd(Song& song);
void UndoLockTrk(Song& song, int track);
void UndoChgSubHeap(Song& song, int track);
void UndoInsTrk(Song& song, int slot, int count);
void UndoDelTrk(Song& song, int track);
void UndoClrTrk(Song& song, int track);
// Saves the timebase, From, To and the WAVE preparation time once per bracket, before an
// operation rescales them; Undo puts them back before it restores the tracks.
void UndoSongTimesSave(Song& song);
// Restores the saved state, keeping the current one for a further Undo; 0 on success, 1 when
// nothing is available.
int Undo(Song& song);
bool UndoAvailable(const Song& song);
// True when the open bracket tried to save the track's state and ran out of memory: Undo
// would not bring it back.
bool UndoSaveFailed(Song& song, int track);
// Frees everything the store holds and makes Undo unavailable (a new song).
void UndoClear(Song& song);

// One undo bracket, closed on every way out of the scope that opened it.
class UndoBracket {
  public:
    explicit UndoBracket(Song& song, bool noUndo = false) : song_(song) { UndoBegin(song, noUndo); }
    ~UndoBracket() { Close(); }
    UndoBracket(const UndoBracket&) = delete;
    UndoBracket& operator=(const UndoBracket&) = delete;

    // Closes now, as the end of the scope would.
    void Close() {
        if (open_) UndoEnd(song_);
        open_ = false;
    }
    // Closes and throws away what the bracket saved: Undo is not available afterwards.
    void Discard() {
        Close();
        UndoBegin(song_, true);
        UndoEnd(song_);
    }

  private:
    Song& song_;
    bool open_ = true;
};

}  // namespace cx
