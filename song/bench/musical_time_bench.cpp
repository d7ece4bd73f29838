// Conversions of the kind drawing makes: one per line, times increasing.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "options/settings.h"
#include "song/musical_time.h"
#include "song/song.h"

namespace {

// Times TicksToMBT on a song with 500 time signatures, once with steadily increasing times and
// once with times scattered over the song. Both benchmarks build the same song first and make a
// million conversions per iteration, so their item rates can be compared directly.
constexpr int kSignatures = 500;
constexpr int kCalls = 1000000;

// 500 signatures, each four measures long, alternating 4/4, 3/4, 7/8 and 5/16.
std::unique_ptr<cx::Song> SongWithManySignatures() {
    auto song = std::make_unique<cx::Song>();
    cx::NewSong(*song);
    const uint8_t numerators[] = {4, 3, 7, 5};
    // Denominators as powers of two: 2 gives 4, 3 gives 8 and 4 gives 16.
    const uint8_t powers[] = {2, 2, 3, 4};
    std::vector<cx::TimeSigEntry> entries;
    uint32_t time = 0;
    for (int i = 0; i < kSignatures; ++i) {
        cx::TimeSigEntry entry{time, 0, numerators[i % 4], powers[i % 4]};
        entries.push_back(entry);
        // Each entry starts where the four measures of the one before it end, so the times rise
        // strictly.
        time += 4 * cx::EntryTicksPerMeasure(*song, entry);
    }
    cx::FinishTimeSigMap(*song, entries);
    return song;
}

uint32_t MapEnd(const cx::Song& song) {
    const cx::TimeSigEntry& last = song.timeSigMap.entries.back();
    return last.time + 4 * cx::EntryTicksPerMeasure(song, last);
}

void BM_TicksToMBTIncreasing(benchmark::State& state) {
    const auto song = SongWithManySignatures();
    // The division rounds down; adding one keeps the step above zero and lets a million steps span
    // the whole map.
    const uint32_t step = MapEnd(*song) / kCalls + 1;
    for (auto _ : state) {
        for (uint32_t i = 0, t = 0; i < kCalls; ++i, t += step)
            benchmark::DoNotOptimize(cx::TicksToMBT(*song, t));
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_TicksToMBTIncreasing)->Unit(benchmark::kMillisecond);

// Jumps all over the song, as scrolling with the thumb does.
void BM_TicksToMBTScattered(benchmark::State& state) {
    const auto song = SongWithManySignatures();
    // The fixed seed gives the same times on every run.
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> anywhere(0, MapEnd(*song));
    std::vector<uint32_t> times(4096);
    for (uint32_t& t : times) t = anywhere(random);
    for (auto _ : state) {
        // The times are drawn before the timing starts, and the mask wraps the index because 4096
        // is a power of two.
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(cx::TicksToMBT(*song, times[i & 4095]));
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_TicksToMBTScattered)->Unit(benchmark::kMillisecond);

}  // namespace
