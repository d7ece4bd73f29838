/*
 * Rewrites one value of each matching event as old plus amount, times multiplier, over divisor,
 * held within a range chosen per kind. Transform passes TransformTrack to RunOnTracks; its visitor
 * lets ActsOn pick the events and Apply change them in place. Both read one checked copy of the
 * parameters, whose divisor of at least 1 the divisions rely on.
 */
#include <algorithm>

#include "song/song.h"
#include "trackops/value_ops.h"

namespace cx {

namespace {

// 64-bit arithmetic throughout: with the widest amount and multiplier the 32-bit products the
// limits are meant to catch would overflow first.
int64_t Scaled(int64_t old, const TransformParams& p) {
    // The division drops the fraction toward zero: 64 with amount 1, multiplier 1 and divisor 2
    // gives 32.
    return ((old + p.amount) * p.multiplier) / p.divisor;
}

int64_t Limit(int64_t v, int64_t low, int64_t high) {
    return std::clamp(v, low, high);
}

// The nearest integer to v x m / d, halves away from zero.
int64_t RoundedScale(int64_t v, int64_t m, int64_t d) {
    const int64_t product = v * m;
    const int64_t q = product / d;
    const int64_t r = product % d;
    // r takes the product's sign, so its size is compared: -5 x 1 / 2 has q = -2 and r = -1, and 2
    // >= 2 moves the result to -3. The test needs a positive d.
    if (2 * (r < 0 ? -r : r) >= d) return q + ((product < 0) != (d < 0) ? -1 : 1);
    return q;
}

bool ActsOn(const Event& e, const TransformParams& p) {
    switch (p.kind) {
        case TransformKind::NoteVelocity:
        case TransformKind::NoteLength:
            return e.Type() == kTypeNote;
        case TransformKind::KeyPressure:
            return e.Type() == kTypeKeyPressure;
        case TransformKind::ControlChange:
            return e.Type() == kTypeControl && e.data1 == p.controller;
        case TransformKind::ChannelPressure:
            return e.Type() == kTypeChannelPressure;
        case TransformKind::PitchWheel:
            return e.Type() == kTypePitchWheel;
        case TransformKind::SongTempo:
            return e.Type() == kTypeTempo;
        case TransformKind::EventStartingTime:
            return true;
    }
    return false;
}

void Apply(Event& e, const TransformParams& p) {
    switch (p.kind) {
        case TransformKind::NoteVelocity:
            // Velocity stops at 1 because a MIDI note-on with velocity 0 means note-off. Limiting
            // must precede the cast, which would wrap.
            e.data2 = static_cast<uint8_t>(Limit(Scaled(e.data2, p), 1, 127));
            break;
        case TransformKind::KeyPressure:
        case TransformKind::ControlChange:
            e.data2 = static_cast<uint8_t>(Limit(Scaled(e.data2, p), 0, 127));
            break;
        case TransformKind::ChannelPressure:
            e.data1 = static_cast<uint8_t>(Limit(Scaled(e.data1, p), 1, 127));
            break;
        case TransformKind::SongTempo:
            e.value = static_cast<uint32_t>(Limit(Scaled(e.value, p), 800, 35000));
            break;
        case TransformKind::PitchWheel: {
            // Scaling acts on the distance from the centre, 8192, so with amount 0 a centred wheel
            // stays put. At 1/2, 12288 lies 4096 above it, which becomes 2048 and is stored as
            // 10240: data1 0, data2 80.
            const int64_t w = int64_t{e.data1} + 128 * int64_t{e.data2} + p.amount - 8192;
            const int64_t wheel = Limit(RoundedScale(w, p.multiplier, p.divisor) + 8192, 1, 16383);
            e.data1 = static_cast<uint8_t>(wheel & 0x7F);
            e.data2 = static_cast<uint8_t>(wheel >> 7);
            break;
        }
        case TransformKind::EventStartingTime: {
            // The sum is held at 0 before scaling, so two negatives can't make a late time: (100 -
            // 150) x -1 gives 0, not 50.
            const int64_t x =
                std::max<int64_t>(int64_t{static_cast<int32_t>(e.time)} + p.amount, 0);
            e.time = static_cast<uint32_t>(Limit(x * p.multiplier / p.divisor, 0, kOpenEnd));
            break;
        }
        case TransformKind::NoteLength: {
            const int64_t x = std::max<int64_t>(int64_t{e.value} + p.amount, 0);
            e.value = static_cast<uint32_t>(Limit(x * p.multiplier / p.divisor, 1, kOpenEnd));
            break;
        }
    }
}

}  // namespace

bool TransformTrack(Song& song, int track, OperationRegion region, const TransformParams& p) {
    TransformParams checked = p;
    checked.divisor = std::max(p.divisor, 1);
    TrackEdit edit(song, track);
    // Moved events can pass those outside the region, which stay put; the other kinds leave times
    // alone.
    if (p.kind == TransformKind::EventStartingTime) edit.SortOnClose();
    VisitRegion(edit, region, [&](Event& e) {
        if (ActsOn(e, checked)) Apply(e, checked);
    });
    return true;
}

OpReport Transform(Song& song, const std::vector<int>& tracks, OperationRegion region,
                   const TransformParams& p) {
    return RunOnTracks(song, tracks, region,
                       [&](Song& s, int track) { return TransformTrack(s, track, region, p); });
}

}  // namespace cx
