#pragma once
// Keeping a recorded take: the take decoded from the PackedStream the engine wrote, the values
// the record-results dialog opens with, and the commit into a new or an existing track, merged
// or replacing, in one undo bracket.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "song/event.h"
#include "song/sub_heap.h"
#include "trackops/op_report.h"

namespace cx {

struct Song;

inline constexpr uint32_t kMsgTrimTimesInvalid = 8129;
// The growth message of every operation that adds events to a track.
inline constexpr const char* kMsgTrackTooBig =
    "The resulting track would be too big - there's not enough memory available.";

// A take decoded into events, not yet part of the song. Its long data (system exclusive,
// texts) lives in its own pool until the commit copies it into the destination's.
struct RecordedTake {
    std::vector<Event> events;  // in time order, notes paired with their ends
    std::unique_ptr<SubHeap> pool;
    uint32_t endTime = 0;

    bool Empty() const { return events.empty(); }
    uint32_t FirstTime() const { return events.empty() ? 0 : events.front().time; }
};

// Decodes the take's stream under the song's timebase and options; the song is left as it
// was. nullopt when memory ran out or the stream is unreadable (the message was shown).
std::optional<RecordedTake> ExpandTake(Song& song, std::vector<uint8_t> stream);

// The trim fields' first values: From and To, or the whole song when From is not before To.
struct TakeTrim {
    uint32_t before = 0;        // events before this tick are dropped
    uint32_t after = kOpenEnd;  // events from this tick on are dropped
};
TakeTrim TakeTrimDefaults(const Song& song);

// "n events were recorded, starting at ... and ending at ...".
std::string TakeSummary(const Song& song, const RecordedTake& take);

struct TakeCommit {
    TakeTrim trim;
    int destination = 0;  // a track, or the song's track count for a new track
    bool merge = false;   // false: the destination's events in the trimmed range go first
};

// Trims the take to [before, after) and puts it into the destination. Replacing clears the
// same half-open range of the destination, so an event at the punch-out time stays. Shows
// 8129 for a trim that ends before it starts and the memory messages when the destination
// cannot grow or be kept for Undo; in every failure the song is as it was. A new track is
// announced with a SongChanged notice, a changed one with a TrackChanged notice. The take
// itself is left as it was, so that a refused commit can be tried again.
OpReport CommitTake(Song& song, const RecordedTake& take, const TakeCommit& commit);

}  // namespace cx
