// Building, numbering and installing the time-signature map of track 0.
#include <algorithm>
#include <utility>

#include "song/codec.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "song/stream_reader.h"

namespace cx {

namespace {

constexpr uint8_t kMetaTimeSig = 0x58;
constexpr uint8_t kMetaEndOfTrack = 0x2F;

uint16_t MeasureBase(uint16_t timeFmt) {
    return timeFmt == 2 || timeFmt == 3 ? 1 : 0;
}
uint16_t BeatBase(uint16_t timeFmt) {
    return timeFmt == 3 || timeFmt == 4 ? 1 : 0;
}

// Collects the signatures of track 0 in time order. A signature at the time of the last one,
// or one that repeats it, or any when measures are not used, replaces the last one.
class MapBuilder {
  public:
    MapBuilder(size_t expected, uint16_t timeFmt) : timeFmt_(timeFmt) {
        entries_.reserve(expected);
        entries_.push_back(TimeSigEntry{});
    }

    void Add(uint32_t time, uint8_t numerator, uint8_t power) {
        ++found_;
        TimeSigEntry& current = entries_.back();
        if (time == current.time || timeFmt_ == 0 ||
            (numerator == current.numerator && power == current.denominator)) {
            current.numerator = numerator;
            current.denominator = power;
        } else {
            entries_.push_back(TimeSigEntry{time, 0, numerator, power});
        }
    }

    // Only the entries found are finished: a count that came out wrong leaves no gaps.
    void Finish(Song& song, const char* wrongCountMessage) {
        if (found_ != song.timeSigEventCount) song.messages.Say(wrongCountMessage);
        FinishTimeSigMap(song, std::move(entries_));
    }

  private:
    std::vector<TimeSigEntry> entries_;
    uint16_t timeFmt_;
    uint64_t found_ = 0;
};

// Room for the counted signatures, but never more than the data could hold.
size_t ExpectedEntries(uint32_t counted, size_t bound) {
    return std::min<size_t>(size_t{counted}, bound) + 1;
}

void CheckNumerator(Song& song, TimeSigEntry& entry) {
    if (entry.numerator != 0) return;
    const uint64_t beatValue = uint64_t{1} << std::min<unsigned>(entry.denominator, 31u);
    song.messages.Say(kMsgInvalidTimeSig, {entry.numerator, beatValue});
    entry.numerator = 4;
    entry.denominator = 2;
}

// Entry 0 starts the song, and the searches need strictly increasing times: an entry that
// does not start after the one before it takes that one's place, as a signature at the same
// time does while the map is built.
void Normalize(std::vector<TimeSigEntry>& entries, uint16_t timeFmt) {
    if (entries.empty()) entries.push_back(TimeSigEntry{});
    entries.front().time = 0;
    size_t kept = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
        if (timeFmt == 0 || entries[i].time <= entries[kept].time) {
            entries[kept].numerator = entries[i].numerator;
            entries[kept].denominator = entries[i].denominator;
        } else {
            entries[++kept] = entries[i];
        }
    }
    entries.resize(kept + 1);
}

}  // namespace

void ResetTimeSigMap(Song& song) {
    const uint16_t timeFmt = song.options->timeFmt;
    TimeSigMap& map = song.timeSigMap;
    map.measureBase = MeasureBase(timeFmt);
    map.beatBase = BeatBase(timeFmt);
    TimeSigEntry first{0, map.measureBase, 4, 2};
    if (timeFmt == 0) first.numerator = 1;
    map.entries.assign(1, first);
    map.cursor = 0;
}

void TrackTimeSigMap(Song& song) {
    const Track& track = song.tracks[0];
    const uint8_t* begin = track.packed ? track.packed->data() : nullptr;
    const uint8_t* end = track.packed ? begin + track.packed->size() : nullptr;
    // The smallest time signature takes four bytes: delta, FF, 58 and a zero length.
    MapBuilder builder(ExpectedEntries(song.timeSigEventCount, track.packedSize() / 4),
                       song.options->timeFmt);
    StreamWalker walker(begin, end);
    StreamItem item;
    while (walker.Next(item)) {
        // The summary of the same stream has already reported bad data; saying it twice helps
        // nobody.
        if (item.kind == ItemKind::NoStatus || item.kind == ItemKind::Truncated) break;
        if (item.kind != ItemKind::Meta) continue;
        if (item.metaType == kMetaEndOfTrack) break;
        if (item.metaType != kMetaTimeSig) continue;
        // Bytes missing from a short signature read as 0, as the summary counted it anyway.
        const uint8_t numerator = item.length > 0 ? item.data[0] : 0;
        const uint8_t power = item.length > 1 ? item.data[1] : 0;
        builder.Add(item.time, numerator, power);
    }
    builder.Finish(song, kMsgTrackTimeSigCount);
}

void UpdateTimeSigMap(Song& song) {
    const Track& track = song.tracks[0];
    const uint32_t count = std::min(track.noteCount, track.noteCapacity());
    MapBuilder builder(ExpectedEntries(song.timeSigEventCount, count), song.options->timeFmt);
    const Event* events = track.noteData();
    for (uint32_t i = 0; i < count; ++i) {
        const Event& event = events[i];
        if (event.Type() == kTypeTimeSig) builder.Add(event.time, event.data1, event.data2);
    }
    builder.Finish(song, kMsgUpdateTimeSigCount);
}

void FinishTimeSigMap(Song& song, std::vector<TimeSigEntry> entries) {
    const uint16_t timeFmt = song.options->timeFmt;
    TimeSigMap& map = song.timeSigMap;
    map.measureBase = MeasureBase(timeFmt);
    map.beatBase = BeatBase(timeFmt);
    Normalize(entries, timeFmt);

    TimeSigEntry& first = entries.front();
    if (timeFmt == 0) {
        first.numerator = 1;
        first.denominator = 2;
    }
    first.measure = map.measureBase;
    CheckNumerator(song, first);
    for (size_t i = 1; i < entries.size(); ++i) {
        const TimeSigEntry& previous = entries[i - 1];
        const uint32_t perMeasure = EntryTicksPerMeasure(song, previous);
        const uint32_t distance = entries[i].time - previous.time;
        if (distance % perMeasure != 0) song.messages.Say(kMsgMisplacedTimeSig);
        const uint64_t measures = (uint64_t{distance} + perMeasure - 1) / perMeasure;
        entries[i].measure =
            static_cast<uint16_t>(std::min<uint64_t>(previous.measure + measures, UINT16_MAX));
        CheckNumerator(song, entries[i]);
    }

    if (entries == map.entries) return;
    map.entries = std::move(entries);
    map.cursor = 0;
    Notify(song, SongChange::Of(ChangeKind::RedrawAll));
}

}  // namespace cx
