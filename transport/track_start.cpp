#include "transport/track_start.h"

namespace cx {

TrackStart PlanTrackStart(int32_t delay, uint16_t loops, uint32_t endTime, int64_t start,
                          uint16_t ticksPerBeat) {
    TrackStart s;
    int64_t inside = 0;
    int64_t left = loops;
    if (delay < start) {
        // Started inside the track: skip the whole plays that lie before the start.
        inside = start - delay;
        while (inside >= endTime && left >= 0) {
            inside -= endTime;
            --left;
        }
        s.engineDelay = 0;
    } else {
        s.engineDelay = static_cast<int32_t>(delay - start);
    }
    if (left <= 0) {
        left = 1;
        s.engineDelay = 0;
        inside = int64_t{endTime} + ticksPerBeat;
    }
    s.ownStart = static_cast<int32_t>(inside);
    s.loops = static_cast<int32_t>(left);
    return s;
}

int64_t SmpteToMilliseconds(uint32_t smpte) {
    const int64_t frames = smpte & 0x1F;
    const int64_t seconds = (smpte >> 8) & 0x3F;
    const int64_t minutes = (smpte >> 16) & 0x3F;
    const int64_t hours = (smpte >> 24) & 0x1F;
    const uint32_t rate = (smpte >> 29) & 3;
    if (rate == 2) {
        // Drop-frame: two frame numbers are skipped at each minute except every tenth, so ten
        // minutes hold 17982 frames.
        const int64_t allMinutes = hours * 60 + minutes;
        const int64_t number =
            allMinutes * 1800 + seconds * 30 + frames - 2 * (allMinutes - allMinutes / 10);
        return number * 600000 / 17982;
    }
    static constexpr int64_t kFramesPerSecond[] = {24, 25, 30, 30};
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + frames * 1000 / kFramesPerSecond[rate];
}

}  // namespace cx
