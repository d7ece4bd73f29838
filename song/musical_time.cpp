#include "song/musical_time.h"

#include <algorithm>

#include "song/song.h"

namespace cx {

namespace {

// Drawing converts increasing times line by line, so the next entry is usually the cursor's
// or the one after it; a jump further than this is searched for instead.
constexpr size_t kForwardSteps = 4;

// Stands in for the map while there is none, so that conversions still give 4/4.
TimeSigEntry FirstEntry(const TimeSigMap& map) {
    if (!map.entries.empty()) return map.entries.front();
    return TimeSigEntry{0, map.measureBase, 4, 2};
}

size_t CursorStart(const TimeSigMap& map) {
    return map.cursor < map.entries.size() ? map.cursor : 0;
}

// The last entry whose time is not after t.
size_t FindByTime(const TimeSigMap& map, uint32_t t) {
    const auto& v = map.entries;
    const auto byTime = [](uint32_t value, const TimeSigEntry& e) { return value < e.time; };
    size_t i = CursorStart(map);
    if (t < v[i].time) {
        const auto it =
            std::upper_bound(v.begin(), v.begin() + static_cast<ptrdiff_t>(i), t, byTime);
        return it == v.begin() ? 0 : static_cast<size_t>(it - v.begin()) - 1;
    }
    for (size_t step = 0; step < kForwardSteps; ++step) {
        if (i + 1 >= v.size() || v[i + 1].time > t) return i;
        ++i;
    }
    const auto it = std::upper_bound(v.begin() + static_cast<ptrdiff_t>(i), v.end(), t, byTime);
    return static_cast<size_t>(it - v.begin()) - 1;
}

// The last entry whose measure is not above the given one, or entry 0.
size_t FindByMeasure(const TimeSigMap& map, int64_t measure) {
    const auto& v = map.entries;
    const auto byMeasure = [](int64_t value, const TimeSigEntry& e) { return value < e.measure; };
    size_t i = CursorStart(map);
    const auto first = measure < v[i].measure ? v.begin() : v.begin() + static_cast<ptrdiff_t>(i);
    const auto it = std::upper_bound(first, v.end(), measure, byMeasure);
    return it == v.begin() ? 0 : static_cast<size_t>(it - v.begin()) - 1;
}

uint16_t ClampMeasure(uint64_t measure) {
    return static_cast<uint16_t>(std::min<uint64_t>(measure, UINT16_MAX));
}

}  // namespace

uint32_t EntryTicksPerBeat(const Song& song, const TimeSigEntry& entry) {
    const unsigned power = entry.numerator == 0 ? 2u : std::min<unsigned>(entry.denominator, 31u);
    const uint32_t ticks = (static_cast<uint32_t>(song.ticksPerBeat) * 4u) >> power;
    return std::max<uint32_t>(ticks, 1u);
}

uint32_t EntryTicksPerMeasure(const Song& song, const TimeSigEntry& entry) {
    const uint32_t numerator = entry.numerator == 0 ? 4u : entry.numerator;
    return EntryTicksPerBeat(song, entry) * numerator;
}

MBT TicksToMBT(const Song& song, uint32_t ticks) {
    const TimeSigMap& map = song.timeSigMap;
    MBT mbt;
    if (ticks == 0 || map.entries.empty()) {
        const TimeSigEntry first = FirstEntry(map);
        mbt.ticksPerBeat = EntryTicksPerBeat(song, first);
        mbt.ticksPerMeasure = EntryTicksPerMeasure(song, first);
        if (ticks == 0) {
            mbt.measure = map.measureBase;
            mbt.beat = map.beatBase;
            return mbt;
        }
    }
    size_t index = 0;
    uint32_t t = ticks;
    if (!map.entries.empty()) {
        index = FindByTime(map, t);
        map.cursor = static_cast<uint32_t>(index);
        // An entry numbered past the last measure shows as the last tick before it.
        while (index > 0 && map.entries[index].measure > kLastShownMeasure) {
            t = map.entries[index].time - 1;
            --index;
        }
    }
    const TimeSigEntry entry = map.entries.empty() ? FirstEntry(map) : map.entries[index];
    const uint32_t perBeat = EntryTicksPerBeat(song, entry);
    const uint32_t perMeasure = EntryTicksPerMeasure(song, entry);
    const uint32_t numerator = perMeasure / perBeat;
    if (entry.measure <= kLastShownMeasure) {
        const uint64_t limit =
            entry.time + uint64_t{kLastShownMeasure + 1 - entry.measure} * uint64_t{perMeasure};
        if (t >= limit) t = static_cast<uint32_t>(limit - 1);
    }
    const uint32_t d = t - entry.time;
    const uint32_t beats = d / perBeat;
    mbt.time = t;
    mbt.ticksPerBeat = perBeat;
    mbt.ticksPerMeasure = perMeasure;
    mbt.measure = ClampMeasure(uint64_t{entry.measure} + beats / numerator);
    mbt.beat = static_cast<uint16_t>(beats % numerator + map.beatBase);
    mbt.tick = d % perBeat;
    return mbt;
}

uint32_t MBTToTicks(const Song& song, int32_t measure, int32_t beat, int32_t tick) {
    const TimeSigMap& map = song.timeSigMap;
    size_t index = 0;
    if (!map.entries.empty()) {
        index = FindByMeasure(map, measure);
        map.cursor = static_cast<uint32_t>(index);
    }
    const TimeSigEntry entry = map.entries.empty() ? FirstEntry(map) : map.entries[index];
    const uint32_t perBeat = EntryTicksPerBeat(song, entry);
    const uint32_t perMeasure = EntryTicksPerMeasure(song, entry);
    uint32_t ticks = (static_cast<uint32_t>(measure) - entry.measure) * perMeasure + entry.time +
                     static_cast<uint32_t>(beat) * perBeat + static_cast<uint32_t>(tick);
    if (map.beatBase == 1) ticks -= perBeat;
    return ticks;
}

uint32_t MBTToTicks(const Song& song, MBT& mbt) {
    mbt.time = MBTToTicks(song, mbt.measure, mbt.beat, static_cast<int32_t>(mbt.tick));
    const TimeSigMap& map = song.timeSigMap;
    const TimeSigEntry entry =
        map.entries.empty() ? FirstEntry(map) : map.entries[CursorStart(map)];
    mbt.ticksPerBeat = EntryTicksPerBeat(song, entry);
    mbt.ticksPerMeasure = EntryTicksPerMeasure(song, entry);
    return mbt.time;
}

uint32_t SongLength(const Song& song) {
    // Exact arithmetic, kept within the tick range: a long loop count cannot wrap the length,
    // and a negative delay larger than the track cannot make it huge.
    int64_t length = 0;
    const int count = std::clamp(song.trackCount, 0, kMaxTracks);
    for (int i = 0; i < count; ++i) {
        const Track& track = song.tracks[i];
        const int64_t end = int64_t{track.endTime} * track.loops + track.delay;
        length = std::max(length, end);
    }
    return static_cast<uint32_t>(std::min<int64_t>(length, kOpenEnd));
}

}  // namespace cx
