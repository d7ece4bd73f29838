/*
 * Looks up the engine's two audio source exports by name and builds the wave sounds on them; an
 * engine lacking either gives nullptr, so the object never holds a null function.
 */
#include "transport/engine_wave_sounds.h"

#include "transport/engine_binding.h"

namespace cx {

std::unique_ptr<EngineWaveSounds> EngineWaveSounds::Create(Song& song,
                                                           const EngineBinding& engine) {
    const auto add =
        reinterpret_cast<EngineAudioOutput::AddSourceFn>(engine.Symbol("TbAddAudioSource"));
    const auto remove =
        reinterpret_cast<EngineAudioOutput::RemoveSourceFn>(engine.Symbol("TbRemoveAudioSource"));
    if (add == nullptr || remove == nullptr) return nullptr;
    return std::make_unique<EngineWaveSounds>(song, add, remove);
}

}  // namespace cx
