/*
 * Turns a list of synthesizer presets into one patch set, filtering and renumbering banks in one
 * pass and sorting afterwards.
 */
#include "patches/soundfont_set.h"

#include <algorithm>

namespace cx {

PatchSet PatchSetFromPresets(const std::vector<SynthPreset>& presets) {
    PatchSet set{kSoundFontSet, {}};
    set.entries.reserve(presets.size());
    for (const SynthPreset& p : presets) {
        if (p.bank > 127 || p.program > 127) continue;
        set.entries.push_back(PatchEntry{
            p.program, p.bank == 0 ? uint8_t{255} : static_cast<uint8_t>(p.bank), p.name});
    }
    // Bank 255 (no bank) goes first within its program, as bank 0 would.
    const auto order = [](const PatchEntry& e) {
        // Program 4 without a bank sorts as 1024, before its bank 8 at 1032 and program 5 at 1280.
        return e.program << 8 | (e.bank == 255 ? 0 : e.bank);
    };
    std::stable_sort(
        set.entries.begin(), set.entries.end(),
        [&order](const PatchEntry& a, const PatchEntry& b) { return order(a) < order(b); });
    return set;
}

}  // namespace cx
