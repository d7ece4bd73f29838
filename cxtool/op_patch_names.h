#pragma once
// The patch names `op info` shows, found as the desktop program finds them for its Track
// Information dialog: the patch sets (the built-in ones, settings.ini beside the program and in
// the user's folder, the built-in synthesizer's SoundFont), the ports of the saved
// configuration with their assignment from the settings file, and the patch base.

#include "patches/channel_sets.h"

namespace cxtool {

struct OpPatchNames {
    cx::ChannelSets sets;
    int patchBase = 1;
};

// Reads only: the settings file is left as it was. Without an engine library the ports are
// the built-in synthesizer's, and its SoundFont gives no set.
OpPatchNames LoadOpPatchNames();

}  // namespace cxtool
