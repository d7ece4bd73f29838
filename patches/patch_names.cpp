/*
 * Supplies the fallback behaviour of a name source: with no patches to search, a name is just the
 * number.
 */
#include "patches/patch_names.h"

namespace cx {

std::string PatchNameSource::Name(int port, int channel, uint8_t program, uint8_t bank,
                                  int patchBase) const {
    const std::string number = std::to_string(program + patchBase);
    // Patches is virtual, so a subclass that overrides only that one gets names here too.
    for (const PatchEntry& entry : Patches(port, channel))
        if (entry.program == program && entry.bank == bank) return number + ":" + entry.name;
    return number;
}

int PatchNameSource::SetFor(int, int) const {
    return 0;
}

std::vector<PatchEntry> PatchNameSource::Patches(int, int) const {
    return {};
}

const PatchNameSource& NumbersOnly() {
    static const PatchNameSource numbers;
    return numbers;
}

}  // namespace cx
