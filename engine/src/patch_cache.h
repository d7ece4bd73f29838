#pragma once
// Patch caching: which programs and drum keys each caching port's tracks use, collected while
// the tracks are prepared and handed to the device when playback starts.

#include <cstdint>

namespace tb {

// Preparation scan (client side): a note-on or program change on `port`.
void NotePatchUse(int port, uint32_t message);
// X45: asks every open port that collected usage to cache it; code 25 when it cached less.
void CachePatchesAtStart();
// X16: every block back to zeros.
void ClearPatchUsage();

}  // namespace tb
