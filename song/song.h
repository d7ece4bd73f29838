#pragma once
// The song: the table of 64 track slots, the song-wide values and the operations on them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "options/settings.h"
#include "song/event.h"
#include "song/message.h"
#include "song/musical_time.h"
#include "song/song_change.h"
#include "song/sub_heap.h"
#include "song/track.h"
#include "song/undo.h"
#include "song/wave.h"

namespace cx {

enum class NoteNames : uint8_t { Sharps, Flats };

inline constexpr uint8_t kSongKeyUnknown = 255;
inline constexpr uint8_t kGmMarkerUndetermined = 255;

struct EventSelection {
    uint32_t count = 0;
    uint32_t first = 0;
    uint32_t last = 0;
};

struct Song {
    std::array<Track, kMaxTracks> tracks;
    int trackCount = 0;
    int currentTrack = 0;
    uint16_t ticksPerBeat = 120;
    TimeSigMap timeSigMap;
    uint8_t songKey = 7;  // 0..14, 7 = C major; kSongKeyUnknown while a file is read
    uint8_t minorKey = 0;
    // The song has a key of its own: a new song's, one set through Song Key, or the key
    // signature at the start of track 0 of the file read. Track 0's stream then starts with
    // it, and expanding the stream takes that one back as the key rather than as an event.
    // Every other key signature of a file is an event where it stood.
    bool songKeySet = true;
    NoteNames noteNames = NoteNames::Sharps;
    std::string fileName;
    bool songChanged = false;
    uint8_t gmMarker = 0;
    uint32_t fromTime = 0;
    uint32_t toTime = kOpenEnd;
    uint32_t wavePrepTime = 240;
    std::array<uint8_t, 4> smpteStart{0x60, 0, 3, 0};
    uint8_t smpteSubFrames = 0;
    // Whether the song has an offset at all (the file had one, or it was set here); only then
    // is it written, since programs that honour it start the song that much later.
    bool smpteSet = false;
    std::vector<Wave> waves;
    bool loading = false;            // a file is being read: the frame ignores track changes
    uint32_t timeSigEventCount = 0;  // time signatures counted by the last summary of track 0
    EventSelection selection;        // of the current track
    // Whoever owns the song subscribes here to hear of its changes.
    ChangeNotices notices;
    UndoStore undo;
    // The options the song is read, shown and written under (bank select, the time format,
    // middle C, the file warnings...). Whoever owns the song points it at its own options and
    // keeps them alive as long as the song.
    const Settings* options = &DefaultSettings();
    // What the work on the song had to say (a file that is not quite right, a track that cannot
    // grow): to the owner's listener at once, or kept for the caller to take and show.
    mutable SongMessages messages;

    Song();
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;

    Track& Current() { return tracks[currentTrack]; }
    bool IsNewTrackSlot(int track) const { return track == trackCount && trackCount < kMaxTracks; }
};

// Tells the song's subscribers (or keeps it while their notices are held).
inline void Notify(Song& song, const SongChange& change) {
    song.notices.Send(change);
}

void NewSong(Song& song);
void ClearTrackSlot(Song& song, int track, bool free);
void SetCurrentTrack(Song& song, int index);

// A zero-filled buffer for building a PackedStream (65024 bytes down to 1536); false when
// none could be had.
bool AllocStreamBuffer(std::vector<uint8_t>& buffer);
// A zero-filled NoteArray: room for 100 events for n of 0..99, exactly -n for negative n,
// otherwise n; false when memory is exhausted.
bool AllocNoteArray(std::vector<Event>& notes, int64_t n);

// The first Event of the track's NoteArray, expanding the track first; with forWrite the
// array's state is saved for undo.
Event* LockNotes(Song& song, int track, bool forWrite);
void UnlockNotes(Song& song, int track, bool changed);
void MarkTrackChanged(Song& song, int track, bool recalculate);
// 0 on success, 1 when memory is exhausted.
int ReserveNotes(Song& song, int track, int64_t n);
int InsertTrackSlots(Song& song, int index, int count);
void SetEventType(Song& song, Event& event, uint8_t type, const Event* source);

// Creates the track's pool (replacing any it had); nullptr when memory is exhausted.
SubHeap* NewSubHeap(Song& song, int track);
void FreeSubHeap(Song& song, int track);
LongHandle AllocLong(Song& song, int track, uint32_t length);
LongHandle FreeLong(Song& song, int track, LongHandle handle);
uint8_t* LockLong(Song& song, int track, LongHandle handle);
const uint8_t* LockLong(const Song& song, int track, LongHandle handle);
void UnlockLong(Song& song, int track, LongHandle handle);
uint32_t LongSize(const Song& song, int track, LongHandle handle);
LongHandle CopyLong(SubHeap& target, const SubHeap& source, LongHandle handle);

// The event selection of the current track.
void ClearSelection(Song& song);
void SelectEvent(Song& song, uint32_t index);
void DeselectAll(Song& song);
void SelectRange(Song& song, uint32_t anchor, uint32_t other, bool select);
void ToggleSelect(Song& song, uint32_t index);
uint32_t SelectionCount(const Song& song);
uint32_t FirstSelected(const Song& song);
void RecountSelection(Song& song);

struct MatchRanges {
    uint8_t type = 0;  // status with the channel bits cleared
    uint32_t fromTime = 0, toTime = kOpenEnd;
    uint8_t lowChannel = 0, highChannel = 15;
    int32_t lowValue = 0, highValue = 0;
    uint32_t lowLength = 0, highLength = kOpenEnd;
    int32_t lowValue2 = 0, highValue2 = 0;
};
void SelectMatching(Song& song, const MatchRanges& ranges);

}  // namespace cx
