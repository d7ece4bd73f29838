// The engine's backends, created on first use and kept for the library's lifetime, as the core
// reaches them: as Backends, as the lists made from them, and as the synthesizer's and the audio
// stream's few settings. The backends' own classes stay inside the device layer.
#pragma once

#include <string>
#include <vector>

#include "engine/devices/audio_stream.h"
#include "engine/devices/device.h"
#include "engine/devices/device_lists.h"

namespace tb {

std::vector<Backend*> EngineBackends();
Backend& BuiltInSynthBackend();

// The lists of the last configuration step (X04, X11). Client calls only, under the client lock
// (or on the server thread while the client that asked waits).
DeviceLists& CurrentDeviceLists();
void RebuildDeviceLists();

// The SoundFont the program chose for the built-in synthesizer, used from the next open on; ""
// goes back to the search. false when the chosen file cannot be read (it is kept all the same).
bool SetSynthSoundFont(const std::string& path);

struct SynthPresetDesc {
    uint16_t bank = 0;
    uint8_t program = 0;
    std::string name;
};
// The presets of the SoundFont the synthesizer uses, read without loading its samples; false
// when there is no SoundFont or it cannot be read.
bool ListSynthPresets(std::vector<SynthPresetDesc>& out);

// How many cores the synthesizer renders its voices on while rendering offline; 0 lets it choose.
void SetSynthRenderCores(unsigned cores);

// Where the backends that can lose their devices report it; set before any device opens.
void WatchDeviceLoss(LossListener* listener);

// Where the JACK transport's starts, stops and jumps are told while a JACK client runs; nullptr
// stops it. JackRunning: the engine is connected to a JACK server.
void WatchJackTransport(TransportListener* listener);
bool JackRunning();
// As timebase master with the song's tempo (microseconds per quarter note) and metre: moves
// the JACK transport to `seconds` and starts it. Stops it.
void StartJackTransport(double seconds, int64_t tempo, int ticksPerBeat, int beatsPerBar,
                        int beatType);
void StopJackTransport();

// The stream the synthesizer plays into and client sources mix into.
AudioStream& SharedAudioStream();

}  // namespace tb
