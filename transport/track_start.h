#pragma once
// Where each track stands when playback starts at a song position: its delay and loops are the
// sequencer's, so the engine is told how far into the track to begin, how long to wait before
// it, and how many plays are left.

#include <cstdint>

#include "song/track.h"

namespace cx {

struct TrackStart {
    // Position inside the track's own data (TbCmdStartPosition before AddTrack).
    int32_t ownStart = 0;
    int32_t engineDelay = 0;  // ticks the engine waits before the track (TbCmdDelay)
    int32_t loops = 1;        // plays left, the current one included (TbCmdRepeat)

    bool operator==(const TrackStart&) const = default;
};

// A track whose loops are used up before `start` still gets a slot, positioned past its end so
// that it plays nothing.
TrackStart PlanTrackStart(int32_t delay, uint16_t loops, uint32_t endTime, int64_t start,
                          uint16_t ticksPerBeat);
inline TrackStart PlanTrackStart(const Track& t, int64_t start, uint16_t ticksPerBeat) {
    return PlanTrackStart(t.delay, t.loops, t.endTime, start, ticksPerBeat);
}

// Milliseconds of an SMPTE time (frames in bits 0..4, seconds 8..13, minutes 16..21, hours
// 24..28, frame rate 29..30: 24, 25, 30 drop-frame, 30 frames per second).
int64_t SmpteToMilliseconds(uint32_t smpte);

}  // namespace cx
