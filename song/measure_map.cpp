// The MeasureMap the Song View draws: one byte per measure, set where the measure holds an
// event.
#include <algorithm>

#include "song/codec.h"
#include "song/codec_internal.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "song/stream_reader.h"

namespace cx {

namespace {

using namespace codec;

// The measure index of a time. Events come in time order, so the span of the measure last
// found answers most questions without a conversion.
class MeasureIndex {
  public:
    explicit MeasureIndex(const Song& song) : song_(song) {}

    uint32_t Of(uint32_t t) {
        if (t >= low_ && t < high_) return index_;
        const TimeSigMap& map = song_.timeSigMap;
        const MBT mbt = TicksToMBT(song_, t);
        index_ = mbt.measure > map.measureBase ? uint32_t{mbt.measure} - map.measureBase : 0;
        low_ = high_ = 0;
        if (mbt.time < t) {
            // Past the last measure that can be shown every later time shows as that measure.
            low_ = t;
            high_ = UINT64_MAX;
            return index_;
        }
        const uint32_t beat = mbt.beat >= map.beatBase ? mbt.beat - map.beatBase : 0;
        const uint64_t into = uint64_t{beat} * mbt.ticksPerBeat + mbt.tick;
        if (mbt.time != t || mbt.ticksPerMeasure == 0 || into > t) return index_;
        low_ = t - into;
        high_ = low_ + mbt.ticksPerMeasure;
        // A signature that starts inside the span (a misplaced one) starts a new measure.
        const auto next = std::upper_bound(
            map.entries.begin(), map.entries.end(), t,
            [](uint32_t time, const TimeSigEntry& entry) { return time < entry.time; });
        if (next != map.entries.end()) high_ = std::min<uint64_t>(high_, next->time);
        return index_;
    }

  private:
    const Song& song_;
    uint64_t low_ = 0;
    uint64_t high_ = 0;
    uint32_t index_ = 0;
};

// Bytes from the first measure to the measure of the end, counting a measure the end reaches
// into.
size_t MapLength(const Song& song, uint32_t endTime) {
    const TimeSigMap& map = song.timeSigMap;
    const MBT mbt = TicksToMBT(song, endTime);
    uint32_t last = mbt.measure;
    if (mbt.beat != map.beatBase || mbt.tick != 0 || mbt.time != endTime) ++last;
    return last > map.measureBase ? size_t{last} - map.measureBase + 1 : 1;
}

}  // namespace

void BuildMeasureMapFromNotes(Song& song, int track) {
    Track& t = song.tracks[track];
    const uint32_t count = std::min(t.noteCount, t.noteCapacity());
    t.measureMap.clear();
    if (count == 0) return;
    t.measureMap.assign(MapLength(song, t.endTime), 0);
    MeasureIndex measures(song);
    const Event* events = t.noteData();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t m = measures.Of(events[i].time);
        if (m < t.measureMap.size()) t.measureMap[m] = 1;
    }
    t.measureMap.back() = 1;
}

void BuildMeasureMapFromStream(Song& song, int track) {
    Track& t = song.tracks[track];
    t.measureMap.clear();
    if (!t.packed || t.packed->empty()) return;
    t.measureMap.assign(MapLength(song, t.endTime), 0);
    const size_t last = t.measureMap.size() - 1;
    MeasureIndex measures(song);
    StreamWalker walker(t.packed->data(), t.packed->data() + t.packed->size());
    StreamItem item;
    while (walker.Next(item)) {
        if (item.kind == ItemKind::BadStatus) continue;
        if (item.kind != ItemKind::Meta && item.kind != ItemKind::SysEx &&
            item.kind != ItemKind::Channel)
            break;
        // The end of the track is no event of it: a note that sounds on into a measure must
        // not mark that measure, as it does not once the track is expanded.
        if (item.kind == ItemKind::Meta && item.metaType == kMetaEndOfTrack) break;
        const bool unmarked =
            (item.kind == ItemKind::Channel && IsNoteEnd(item)) ||
            (item.kind == ItemKind::Meta && SpecificSubtype(item) == kSpecificWavePrep);
        if (!unmarked) {
            const uint32_t m = measures.Of(item.time);
            if (m < last) t.measureMap[m] = 1;
        }
    }
}

}  // namespace cx
