#include "transport/offline_render.h"

#include <cmath>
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

// The render exports, which only an offline renderer needs; bound on their own so that the
// transport's table stays what playing needs.
struct RenderApi {
    decltype(&::TbRenderBegin) begin = nullptr;
    decltype(&::TbRenderPull) pull = nullptr;
    decltype(&::TbRenderEnd) end = nullptr;
    decltype(&::TbSetSoundFont) setSoundFont = nullptr;
    decltype(&::TbSetRenderCores) setCores = nullptr;

    bool Bind(const EngineBinding& engine) {
        begin = reinterpret_cast<decltype(begin)>(engine.Symbol("TbRenderBegin"));
        pull = reinterpret_cast<decltype(pull)>(engine.Symbol("TbRenderPull"));
        end = reinterpret_cast<decltype(end)>(engine.Symbol("TbRenderEnd"));
        setSoundFont = reinterpret_cast<decltype(setSoundFont)>(engine.Symbol("TbSetSoundFont"));
        setCores = reinterpret_cast<decltype(setCores)>(engine.Symbol("TbSetRenderCores"));
        return begin && pull && end && setSoundFont && setCores;
    }
};

std::string EngineText(const EngineApi& api, const char* what) {
    const std::string text = EngineErrorText(api);
    return text.empty() ? std::string(what) + "." : std::string(what) + ": " + text;
}

// A song that somehow never ends (a track looping for ever) is cut off here.
constexpr double kLongestRenderSeconds = 6 * 60 * 60;

std::string Play(Song& song, const Settings& settings, const EngineBinding& engine,
                 const RenderApi& render, const RenderOptions& options, const RenderSink& sink) {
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
        if (render.pull(block.data()) < 0) return "The engine stopped rendering.";
        if (!sink(block.data(), options.blockFrames)) {
            if (transport.Playing()) transport.StopTransport();
            return "The rendered audio could not be written.";
        }
        transport.OnEngineNotification();
        transport.PollWaves();
        const bool playing = transport.Playing();
        if (options.progress) {
            const int32_t position = playing && !transport.SoundingOut()
                                         ? api.X50(TbQuerySongPosition)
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
    RenderApi render;
    if (!render.Bind(engine)) return "The engine library " + engine.Path() + " cannot render.";
    const EngineApi& api = engine.Api();
    if (!options.soundFont.empty() && render.setSoundFont(options.soundFont.c_str()) == 0) {
        return "The SoundFont " + options.soundFont + " cannot be read.";
    }
    render.setCores(options.cores);
    if (render.begin(options.sampleRate, options.blockFrames) == 0) {
        return EngineText(api, "The engine cannot render now");
    }
    std::string error;
    // The default configuration plays every port on the built-in synthesizer.
    if (api.X04(nullptr) == 0) {
        error = EngineText(api, "The built-in synthesizer could not be opened");
    } else {
        error = Play(song, settings, engine, render, options, sink);
    }
    // The last client's close takes the synthesizer off the stream, which then leaves render
    // mode.
    api.X34();
    render.end();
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
    if (error.empty() && !writer.Commit()) error = "The file " + path + " could not be written.";
    if (frames != nullptr) *frames = writer.Frames();
    return error;
}

}  // namespace cx
