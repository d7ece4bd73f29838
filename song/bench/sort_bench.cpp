// Sorting a 1,000,000-event track by time: already sorted, nearly sorted (a few events moved
// by a track operation) and shuffled.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

#include "song/helpers.h"
#include "song/song.h"

namespace {

constexpr uint32_t kEvents = 1'000'000;

enum Order { kSorted, kNearlySorted, kShuffled };

std::vector<cx::Event> MakeEvents(Order order) {
    std::vector<cx::Event> events(kEvents);
    for (uint32_t i = 0; i < kEvents; ++i)
        events[i] = cx::Event{i / 4 * 30, 0x90, uint8_t(i % 128), 64, 0, 20};
    std::mt19937 rng(42);
    if (order == kNearlySorted) {
        // Humanize-like: about one event in a hundred is nudged a few ticks.
        std::uniform_int_distribution<uint32_t> pick(0, kEvents - 1);
        for (uint32_t n = 0; n < kEvents / 100; ++n) events[pick(rng)].time += 7;
    } else if (order == kShuffled) {
        std::shuffle(events.begin(), events.end(), rng);
    }
    return events;
}

void BM_SortTrackEvents(benchmark::State& state) {
    const auto order = static_cast<Order>(state.range(0));
    const std::vector<cx::Event> input = MakeEvents(order);
    auto song = std::make_unique<cx::Song>();
    cx::Track& t = song->tracks[0];
    t.noteCount = kEvents;
    for (auto _ : state) {
        state.PauseTiming();
        t.notes = input;
        state.ResumeTiming();
        cx::SortTrackEvents(*song, 0);
        benchmark::DoNotOptimize(t.notes->data());
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
    state.SetLabel(order == kSorted         ? "sorted"
                   : order == kNearlySorted ? "nearly sorted"
                                            : "shuffled");
}
BENCHMARK(BM_SortTrackEvents)
    ->Arg(kSorted)
    ->Arg(kNearlySorted)
    ->Arg(kShuffled)
    ->Unit(benchmark::kMillisecond);

}  // namespace
