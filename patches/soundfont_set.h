#pragma once
// A patch set made from the presets of the SoundFont the built-in synthesizer plays, so that a
// user with a SoundFont of their own sees its real names.

#include <cstdint>
#include <string>
#include <vector>

#include "patches/patch_set.h"

namespace cx {

inline constexpr const char* kSoundFontSet = "Cantabrix GM Synth SoundFont";

struct SynthPreset {
    uint16_t bank = 0;  // 128: the percussion kits
    uint8_t program = 0;
    std::string name;
};

// Bank 0 is what the synthesizer plays when no bank was selected, so its presets stand for
// program changes without a bank (255); banks 1 to 127 keep their number. The percussion kits
// are chosen by channel, not by bank select, and are left out. Entries in set order.
PatchSet PatchSetFromPresets(const std::vector<SynthPreset>& presets);

}  // namespace cx
