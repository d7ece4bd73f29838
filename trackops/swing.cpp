#include <algorithm>

#include "song/helpers.h"
#include "song/song.h"
#include "trackops/timing_ops.h"

namespace cx {

SwingParams SwingDefaults(uint16_t timebase) {
    return {67, static_cast<int32_t>(timebase), true};
}

IntRange SwingIntervalRange(uint16_t timebase) {
    return {1, 4 * static_cast<int32_t>(timebase)};
}

namespace {

// The first half of every interval stretched onto [0, s], the rest onto [s, b].
class SwingMap {
  public:
    SwingMap(uint32_t b, uint32_t percentage)
        : b_(b), s_(MulDivUnsigned(b, percentage, 100)), h_(b / 2) {}

    // A 1-tick grid has no halves: every time already lies on it.
    bool Moves() const { return h_ != 0; }

    uint32_t operator()(uint32_t t) const {
        const uint32_t base = t - t % b_;
        const uint32_t x = t % b_;
        const uint32_t mapped =
            x <= h_ ? MulDivUnsigned(x, s_, h_) : MulDivUnsigned(x - h_, b_ - s_, h_) + s_;
        return static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{base} + mapped, uint64_t{kOpenEnd}));
    }

  private:
    uint32_t b_, s_, h_;
};

}  // namespace

bool SwingTrack(Song& song, int track, OperationRegion region, const SwingParams& p) {
    const SwingMap map(static_cast<uint32_t>(std::max<int32_t>(p.interval, 1)),
                       static_cast<uint32_t>(std::clamp(p.percentage, 0, 100)));
    TrackEdit edit(song, track);
    edit.SortOnClose();
    if (map.Moves()) {
        VisitRegion(edit, region, [&](Event& e) {
            const uint32_t t = e.time;
            e.time = map(t);
            if (!p.durations || e.Type() != kTypeNote) return;
            const uint64_t end = uint64_t{t} + e.value;
            // A note whose end was never seen keeps its open length.
            if (end > kOpenEnd) return;
            e.value = map(static_cast<uint32_t>(end)) - e.time;
        });
    }
    return true;
}

OpReport Swing(Song& song, const std::vector<int>& tracks, OperationRegion region,
               const SwingParams& p) {
    return RunOnTracks(song, tracks, region,
                       [&](Song& s, int track) { return SwingTrack(s, track, region, p); });
}

}  // namespace cx
