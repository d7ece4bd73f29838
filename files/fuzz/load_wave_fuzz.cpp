// Feeds arbitrary bytes to LoadWave as a clipboard block; a loaded wave must save and load back
// to the same sound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "files/wave_table.h"
#include "song/song.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto song = std::make_unique<cx::Song>();
    song->messages.Take();
    cx::Report report;
    cx::Wave wave;
    if (!cx::LoadWaveFromMemory(std::span(data, size), wave, report)) return 0;
    std::vector<uint8_t> saved;
    if (!cx::SaveWave(wave, saved, report)) std::abort();
    cx::Wave back;
    if (!cx::LoadWaveFromMemory(saved, back, report)) std::abort();
    if (back.format != wave.format || back.fact != wave.fact || back.samples != wave.samples)
        std::abort();
    song->waves.clear();
    if (!cx::AddWave(*song, std::move(back))) std::abort();
    (void)cx::WaveInfoText(song->waves[0]);
    return 0;
}
