#pragma once
// The pieces of the Standard MIDI File reader below the reading loop: the header, the track
// chunks and the wave track. Only the reader uses them.

#include <cstdint>

#include "files/byte_source.h"
#include "files/smf_reader.h"
#include "song/song.h"

namespace cx::smf {

inline constexpr char kHeaderTag[4] = {'M', 'T', 'h', 'd'};
inline constexpr char kTrackTag[4] = {'M', 'T', 'r', 'k'};

// How the file's division becomes the song's timebase. A division counting SMPTE frames is
// played as a timebase of frames per second times ticks per frame with one beat to the
// second, so that a tick lasts as long as it did in the file.
struct Timebase {
    uint16_t ticksPerBeat = 0;
    uint32_t smpteTempo = 0;  // the tempo that keeps the file's speed; 0 for a musical division
};

// False when the division cannot give a timebase (0 ticks).
bool TimebaseFromDivision(uint16_t division, Timebase& timebase);

struct Header {
    SmfFileInfo info;
    int chunkEnd = 0;  // first slot + the announced track count, before the 64-track limit
    Timebase timebase;
};

// Finds and reads the header chunk; sets the song's trackCount (limited to 64 after asking)
// and TicksPerBeat. False after a message or a Cancel.
bool ReadHeader(Song& song, ByteSource& source, int firstSlot, Header& header);

enum class Chunk {
    None,     // no chunk: the reading loop stops
    Whole,    // the slot holds the chunk's body
    Partial,  // the file ended inside the body: the slot holds what there was, nothing follows
};

// Finds the next track chunk and makes its body the slot's PackedStream.
Chunk ReadTrackChunk(Song& song, ByteSource& source, int slot);

// True when the chunk at the position is a wave track as this program writes it: a track
// chunk whose first event is a wave start or the end of track.
bool AtWaveTrack(const ByteSource& source);

// Passes over one track chunk; false when there is none at the position.
bool SkipTrackChunk(ByteSource& source);

// Reads the wave track into the song's wave table. Stops silently at anything unexpected; the
// waves read until then stay. True when a wave track was found.
bool ReadWaveTrack(Song& song, ByteSource& source);

}  // namespace cx::smf
