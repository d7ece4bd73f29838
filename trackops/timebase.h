#pragma once
// A new timebase for the whole song: every time and length of every track, and the song's
// From, To and WAVE preparation times, rescaled so that the music keeps its place.

#include <array>
#include <cstdint>

#include "trackops/op_report.h"

namespace cx {

struct Song;

// The ticks per beat a song may have, as the Timebase dialog lists them.
inline constexpr std::array<uint16_t, 15> kTimebases = {48,  72,  96,  120, 144, 168, 192, 240,
                                                        288, 336, 384, 480, 576, 672, 768};
// The index of `ticksPerBeat` in kTimebases, or -1.
int TimebaseIndex(uint16_t ticksPerBeat);

// Rescales the song from its timebase to `ticksPerBeat` (one of kTimebases): each time and
// length becomes MulDivUnsigned(value, new, old), lengths at least 1, each track re-sorted; an
// open From, To or preparation time stays open. One Undo restores the tracks and the times.
// The current timebase, or one that is not listed, changes nothing and leaves Undo as it was.
OpReport RescaleTimebase(Song& song, uint16_t ticksPerBeat);

}  // namespace cx
