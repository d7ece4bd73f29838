#pragma once
// Track Select, Track Adjustments and Track Information: the commands that take a track as a
// whole, marking its events by criteria, setting or baking in its playback adjustments, and
// summing it up in six lines.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "trackops/op_report.h"
#include "trackops/track_operation.h"

namespace cx {

struct Song;
class PatchNameSource;

// One event type of Track Select, with the ranges its dialog offers.
struct SelectTypeInfo {
    const char* text;
    uint8_t status;          // the type nibble
    const char* firstLabel;  // nullptr: no first range
    int32_t firstMin, firstMax;
    const char* secondLabel;  // nullptr: no second range
    int32_t secondMin;        // the second range's low field starts here; its high runs to 127
    bool lengths;             // the note length range applies
    const char* key;          // its name on a command line
};
extern const std::array<SelectTypeInfo, 12> kSelectTypes;
inline constexpr int kSelectNoteEvents = 5;

struct TrackSelectParams {
    int type = kSelectNoteEvents;  // an index of kSelectTypes
    uint32_t fromTime = 0, toTime = kOpenEnd;
    int32_t lowChannel = 1, highChannel = 16;  // as shown, from 1
    int32_t low = 0, high = 127;               // the first range, as shown (wheel from the centre)
    uint32_t lowLength = 0, highLength = kOpenEnd;  // stored lengths
    int32_t low2 = 1, high2 = 127;
    bool addToExisting = false;
};
inline constexpr IntRange kSelectChannelRange{1, 16};

// The first and second range of a type at their starting values, as choosing the type sets
// them; the length range becomes 0 to 9999 beats.
void ResetSelectRanges(TrackSelectParams& p, uint16_t ticksPerBeat);
// Whether every pair is in order, which "Apply" needs.
bool SelectPairsInOrder(const TrackSelectParams& p);
// Marks the current track's events that meet the criteria; without addToExisting the old
// selection goes first. Selection is not a change of the song and cannot be undone.
OpReport SelectTrackEvents(Song& song, const TrackSelectParams& p);

struct TrackAdjustments {
    int32_t velocityAdjust = 0;
    int32_t transpose = 0;
    int32_t loops = 1;
    int32_t delay = 0;
    bool operator==(const TrackAdjustments&) const = default;
};
inline constexpr IntRange kVelocityAdjustRange{-127, 127};
inline constexpr IntRange kAdjustTransposeRange{-127, 127};
inline constexpr IntRange kLoopsRange{1, 999};

// The adjustments the dialog opens with: the current track's when it is among `tracks`, else
// the first one's.
TrackAdjustments AdjustmentsToShow(const Song& song, const std::vector<int>& tracks);
// Gives every track the adjustments, under one Undo.
OpReport SetAdjustments(Song& song, const std::vector<int>& tracks, const TrackAdjustments& a);
// Bakes the adjustments into every track's events (velocity, transposition, loops as copies,
// delay as a later start) and resets them, under one Undo.
OpReport MakeAdjustmentsPermanent(Song& song, const std::vector<int>& tracks,
                                  const TrackAdjustments& a);

// The six lines of Track Information; the track is packed first so that its size is current.
std::array<std::string, 6> TrackInformation(Song& song, int track, const PatchNameSource& names,
                                            int patchBase);

}  // namespace cx
