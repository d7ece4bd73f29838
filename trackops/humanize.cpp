/*
 * Shifts start times, velocities or note lengths in a region by random amounts. Humanize runs one
 * HumanizeTrack pass for each nonzero amount, start times first, and the passes share one random
 * source, so their order decides which draws each gets.
 */
#include <algorithm>

#include "song/helpers.h"
#include "song/song.h"
#include "trackops/timing_ops.h"

namespace cx {

IntRange HumanizeTicksRange(uint16_t timebase) {
    return {0, static_cast<int32_t>(timebase)};
}

bool HumanizeTrack(Song& song, int track, OperationRegion region, HumanizeField field,
                   int32_t amount, HumanizeRandom& random) {
    // A negative amount counts as 0. Held in 64 bits, so that doubling it cannot overflow.
    const int64_t v = std::max(amount, 0);
    // r lies in [-v, v]; +v only for the largest draw.
    auto variation = [&] {
        // With an amount of 10, a draw of 0 gives 0 - 10 = -10 and a draw of 32767 gives 20 - 10 =
        // +10.
        return int64_t{MulDivUnsigned(static_cast<uint32_t>(random.Draw()),
                                      static_cast<uint32_t>(2 * v), 32767)} -
               v;
    };
    TrackEdit edit(song, track);
    // Only new start times can break the time order.
    if (field == HumanizeField::StartTime) edit.SortOnClose();
    VisitRegion(edit, region, [&](Event& e) {
        if (field == HumanizeField::StartTime) {
            const int64_t t = int64_t{static_cast<int32_t>(e.time)} + variation();
            e.time = static_cast<uint32_t>(std::clamp<int64_t>(t, 0, kOpenEnd));
            return;
        }
        // Leaves before drawing, so other events use up no random numbers.
        if (e.Type() != kTypeNote) return;
        if (field == HumanizeField::Velocity) {
            // Stops at 1, since a MIDI note-on of velocity 0 means note-off.
            e.data2 = static_cast<uint8_t>(std::clamp<int64_t>(e.data2 + variation(), 1, 127));
        } else {
            const int64_t length = int64_t{e.value} + variation();
            e.value = static_cast<uint32_t>(std::clamp<int64_t>(length, 1, kOpenEnd));
        }
    });
    return true;
}

OpReport Humanize(Song& song, const std::vector<int>& tracks, OperationRegion region,
                  const HumanizeParams& p, HumanizeRandom& random) {
    return RunOnTracks(song, tracks, region, [&](Song& s, int track) {
        bool changed = false;
        if (p.startTime != 0)
            changed |=
                HumanizeTrack(s, track, region, HumanizeField::StartTime, p.startTime, random);
        if (p.velocity != 0)
            changed |= HumanizeTrack(s, track, region, HumanizeField::Velocity, p.velocity, random);
        if (p.length != 0)
            changed |= HumanizeTrack(s, track, region, HumanizeField::Length, p.length, random);
        return changed;
    });
}

}  // namespace cx
