/*
 * Builds an ordered list of SoundFont paths and picks the first readable one, looking at the
 * environment and the disk afresh on each call.
 */
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "engine/devices/synth.h"

namespace tb {

namespace {

bool Readable(const std::string& path) {
    return !path.empty() && access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::vector<std::string> SoundFontCandidates(const std::string& chosen) {
    std::vector<std::string> candidates;
    if (!chosen.empty()) candidates.push_back(chosen);
    if (const char* env = std::getenv("CX_SOUNDFONT"); env != nullptr && *env != '\0') {
        // Returning here also discards the chosen path pushed above, so FindSoundFont gets an
        // empty list and yields "".
        if (std::strcmp(env, "none") == 0) return {};
        candidates.emplace_back(env);
    }
    for (const char* path :
         {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
          "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
          "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3", "/usr/share/sounds/sf3/MuseScore_General.sf3",
          "/usr/share/soundfonts/default.sf2", "/usr/share/soundfonts/FluidR3_GM.sf2"}) {
        candidates.emplace_back(path);
    }
    return candidates;
}

std::string FindSoundFont(const std::vector<std::string>& candidates) {
    // An unreadable path is passed over silently, but a readable file that is no SoundFont ends
    // the search and fails later, in OpenOutput.
    for (const std::string& path : candidates) {
        if (Readable(path)) return path;
    }
    return {};
}

}  // namespace tb
