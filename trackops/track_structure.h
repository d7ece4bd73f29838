#pragma once
// Split, Merge, Replicate, Clear Section and Controller Fill: the operations that change how a
// track's events are laid out rather than their values.

#include <array>
#include <cstdint>
#include <vector>

#include "trackops/op_report.h"
#include "trackops/track_operation.h"
#include "trackops/value_ops.h"

namespace cx {

struct Song;

// The operations that add events say so when the track cannot grow.
inline constexpr const char* kMsgTrackCannotGrow =
    "The resulting track would be too big - there's not enough memory available.";
inline constexpr const char* kMsgNothingToReplicate =
    "There are no events in the chosen time interval to replicate.";
inline constexpr const char* kMsgFillTempoOutsideTrackZero =
    "Tempo events should only be put in Track Zero.  Fill anyway?";
inline constexpr const char* kMsgFillMidiInTrackZero =
    "MIDI events don't belong in Track Zero, or the file will not meet the MIDI File "
    "Specification.  Fill anyway?";
inline constexpr const char* kMsgSongFull = "The song already has 64 tracks.";
inline constexpr const char* kMsgPastTimeLimit =
    "The copies would lie beyond the latest time a track can hold.  Track %d was left as it was.";

enum class SplitKind : uint8_t { Channel = 0, EventType, IndividualNote, AtNote };
inline constexpr std::array<const char*, 4> kSplitKindTexts = {"&Channel", "&Event Type",
                                                               "Individual &Note", "&At Note:"};
inline constexpr IntRange kNoteRange{0, 127};

// Moves each group of the track's events (by channel, type, note, or the notes below `note`)
// into a new track after the last one, as long as the group is not all the track still holds
// and the song has room. Sends a SongChanged notice; one Undo takes it back.
OpReport SplitCurrentTrack(Song& song, SplitKind kind, uint8_t note, int track);

// Appends a copy of the source's events to the destination (which may be the empty slot after
// the last track) in time order; long data is copied into the destination's pool. False with
// the message shown when the destination cannot grow.
bool MergeTrackInto(Song& song, int destination, int source);
// Merges every source other than the destination into it, then with `deleteSources` removes
// them. The destination may be the empty slot after the last track.
OpReport MergeTracks(Song& song, const std::vector<int>& sources, int destination,
                     bool deleteSources);

struct ReplicateParams {
    uint32_t from = 0, to = 0, start = 0;
    int32_t copies = 1;
};
inline constexpr IntRange kReplicateCopiesRange{1, 999};
// Appends `copies` copies of the events from..to (both included), each (to - from) ticks after
// the one before, the first at `start`. False when the track was left as it was.
bool ReplicateSection(Song& song, int track, const ReplicateParams& p);
// On the tracks the region rule gives (the current track alone for selected events).
OpReport Replicate(Song& song, const std::vector<int>& tracks, OperationRegion region,
                   const ReplicateParams& p);

// Deletes every event with from <= time <= to; later events keep their times.
void ClearTrackSection(Song& song, int track, uint32_t from, uint32_t to);
OpReport ClearSection(Song& song, const std::vector<int>& tracks, uint32_t from, uint32_t to);

struct FillRamp {
    TransformKind kind = TransformKind::ControlChange;  // one of the first six
    int32_t channel = 1;                                // 1..16
    int32_t number = 0;                                 // controller or key
    uint32_t startTime = 0, endTime = 0;
    int32_t startValue = 1, endValue = 1;
    int32_t count = 0;  // events to insert, 2..999; 0 for as many as the ramp has steps
};
inline constexpr IntRange kFillCountRange{2, 999};
// The values a kind's ramp runs between.
IntRange FillValueRange(TransformKind kind);
// The question to ask before filling the track, or nullptr: tempo belongs in track 0, MIDI
// events in the others.
const char* FillQuestion(const Song& song, int track, TransformKind kind);
// Ramps the values as the params say, replacing the events of that kind in the time range.
bool FillControllers(Song& song, int track, const FillRamp& p);
OpReport ControllerFill(Song& song, int track, const FillRamp& p);

}  // namespace cx
