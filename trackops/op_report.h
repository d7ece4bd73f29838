#pragma once
// What a track operation did, for the caller that relays it: a window repaints what changed, a
// command line tool says so. The program messages that the song model sends on the way (a
// changed track, a rebuilt table) have gone to the host already.

#include <vector>

namespace cx {

struct OpReport {
    int result = 0;              // 0 done, or nothing to do; 1 refused or failed (the message was shown)
    std::vector<int> tracks;     // the tracks changed, in the order they were changed
    bool tableChanged = false;   // tracks were inserted, removed or moved

    bool Failed() const { return result != 0; }
    bool Changed() const { return tableChanged || !tracks.empty(); }
};

}  // namespace cx
