#include "transport/offline_render.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/engine_wave_sounds.h"
#include "audio/wav_file_writer.h"
#include "options/settings.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "transport/engine_binding.h"
#include "transport/transport.h"

namespace cx {

namespace {

std::string EngineText(const EngineApi& api, const char* what) {
    const std::string text = api.LastErrorText();
    return text.empty() ? std::string(what) + "." : std::string(what) + ": " + text;
}

// The synthesizer instances a render shares the notes out to, unless asked for a number: the
// machine's cores, up to this many.
constexpr unsigned kMostRenderCores = 8;
constexpr int kDrumChannel = 9;

// The keys the song plays, on every channel, the drum channel's counted as one (its notes stay
// on one instance). Each key is played by one instance, and every instance runs its own reverb
// and chorus, so a song of few keys is rendered on no more instances than it has keys.
size_t KeysPlayed(Song& song) {
    std::bitset<16 * 128> keys;
    for (int track = 0; track < song.trackCount; ++track) {
        const Event* events = LockNotes(song, track, false);
        if (events == nullptr) continue;
        for (uint32_t i = 0; i < song.tracks[track].noteCount; ++i) {
            const Event& event = events[i];
            if (event.Type() != kTypeNote) continue;
            const int channel = event.status & 0x0F;
            keys.set(static_cast<size_t>(channel * 128 +
                                         (channel == kDrumChannel ? 0 : event.data1 & 0x7F)));
        }
        UnlockNotes(song, track, false);
    }
    return keys.count();
}

uint16_t RenderCores(Song& song, const RenderOptions& options) {
    if (options.cores != 0) return options.cores;
    const size_t machine = std::clamp(std::thread::hardware_concurrency(), 1u, kMostRenderCores);
    return static_cast<uint16_t>(std::clamp<size_t>(KeysPlayed(song), 1, machine));
}

// A song that somehow never ends (a track looping for ever) is cut off here.
constexpr double kLongestRenderSeconds = 6 * 60 * 60;

std::string Play(Song& song, const Settings& settings, const EngineBinding& engine,
                 const RenderOptions& options, const RenderSink& sink) {
    const EngineApi& api = engine.Api();
    const std::unique_ptr<EngineWaveSounds> sounds =
        EngineWaveSounds::Create(song, [&engine](const char* name) { return engine.Symbol(name); });
    if (!sounds) return "The engine library " + engine.Path() + " has no audio stream.";
    WavePlayer& waves = sounds->Sounds();
    // Nothing of the toolbar is shown while rendering; the progress goes through the options.
    QuietTransportView view;
    Transport transport(song, settings, api, view);
    transport.SetWaveSounds(&waves);
    if (!transport.StartTransport(false)) return "The song could not be started.";

    const uint32_t length = std::max<uint32_t>(SongLength(song), 1);
    const auto tailBlocks = static_cast<uint64_t>(
        std::ceil(options.tailSeconds * options.sampleRate / options.blockFrames));
    const auto maxBlocks =
        static_cast<uint64_t>(kLongestRenderSeconds * options.sampleRate / options.blockFrames);
    std::vector<float> block(2 * size_t{options.blockFrames});
    uint64_t blocksLeft = tailBlocks;
    for (uint64_t n = 0; n < maxBlocks; ++n) {
        if (api.RenderPull(block.data()) < 0) return "The engine stopped rendering.";
        if (!sink(block.data(), options.blockFrames)) {
            if (transport.Playing()) transport.StopTransport();
            return "The rendered audio could not be written.";
        }
        transport.OnEngineNotification();
        transport.PollWaves();
        const bool playing = transport.Playing();
        if (options.progress) {
            const int32_t position = playing && !transport.SoundingOut()
                                         ? api.Query(TbQuerySongPosition)
                                         : static_cast<int32_t>(length);
            options.progress(std::clamp(position / static_cast<double>(length), 0.0, 1.0));
        }
        if (!playing && blocksLeft-- == 0) return {};
    }
    transport.StopTransport();
    return "The song did not end within six hours.";
}

}  // namespace

std::string RenderSong(Song& song, const Settings& settings, const EngineBinding& engine,
                       const RenderOptions& options, const RenderSink& sink) {
    const EngineApi& api = engine.Api();
    if (!api.CanRender()) return "The engine library " + engine.Path() + " cannot render.";
    if (!options.soundFont.empty() && api.SetSoundFont(options.soundFont.c_str()) == 0) {
        return "The SoundFont " + options.soundFont + " cannot be read.";
    }
    api.SetRenderCores(RenderCores(song, options));
    if (api.RenderBegin(options.sampleRate, options.blockFrames) == 0) {
        return EngineText(api, "The engine cannot render now");
    }
    std::string error;
    // The default configuration plays every port on the built-in synthesizer.
    if (api.Configure(nullptr) == 0) {
        error = EngineText(api, "The built-in synthesizer could not be opened");
    } else {
        error = Play(song, settings, engine, options, sink);
    }
    // The last client's close takes the synthesizer off the stream, which then leaves render
    // mode.
    api.Close();
    api.RenderEnd();
    return error;
}

std::string RenderSongToFile(Song& song, const Settings& settings, const EngineBinding& engine,
                             const RenderOptions& options, const std::string& path,
                             uint64_t* frames) {
    WavFileWriter writer;
    if (!writer.Create(path, options.sampleRate)) return "The file " + path + " cannot be created.";
    std::string error = RenderSong(
        song, settings, engine, options,
        [&](const float* interleaved, uint32_t count) { return writer.Write(interleaved, count); });
    // The file is committed only after a render without error, and a failed commit becomes the
    // result.
    if (error.empty() && !writer.Commit()) error = "The file " + path + " could not be written.";
    // Set after a failed render too, with the frames written so far; if the file could not be
    // created, the caller's value is left untouched.
    if (frames != nullptr) *frames = writer.Frames();
    return error;
}

}  // namespace cx
