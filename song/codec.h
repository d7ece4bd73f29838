#pragma once
// Conversions between a track's two forms: the PackedStream (a Standard MIDI File track-chunk
// body) and the NoteArray of Events, and the track summary computed from either.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/event.h"

namespace cx {

struct Song;
struct Track;

// Message texts of the codec.
inline constexpr const char* kMsgBadRunningStatus =
    "Bad data in the MIDI File!  Invalid running status byte: %02X";
inline constexpr const char* kMsgMemoryFileToNote =
    "An error occured trying to open the memory file in the routine ToNote";
inline constexpr const char* kMsgEventTimeBeforeOutput = "Event time %ld < output time %ld";
inline constexpr const char* kMsgInvalidStatusOutEvent = "Invalid MIDI status %02X in OutEvent";
inline constexpr const char* kMsgNotEnoughMemory = "There isn't enough memory available.";
inline constexpr const char* kMsgTimeOverflow =
    "Time overflow occured.  The track will be truncated.";
inline constexpr const char* kMsgStuckNotes = "There are one or more stuck notes in the track.";

enum class StreamForm { File, Section, Selection };

// Fills the track summary, name, instrument, port and adjustments from the PackedStream; for
// track 0 also the song-wide values it carries and the time-signature map.
void ScanTrack(Song& song, int track);

// Decodes [begin, end) into at most `capacity` events; the count stored, or -1 on failure.
// With `names` the texts ScanTrack took as name and instrument are skipped. LongData goes
// through AllocLong, so that undo keeps the track's pool (ExpandTrack, which fills a pool it
// has just made, bypasses this).
//
// Reading rules: running status survives meta and system-exclusive events; a status byte
// F1..FE, a data byte without running status, or a cut-off event ends the stream; texts, MCI
// commands and system-exclusive data of any length are kept whole.
int32_t ToNote(Song& song, Event* notes, uint32_t capacity, const uint8_t* begin,
               const uint8_t* end, bool names, int track);

// ScanTrack, then a new SubHeap and NoteArray filled by ToNote. 0 on success, 1 on failure
// (the track is then left without a NoteArray).
int ExpandTrack(Song& song, int track);

// Encodes `count` events into `out` from byte `offset` on in the given form. Returns the end
// position (offset + bytes written), or 0 when memory ran out. `out` is resized to the end
// position on success.
uint32_t ToMidi(Song& song, Event* notes, uint32_t count, std::vector<uint8_t>& out,
                uint32_t offset, int track, StreamForm form);

// How many bank selects a program change is written with (none for other events).
int BankSelectsWritten(const Event& e, bool useBank);
// How many texts (name and instrument) a file-form stream of the track starts with.
int PreambleTexts(const Track& t);

// One event as OutEvent writes it: an Event's status, or 0x40 with data1 0x10 for a WAVE event
// and 0x11 for its preparation, or 0xFF for the end of track.
struct OutRecord {
    uint32_t time;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint32_t value;
};

// The writer's state: the output block, the write position, the last output time and the
// running status.
struct OutputState {
    Song* song = nullptr;
    int track = 0;
    std::vector<uint8_t>* out = nullptr;
    size_t position = 0;        // write position in *out
    uint32_t lastTime = 0;      // last output time
    uint8_t runningStatus = 0;  // 0: none
    bool outOfMemory = false;
};

// Writes one event; sets outOfMemory when the block cannot grow or the status is unknown.
void OutEvent(OutputState& state, const OutRecord& record);

// Rebuilds the PackedStream of a changed track. 0 on success (or when nothing changed); on
// failure the track keeps its old stream and stays flagged changed, so that a later pack tries
// again.
int PackTrack(Song& song, int track);

// Whether a track can hold an event at time `t`. Times are taken as signed wherever they are
// sorted or compared, and the open end stands for "no end", so the last time a track holds is
// the tick before it.
inline bool TimeFitsTrack(uint64_t t) {
    return t < kOpenEnd;
}

// Recomputes the summary from the NoteArray when the track is flagged changed. An event out of
// time order or at a time the track cannot hold ends the track there, with a message.
void RecalcTrack(Song& song, int track);

// The MeasureMap of a track, from either form.
void BuildMeasureMapFromNotes(Song& song, int track);
void BuildMeasureMapFromStream(Song& song, int track);

}  // namespace cx
