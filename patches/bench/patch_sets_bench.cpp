// Start-up cost of the patch names: every set of a full patch-set file (all 64 places taken,
// every program named) on top of the built-in ones, and the assignment of 16 ports.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "patches/channel_sets.h"
#include "patches/patch_set_file.h"
#include "patches/soundfont_set.h"

namespace {

std::string FullFile() {
    std::string text = "[List of Patch Sets]\nNumSets=64\n";
    for (int b = 1; b <= 64; ++b)
        text += "Set" + std::to_string(b) + "=Set " + std::to_string(b) + "\n";
    for (int b = 1; b <= 64; ++b) {
        text += "[Set " + std::to_string(b) + "]\n";
        for (int p = 0; p < 128; ++p)
            text += std::to_string(p) + "=Instrument number " + std::to_string(p) + " of set\n";
    }
    return text;
}

void LoadEveryPatchSet(benchmark::State& state) {
    const std::string path = "/tmp/cx_patch_sets_bench.ini";
    std::ofstream(path, std::ios::binary) << FullFile();
    std::vector<std::string> ports;
    for (int p = 0; p < 16; ++p) ports.push_back("Port " + std::to_string(p));
    for (auto _ : state) {
        std::vector<std::string> messages;
        cx::ChannelSets sets(cx::LoadPatchSetTable({path}, messages));
        sets.Load(ports, [](std::string_view, std::string_view) { return std::string(); });
        benchmark::DoNotOptimize(sets);
    }
    std::remove(path.c_str());
}
BENCHMARK(LoadEveryPatchSet)->Unit(benchmark::kMillisecond);

// The set of a SoundFont of 1,000 presets over eight banks, as the engine lists them.
void MakeTheSoundFontSet(benchmark::State& state) {
    std::vector<cx::SynthPreset> presets;
    for (int i = 0; i < 1000; ++i)
        presets.push_back({static_cast<uint16_t>(i / 128), static_cast<uint8_t>(i % 128),
                           "SoundFont preset " + std::to_string(i)});
    for (auto _ : state) benchmark::DoNotOptimize(cx::PatchSetFromPresets(presets));
}
BENCHMARK(MakeTheSoundFontSet)->Unit(benchmark::kMillisecond);

}  // namespace
