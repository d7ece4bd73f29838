#pragma once
// Transpose (by semitones or by scale steps of a key), Transform, Change Channel, Filter
// Channel and Filter Events: the operations that change or remove events by their values.
// Each runs in the frame of trackops/track_operation.h and reports the tracks it changed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trackops/op_report.h"
#include "trackops/operation_region.h"
#include "trackops/track_operation.h"

namespace cx {

struct Song;

// The song keys, index 0 to 14 (7 is C major), as the Transpose and Song Key dialogs list them.
extern const std::array<const char*, 15> kSongKeyTexts;
// The names of the 128 controller numbers; an empty text for a number without one.
extern const std::array<const char*, 128> kControllerNames;
// "%d: %s", the form of a controller in a list.
std::string ControllerText(int number);

enum class TransposeMode : uint8_t { Semitones = 0, InKey = 1 };

struct TransposeParams {
    TransposeMode mode = TransposeMode::Semitones;
    int32_t semitones = 0;
    int32_t tones = 0;
    int32_t key = 7;  // a song key, 0..14
};
inline constexpr IntRange kTransposeSemitonesRange{-127, 127};
inline constexpr IntRange kTransposeTonesRange{-80, 80};
inline constexpr IntRange kSongKeyRange{0, 14};

enum class TransformKind : uint8_t {
    NoteVelocity = 0,
    KeyPressure,
    ControlChange,
    ChannelPressure,
    PitchWheel,
    SongTempo,
    EventStartingTime,
    NoteLength,
};
inline constexpr std::array<const char*, 8> kTransformKindTexts = {
    "Note Velocity", "Key Pressure", "Control Change",      "Channel Pressure",
    "Pitch Wheel",   "Song Tempo",   "Event Starting Time", "Note Length"};

struct TransformParams {
    TransformKind kind = TransformKind::NoteVelocity;
    int32_t controller = 0;
    int32_t amount = 0;  // in the kind's unit: 1, a hundredth of a beat per minute, or a tick
    int32_t multiplier = 1;
    int32_t divisor = 1;
};
inline constexpr IntRange kControllerRange{0, 127};
inline constexpr IntRange kTransformMultiplierRange{-9999, 9999};
inline constexpr IntRange kTransformDivisorRange{1, 9999};

// The amount to add as its field shows it and reads it: a tempo in hundredths ("1.5" is 1.05),
// a time or length as beats and ticks ("1:060", or "/8" for an eighth note), else a whole
// number; nothing for text of another shape.
std::optional<int32_t> ParseTransformAmount(const Song& song, TransformKind kind,
                                            std::string_view text);
std::string FormatTransformAmount(const Song& song, TransformKind kind, int32_t amount);

struct ChannelChoice {
    int32_t newChannel = 1;  // 1..16
    int32_t from = 1;
    int32_t through = 16;
};
inline constexpr IntRange kChannelRange{1, 16};

// The event types Filter Events can delete, in the order its passes run.
enum FilterType : uint16_t {
    kFilterTempo = 1 << 0,
    kFilterTimeSig = 1 << 1,
    kFilterText = 1 << 2,
    kFilterMci = 1 << 3,
    kFilterWave = 1 << 4,
    kFilterNote = 1 << 5,
    kFilterKeyPressure = 1 << 6,
    kFilterControl = 1 << 7,
    kFilterProgram = 1 << 8,
    kFilterChannelPressure = 1 << 9,
    kFilterPitchWheel = 1 << 10,
    kFilterSysEx = 1 << 11,
};
struct FilterTypeInfo {
    FilterType bit;
    uint8_t type;      // the event type nibble it deletes
    const char* text;  // its check box
    const char* key;   // its name on a command line
};
extern const std::array<FilterTypeInfo, 12> kFilterTypes;

inline constexpr int kAnyNote = -1;
inline constexpr int kAnyController = 255;

struct FilterEventsParams {
    uint16_t types = 0;  // FilterType bits
    int32_t keyPressureNote = kAnyNote;
    int32_t controller = 0;  // 0..127 or kAnyController
};

// Per-track routines; each opens the track for change and commits it, true when it did.
bool TransposeTrack(Song& song, int track, OperationRegion region, int32_t semitones);
bool TransposeInKey(Song& song, int track, OperationRegion region, int32_t tones, int32_t key);
bool TransformTrack(Song& song, int track, OperationRegion region, const TransformParams& p);
bool ChangeTrackChannel(Song& song, int track, OperationRegion region, const ChannelChoice& p);
bool FilterTrackChannel(Song& song, int track, OperationRegion region, int32_t from,
                        int32_t through);
bool FilterTrackEvents(Song& song, int track, OperationRegion region, const FilterEventsParams& p);

OpReport Transpose(Song& song, const std::vector<int>& tracks, OperationRegion region,
                   const TransposeParams& p);
OpReport Transform(Song& song, const std::vector<int>& tracks, OperationRegion region,
                   const TransformParams& p);
OpReport ChangeChannel(Song& song, const std::vector<int>& tracks, OperationRegion region,
                       const ChannelChoice& p);
OpReport FilterChannel(Song& song, const std::vector<int>& tracks, OperationRegion region,
                       int32_t from, int32_t through);
OpReport FilterEvents(Song& song, const std::vector<int>& tracks, OperationRegion region,
                      const FilterEventsParams& p);

}  // namespace cx
