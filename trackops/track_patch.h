#pragma once
// Select Patch's change of the tracks: whether a patch can be given to them all, and giving it.

#include <cstdint>
#include <vector>

#include "trackops/op_report.h"

namespace cx {

struct Song;
class PatchNameSource;

inline constexpr uint32_t kMsgSelectPatchNoTrack = 8042;
inline constexpr uint32_t kMsgSelectPatchSeveralChannels = 8043;
inline constexpr uint32_t kMsgSelectPatchMixedNames = 8044;
inline constexpr uint32_t kMsgNoRoomForEvent = 8024;

// 0 when a patch can be assigned to all the tracks, else the number of the message that says
// why not: no track, a track on several channels, tracks with different patch names.
uint32_t PatchAssignmentRefusal(const Song& song, const std::vector<int>& tracks,
                                const PatchNameSource& patches);

// Gives every track the patch (bank 255: none): its first program change takes it and the
// later ones go; a track without one gets one at time 0 on its channel. One undo bracket for
// all the tracks. Fails when a track had no room for the new event (the message is shown; the
// tracks before it keep the patch).
OpReport SetTrackPatch(Song& song, const std::vector<int>& tracks, uint8_t program, uint8_t bank);

}  // namespace cx
