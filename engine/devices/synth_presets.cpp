// The names of a SoundFont's presets, for the sequencer's patch names. The file is read by a
// synthesizer of its own that never plays, with dynamic sample loading so that only the preset
// headers are read: listing a large SoundFont costs what parsing its directory costs.
#include <fluidsynth.h>

#include <algorithm>

#include "engine/devices/synth.h"

namespace tb {

bool SynthPresetsOf(const std::string& soundFont, std::vector<SynthPresetDesc>& out) {
    out.clear();
    if (soundFont.empty() || !fluid_is_soundfont(soundFont.c_str())) return false;
    fluid_settings_t* settings = new_fluid_settings();
    if (settings == nullptr) return false;
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    // No audio is made: the smallest polyphony, no effects.
    fluid_settings_setint(settings, "synth.polyphony", 1);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    bool read = false;
    if (synth != nullptr) {
        const int id = fluid_synth_sfload(synth, soundFont.c_str(), 0);
        fluid_sfont_t* font = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(synth, id);
        if (font != nullptr) {
            read = true;
            fluid_sfont_iteration_start(font);
            while (fluid_preset_t* preset = fluid_sfont_iteration_next(font)) {
                const int bank = fluid_preset_get_banknum(preset);
                const int program = fluid_preset_get_num(preset);
                if (bank < 0 || bank > 128 || program < 0 || program > 127) continue;
                const char* name = fluid_preset_get_name(preset);
                out.push_back(SynthPresetDesc{static_cast<uint16_t>(bank),
                                              static_cast<uint8_t>(program), name ? name : ""});
            }
        }
        delete_fluid_synth(synth);
    }
    delete_fluid_settings(settings);
    std::stable_sort(out.begin(), out.end(),
                     [](const SynthPresetDesc& a, const SynthPresetDesc& b) {
                         return a.bank != b.bank ? a.bank < b.bank : a.program < b.program;
                     });
    return read;
}

}  // namespace tb
