// Offline rendering against FluidSynth's own file renderer, on the same files with the same
// SoundFont in the same run: the demo song, a dense song of 64 tracks, a ten-minute song of few
// voices, and the corpus's long song of one channel when the corpus is there. Our side plays the
// song through the transport and the engine into a WAVE file; FluidSynth's is its command line
// (`fluidsynth -F out.wav -ni SOUNDFONT FILE`), so its program start is counted too, as ours
// counts loading the SoundFont into a new synthesizer for every render.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/smf_reader.h"
#include "options/settings.h"
#include "song/song.h"
#include "song/testing/quiet_host.h"
#include "transport/bench/bench_songs.h"
#include "transport/engine_binding.h"
#include "transport/offline_render.h"

namespace {

std::string SoundFont() {
    for (const char* path :
         {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"}) {
        if (std::filesystem::exists(path)) return path;
    }
    return {};
}

std::string Scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("cx-render-bench-" + std::to_string(getpid()) + "-" + name))
        .string();
}

std::string Written(const char* name, bool (*write)(const std::string&)) {
    const std::string path = Scratch(name);
    return write(path) ? path : std::string();
}

// The corpus's long song of one channel and few voices, when the corpus is there.
std::string CorpusSong() {
    const std::string path =
        std::string(CX_CORPUS_DIR) + "/smf/test-all-microsoft-gs-wavetable-synth-sounds.mid";
    return std::filesystem::exists(path) ? path : std::string();
}

const std::string& SongFile(int which) {
    static const std::string songs[] = {CX_DEMO_SONG, Written("dense.mid", cx::WriteDenseSong),
                                        Written("sparse.mid", cx::WriteSparseSong), CorpusSong()};
    return songs[which];
}

void RenderCantabrix(benchmark::State& state) {
    cx::QuietHost host;
    cx::SetHost(&host);
    const std::string soundFont = SoundFont();
    const std::string& file = SongFile(static_cast<int>(state.range(0)));
    const std::unique_ptr<cx::EngineBinding> engine = cx::BindEngine(CX_TONEBUS_PATH);
    if (soundFont.empty() || file.empty() || !engine) {
        state.SkipWithError("no SoundFont, song (the corpus's?) or engine");
        cx::SetHost(nullptr);
        return;
    }
    const cx::Settings settings;
    cx::RenderOptions options;
    options.soundFont = soundFont;
    options.tailSeconds = 1.0;
    options.cores = static_cast<uint16_t>(state.range(1));
    const std::string out = Scratch("ours.wav");
    uint64_t frames = 0;
    for (auto _ : state) {
        // A fresh song each time: the transport packs what it hands over.
        state.PauseTiming();
        cx::Song song;
        const int read = cx::OpenSong(song, file);
        state.ResumeTiming();
        if (read != 0) {
            state.SkipWithError("the song could not be read");
            break;
        }
        const std::string error =
            cx::RenderSongToFile(song, settings, *engine, options, out, &frames);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["audio_s"] = static_cast<double>(frames) / options.sampleRate;
    // 0: as many as `cxtool render` takes.
    state.counters["cores"] = options.cores;
    std::filesystem::remove(out);
    cx::SetHost(nullptr);
}

void RenderFluidSynth(benchmark::State& state) {
    const std::string soundFont = SoundFont();
    const std::string& file = SongFile(static_cast<int>(state.range(0)));
    if (soundFont.empty() || file.empty() || std::system("command -v fluidsynth >/dev/null") != 0) {
        state.SkipWithError("no SoundFont, song (the corpus's?) or fluidsynth program");
        return;
    }
    const std::string out = Scratch("fluidsynth.wav");
    const std::string command = "fluidsynth -q -F '" + out + "' -ni -r 44100 '" + soundFont +
                                "' '" + file + "' >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("fluidsynth failed");
            break;
        }
    }
    std::error_code ignored;
    const auto bytes = std::filesystem::file_size(out, ignored);
    if (!ignored) state.counters["audio_s"] = static_cast<double>(bytes - 44) / (4 * 44100.0);
    std::filesystem::remove(out);
}

// First argument 0: the demo song; 1: the 64-track dense song; 2: the ten-minute sparse song;
// 3: the corpus's long song of one channel and few voices (skipped without the corpus). Second:
// the cores the synthesizer renders on, 1 for one instance, 0 for what `cxtool render` takes
// (the machine's, up to eight, and no more than the song has keys).
BENCHMARK(RenderCantabrix)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(RenderFluidSynth)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
