#pragma once
// Renders a song offline through the built-in synthesizer, WAVE sounds included, as fast as the
// machine allows: the engine runs on its virtual clock in render mode, the transport hands the
// tracks over and plays them as it would for the user, and the audio stream is pulled block by
// block in step with the engine.

#include <cstdint>
#include <functional>
#include <string>

namespace cx {

class EngineBinding;
struct Settings;
struct Song;

struct RenderOptions {
    uint32_t sampleRate = 44100;
    uint32_t blockFrames = 1024;
    // How long the output goes on after the song's last event, for the notes to ring out.
    double tailSeconds = 2.0;
    // The cores the synthesizer renders on, an instance of its own on each; 0 for the machine's
    // cores, up to eight, and no more than the song has keys.
    uint16_t cores = 0;
    // The SoundFont of the synthesizer; empty for its own search.
    std::string soundFont;
    // Called after every block with how much of the song is done (0 to 1).
    std::function<void(double fraction)> progress;
};

// Receives the rendered blocks (interleaved stereo floats); false stops the render.
using RenderSink = std::function<bool(const float* interleaved, uint32_t frames)>;

// Plays the song from its start into `sink`. Returns "" on success, else what went wrong. The
// engine must not be playing; it is released and its devices closed afterwards.
std::string RenderSong(Song& song, const Settings& settings, const EngineBinding& engine,
                       const RenderOptions& options, const RenderSink& sink);

// The same into a 16-bit stereo WAVE file; `frames` receives the length written.
std::string RenderSongToFile(Song& song, const Settings& settings, const EngineBinding& engine,
                             const RenderOptions& options, const std::string& path,
                             uint64_t* frames = nullptr);

}  // namespace cx
