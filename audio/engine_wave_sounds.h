#pragma once
// The song's WAVE sounds as a playing program wires them: a wave player on an audio output
// that mixes into the engine's audio stream, made from the exports of a bound engine. Hand
// Sounds() to Transport::SetWaveSounds; the sounds play whatever ports the MIDI goes to.

#include <functional>
#include <memory>

#include "audio/engine_audio_output.h"
#include "audio/wave_player.h"

namespace cx {

// An export of the bound engine by name (EngineBinding::Symbol); nullptr when it has none.
using EngineSymbolLookup = std::function<void*(const char* name)>;

class EngineWaveSounds {
  public:
    // nullptr when the engine lacks the audio stream's exports.
    static std::unique_ptr<EngineWaveSounds> Create(Song& song, const EngineSymbolLookup& symbol);

    WavePlayer& Sounds() { return player_; }
    EngineAudioOutput& Output() { return output_; }

    EngineWaveSounds(Song& song, EngineAudioOutput::AddSourceFn add,
                     EngineAudioOutput::RemoveSourceFn remove)
        : output_(add, remove), player_(song, output_) {}

  private:
    EngineAudioOutput output_;
    WavePlayer player_;  // after the output: it stops its sounds before the output goes
};

}  // namespace cx
