/*
 * Looks up by name the two exports that add and remove an audio source, and wires an output and a
 * player to them only if both exist.
 */
#include "audio/engine_wave_sounds.h"

namespace cx {

std::unique_ptr<EngineWaveSounds> EngineWaveSounds::Create(Song& song,
                                                           const EngineSymbolLookup& symbol) {
    const auto add = reinterpret_cast<EngineAudioOutput::AddSourceFn>(symbol("TbAddAudioSource"));
    const auto remove =
        reinterpret_cast<EngineAudioOutput::RemoveSourceFn>(symbol("TbRemoveAudioSource"));
    if (add == nullptr || remove == nullptr) return nullptr;
    return std::make_unique<EngineWaveSounds>(song, add, remove);
}

}  // namespace cx
