#include <algorithm>

#include "song/song.h"
#include "trackops/timing_ops.h"

namespace cx {

namespace {

constexpr int64_t kLastTime = kOpenEnd;

int64_t Clamp(int64_t v, int64_t low, int64_t high) {
    return std::min(std::max(v, low), high);
}

}  // namespace

int32_t NoteValueTicks(uint16_t timebase, int divisor) {
    return 4 * static_cast<int32_t>(timebase) / divisor;
}

int NoteValueIndex(uint16_t timebase, int32_t ticks) {
    for (int i = 0; i < static_cast<int>(std::size(kNoteValues)); ++i)
        if (NoteValueTicks(timebase, kNoteValues[i].divisor) == ticks) return i;
    return -1;
}

QuantizeParams QuantizeDefaults(uint16_t timebase) {
    return {static_cast<int32_t>(timebase / 2), 100, LengthRule::Unaffected};
}

IntRange QuantizeIntervalRange(uint16_t timebase) {
    return {2, 4 * static_cast<int32_t>(timebase)};
}

bool QuantizeTrack(Song& song, int track, OperationRegion region, const QuantizeParams& p) {
    // The dialog keeps the interval at 2 ticks or more; a caller that passes less gets the
    // smallest grid rather than a division by zero.
    const int64_t a = std::max<int32_t>(p.interval, 2);
    const int64_t accuracy = p.accuracy;
    const int64_t half = (a + 1) / 2;
    // Quantizing every event keeps their order; the sort only finds that out. Quantizing some
    // of them can carry one past an event left where it was.
    TrackEdit edit(song, track);
    edit.SortOnClose();
    VisitRegion(edit, region, [&](Event& e) {
        // 64-bit sums: a time near the open end must not wrap past it.
        const int64_t t = static_cast<int32_t>(e.time);
        const int64_t grid = a * ((t + half) / a);
        e.time = static_cast<uint32_t>(Clamp(t + ((grid - t) * accuracy) / 100, 0, kLastTime));
        if (e.Type() != kTypeNote) return;
        const int64_t length = e.value;
        switch (p.lengths) {
            case LengthRule::Unaffected:
                break;
            case LengthRule::Aligned: {
                const int64_t target = length >= a ? a * ((length + half) / a) : a;
                e.value = static_cast<uint32_t>(
                    Clamp(length + ((target - 1 - length) * accuracy) / 100, 0, kLastTime));
                break;
            }
            case LengthRule::Equal:
                e.value = static_cast<uint32_t>(a - 1);
                break;
        }
    });
    return true;
}

OpReport Quantize(Song& song, const std::vector<int>& tracks, OperationRegion region,
                  const QuantizeParams& p) {
    return RunOnTracks(song, tracks, region,
                       [&](Song& s, int track) { return QuantizeTrack(s, track, region, p); });
}

}  // namespace cx
