// Reading JACK's microsecond clock against CLOCK_MONOTONIC, for the fixed offset between them.
#pragma once

#include <jack/jack.h>

#include <cstdint>
#include <limits>

#include "engine/devices/midi_bytes.h"

namespace tb {

// JACK's clock and CLOCK_MONOTONIC at one moment: the monotonic time is the middle of the two
// readings that bracket jack_get_time().
struct JackClockReading {
    int64_t jackMicros = 0;
    Nanos monotonic = 0;
};

// The reading of `tries` whose two brackets are closest, so it is good to about a microsecond.
inline JackClockReading ReadJackClock(int tries) {
    int64_t bestSpan = std::numeric_limits<int64_t>::max();
    JackClockReading best;
    for (int i = 0; i < tries; ++i) {
        const Nanos before = MonotonicNow();
        const auto jackNow = static_cast<int64_t>(jack_get_time());
        const Nanos after = MonotonicNow();
        if (after - before < bestSpan) {
            bestSpan = after - before;
            best = JackClockReading{jackNow, before + (after - before) / 2};
        }
    }
    return best;
}

}  // namespace tb
