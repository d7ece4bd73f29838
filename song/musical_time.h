#pragma once
// Musical time: the time-signature map of track 0, conversions between ticks and
// measure.beat:tick, the text forms of times and note keys, and the song's length.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "song/host.h"

namespace cx {

struct Song;
enum class NoteNames : uint8_t;

inline constexpr const char* kMsgTrackTimeSigCount =
    "Internal error: TrackTimeSigMap found the wrong number of time signature events.";
inline constexpr const char* kMsgUpdateTimeSigCount =
    "Internal error: UpdateTimeSigMap found the wrong number of time signature events.";
inline constexpr const char* kMsgMisplacedTimeSig =
    "There is a misplaced Time Signature Event.  These must only appear at the beginning of a "
    "measure.";
inline constexpr const char* kMsgInvalidTimeSig = "Invalid time signature: %d/%d changed to 4/4.";

// Measures shown never go beyond this one; beat-form times stop at this many beats.
inline constexpr uint32_t kLastShownMeasure = 9999;
inline constexpr uint32_t kMaxShownBeats = 9999;

struct TimeSigEntry {
    uint32_t time = 0;        // tick at which the signature starts; entry 0 is at 0
    uint16_t measure = 0;     // number of the measure that starts here
    uint8_t numerator = 4;    // beats per measure
    uint8_t denominator = 2;  // the beat's note value as a power of two

    bool operator==(const TimeSigEntry&) const = default;
};

// Maps installed by ResetTimeSigMap and FinishTimeSigMap have entry 0 at time 0, strictly
// increasing times, non-decreasing measures and no numerator 0; the searches rely on that.
struct TimeSigMap {
    std::vector<TimeSigEntry> entries;  // never empty once a song exists
    mutable uint32_t cursor = 0;        // the entry used by the last conversion
    uint16_t measureBase = 1;           // number of the first measure (0 or 1)
    uint16_t beatBase = 1;              // number of the first beat (0 or 1)
};

// Ticks per beat and per measure of an entry at the song's timebase. Powers of 32 and more
// count as 31. A beat is never shorter than one tick, so these are never 0; an entry with
// numerator 0 counts as the 4/4 it is corrected to.
uint32_t EntryTicksPerBeat(const Song& song, const TimeSigEntry& entry);
uint32_t EntryTicksPerMeasure(const Song& song, const TimeSigEntry& entry);

struct MBT {
    uint32_t time = 0;
    uint32_t ticksPerBeat = 0;
    uint32_t ticksPerMeasure = 0;
    uint16_t measure = 0;
    uint16_t beat = 0;  // counted from the beat base
    uint32_t tick = 0;  // a whole-note beat at a fine timebase has more than 65535 ticks

    bool operator==(const MBT&) const = default;
};

// The one-entry map of a new song: 4/4 from 0 (1/4 when the time format has no measures).
void ResetTimeSigMap(Song& song);
// Rebuild the map from track 0's PackedStream / NoteArray, then FinishTimeSigMap. Both
// compare what they found with song.timeSigEventCount, set by the track summary beforehand.
void TrackTimeSigMap(Song& song);
void UpdateTimeSigMap(Song& song);
// Numbers and checks the entries and installs the map when it differs from the current one
// (then the subscribers hear a RedrawAll notice). The measure and beat bases are always updated.
void FinishTimeSigMap(Song& song, std::vector<TimeSigEntry> entries);

MBT TicksToMBT(const Song& song, uint32_t ticks);
// 32-bit wrapping arithmetic, as the times it gives are.
uint32_t MBTToTicks(const Song& song, int32_t measure, int32_t beat, int32_t tick);
// Takes measure, beat and tick from the MBT and fills in its time and lengths.
uint32_t MBTToTicks(const Song& song, MBT& mbt);

std::string FormatTime(const Song& song, int32_t ticks, bool measures);
uint32_t ParseTime(const Song& song, std::string_view text, bool measures);
void ShowTime(const Song& song, TextField& field, int32_t ticks, bool measures);

std::string FormatKey(const Song& song, int key);
// With the note names of the given table instead of the song's.
std::string FormatKey(const Song& song, int key, NoteNames table);
void ShowKey(const Song& song, TextField& field, int key);

// The largest endTime * loops + delay over all tracks, in 32-bit arithmetic.
uint32_t SongLength(const Song& song);

}  // namespace cx
