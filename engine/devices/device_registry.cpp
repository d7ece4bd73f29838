// The engine's backends, created on first use and kept for the library's lifetime.
#include "engine/devices/device_registry.h"

#include <cmath>

#include "engine/devices/alsa_seq.h"
#include "engine/devices/audio_output.h"
#include "engine/devices/jack.h"
#include "engine/devices/loopback.h"
#include "engine/devices/synth.h"

namespace tb {

namespace {

// The backends are never destroyed: their threads (JACK's process callback, the audio stream)
// may still run while the process exits, and they must not find their objects gone.
AlsaSeqBackend& SharedAlsaBackend() {
    static auto* backend = new AlsaSeqBackend();
    return *backend;
}

JackBackend& SharedJackBackend() {
    static auto* backend = new JackBackend();
    return *backend;
}

AudioOutput& SharedAudioOutput() {
    // Never destroyed: audio threads may still be winding down while the process exits.
    static auto* output = new AudioOutput(&SharedJackBackend());
    return *output;
}

SynthBackend& SharedSynthBackend() {
    static auto* backend = new SynthBackend(SharedAudioOutput());
    return *backend;
}

}  // namespace

AudioStream& SharedAudioStream() {
    return SharedAudioOutput();
}

bool SetSynthSoundFont(const std::string& path) {
    SharedSynthBackend().SetSoundFont(path);
    return path.empty() || FindSoundFont({path}) == path;
}

bool ListSynthPresets(std::vector<SynthPresetDesc>& out) {
    return SynthPresetsOf(SharedSynthBackend().SoundFont(), out);
}

void SetSynthRenderCores(unsigned cores) {
    SharedSynthBackend().SetRenderCores(cores);
}

std::vector<Backend*> EngineBackends() {
    std::vector<Backend*> backends;
    if (LoopbackEnabled()) backends.push_back(&LoopbackBackend());
    backends.push_back(&SharedAlsaBackend());
    backends.push_back(&SharedJackBackend());
    return backends;
}

void WatchDeviceLoss(LossListener* listener) {
    SharedJackBackend().WatchLoss(listener);
    WatchLoopbackLoss(listener);
}

void WatchJackTransport(TransportListener* listener) {
    SharedJackBackend().WatchTransport(listener);
}

bool JackRunning() {
    return SharedJackBackend().Alive();
}

void StartJackTransport(double seconds, int64_t tempo, int ticksPerBeat, int beatsPerBar,
                        int beatType) {
    JackBackend& jack = SharedJackBackend();
    // Rounded up, so that the follower's own rounding down of the frame gives back the tick.
    const auto frame = static_cast<uint32_t>(std::ceil(seconds * jack.SampleRate()));
    jack.StartTransport(frame, JackBackend::Metre{tempo, ticksPerBeat, beatsPerBar, beatType});
}

void StopJackTransport() {
    SharedJackBackend().StopTransport();
}

Backend& BuiltInSynthBackend() {
    return SharedSynthBackend();
}

DeviceLists& CurrentDeviceLists() {
    static DeviceLists lists;
    return lists;
}

void RebuildDeviceLists() {
    CurrentDeviceLists() = BuildDeviceLists(EngineBackends(), &BuiltInSynthBackend());
}

}  // namespace tb
