// "Cantabrix GM Synth": FluidSynth with a General MIDI SoundFont, rendered into the engine's
// audio stream. The default configuration picks it, so a fresh install plays with no hardware.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/devices/device.h"
#include "engine/devices/device_registry.h"

namespace tb {

class AudioOutput;
class SynthEngine;

inline constexpr const char* kSynthName = "Cantabrix GM Synth";

// The SoundFonts looked for, in order: the one set by the program, then $CX_SOUNDFONT, then the
// names Debian's General MIDI packages install. CX_SOUNDFONT=none turns the synthesizer off.
std::vector<std::string> SoundFontCandidates(const std::string& chosen);
// The first candidate that is a readable file, or "" when there is none (or it was turned off).
std::string FindSoundFont(const std::vector<std::string>& candidates);

// The presets of a SoundFont file in bank and program order, its samples left unread.
bool SynthPresetsOf(const std::string& soundFont, std::vector<SynthPresetDesc>& out);

class SynthBackend final : public Backend {
  public:
    explicit SynthBackend(AudioOutput& audio);
    ~SynthBackend() override;

    void ListOutputs(std::vector<DeviceDesc>& out) override;
    void ListInputs(std::vector<DeviceDesc>&) override {}
    OpenError OpenOutput(size_t index, std::unique_ptr<OutputDevice>& device) override;
    OpenError OpenInput(size_t, InputSink*, std::unique_ptr<InputDevice>&) override {
        return OpenError::Vanished;
    }
    bool IsBuiltInSynth() const override { return true; }

    // The SoundFont the program chose; "" goes back to the search. Used from the next open on.
    void SetSoundFont(const std::string& path);
    std::string SoundFont();

    // The instances a synthesizer opened on a rendering stream renders the notes on, side by
    // side, each on a core of its own; 0 for the machine's cores, up to 8.
    // Used from the next open on.
    void SetRenderCores(unsigned cores);

    Nanos AudioLead() const noexcept;

    // Closing outputs hand their synthesizer back; the last one stops it.
    void Release(SynthEngine* engine);

  private:
    std::mutex mutex_;
    AudioOutput& audio_;
    std::string chosen_;
    bool toldMissing_ = false;
    unsigned renderCores_ = 0;
    std::unique_ptr<SynthEngine> engine_;  // shared by every port the synthesizer is open on
    size_t users_ = 0;
};

}  // namespace tb
