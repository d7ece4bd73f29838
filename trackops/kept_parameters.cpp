/*
 * Remembers the last values of the dialogs and hands out copies fitted to the song at hand. Limits
 * are applied to the copy, so a stored choice survives a visit to a song with a smaller timebase.
 */
#include "trackops/kept_parameters.h"

#include <algorithm>

#include "song/song.h"

namespace cx {

QuantizeParams KeptParameters::QuantizeOnOpen(const Song& song) const {
    return quantize_ ? *quantize_ : QuantizeDefaults(song.ticksPerBeat);
}

SwingParams KeptParameters::SwingOnOpen(const Song& song) const {
    if (!swing_) return SwingDefaults(song.ticksPerBeat);
    SwingParams p = *swing_;
    p.interval = std::min(p.interval, SwingIntervalRange(song.ticksPerBeat).max);
    return p;
}

HumanizeParams KeptParameters::HumanizeOnOpen(const Song& song) const {
    HumanizeParams p = humanize_;
    const int32_t ticks = HumanizeTicksRange(song.ticksPerBeat).max;
    // A kept 480 opens as 120 in a song of 120 ticks per beat, and as 480 again in one of 480.
    p.startTime = std::min(p.startTime, ticks);
    p.length = std::min(p.length, ticks);
    p.velocity = std::min(p.velocity, kHumanizeVelocityRange.max);
    return p;
}

TransposeParams KeptParameters::TransposeOnOpen(const Song& song) const {
    TransposeParams p = transpose_;
    p.key = kSongKeyRange.Contains(song.songKey) ? song.songKey : 7;
    return p;
}

TransformParams KeptParameters::TransformOnOpen() const {
    TransformParams p = transform_;
    // "Any", which only Filter Events can choose, is no entry of Transform's list.
    p.controller = kControllerRange.Contains(controller) ? controller : 0;
    return p;
}

void KeptParameters::Keep(const TransformParams& p) {
    transform_ = p;
    // Also replaces an "any" that Filter Events had left here.
    controller = p.controller;
}

FilterEventsParams KeptParameters::FilterEventsOnOpen() const {
    FilterEventsParams p = filterEvents_;
    p.controller = controller;
    return p;
}

void KeptParameters::Keep(const FilterEventsParams& p) {
    filterEvents_ = p;
    // This may be "any": TransformOnOpen then offers 0 but leaves the shared value alone, so
    // Filter Events still opens on "any".
    controller = p.controller;
}

}  // namespace cx
