#pragma once
// What a track operation did, for the caller that relays it: a window repaints what changed, a
// command line tool says so. The change notices that the song model sends on the way (a
// changed track, a rebuilt table) have gone to the song's subscribers already.

#include <vector>

#include "song/message.h"

namespace cx {

struct OpReport {
    int result = 0;             // 0 done, or nothing to do; 1 refused or failed (messages say why)
    std::vector<int> tracks;    // the tracks changed, in the order they were changed
    bool tableChanged = false;  // tracks were inserted, removed or moved
    // What the operation said, in order: why it was refused or failed, and the warnings that did
    // not stop it. The song's listener (the program's boxes, cxtool's stderr) heard each already.
    Report messages;

    bool Failed() const { return result != 0; }
    bool Changed() const { return tableChanged || !tracks.empty(); }
};

}  // namespace cx
