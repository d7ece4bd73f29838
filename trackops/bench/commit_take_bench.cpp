// Keeping a take of 100,000 events in a track of 1,000,000: merged or replacing, with the undo
// copy of the destination and its summary included, and the take decoded from the stream the
// engine wrote.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "song/song.h"
#include "song/vlq.h"
#include "trackops/bench/fresh_track.h"
#include "trackops/commit_take.h"

namespace {

constexpr uint32_t kTrackEvents = 1'000'000;
constexpr uint32_t kTakeEvents = 100'000;

// Notes every 7 ticks, one of them a controller, over two channels.
std::vector<cx::Event> TrackEvents() {
    std::vector<cx::Event> events(kTrackEvents);
    for (uint32_t i = 0; i < kTrackEvents; ++i) {
        const auto channel = static_cast<uint8_t>(i % 2);
        events[i] = i % 5 == 0
                        ? cx::Event{i * 7, uint8_t(0xB0 | channel), 7, 100, 0, 0}
                        : cx::Event{i * 7, uint8_t(0x90 | channel), uint8_t(40 + i % 40), 90, 0, 5};
    }
    return events;
}

void PutVlq(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[5];
    out.insert(out.end(), bytes, bytes + cx::PutVlq(bytes, v));
}

// A played take as the engine writes it: note-on and note-off pairs spread over the track.
std::vector<uint8_t> TakeStream() {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < kTakeEvents; ++i) {
        const auto key = static_cast<uint8_t>(50 + i % 30);
        PutVlq(out, 60);
        out.insert(out.end(), {0x92, key, 100});
        PutVlq(out, 10);
        out.insert(out.end(), {0x82, key, 0});
    }
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
    return out;
}

void RunCommit(benchmark::State& state, bool merge) {
    const std::vector<cx::Event> input = TrackEvents();
    const std::unique_ptr<cx::Song> song = cx::bench::TwoTrackSong();
    const std::optional<cx::RecordedTake> decoded = cx::ExpandTake(*song, TakeStream());
    if (!decoded || decoded->events.size() != kTakeEvents) {
        state.SkipWithError("the take did not decode");
        return;
    }
    cx::bench::OnFreshTrack(state, *song, input, [&](cx::Song& s) {
        cx::CommitTake(s, *decoded, {{1'000'000, 5'000'000}, 1, merge});
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * (kTrackEvents + kTakeEvents));
}

void BM_CommitTakeMerge(benchmark::State& state) {
    RunCommit(state, true);
}
void BM_CommitTakeReplace(benchmark::State& state) {
    RunCommit(state, false);
}
BENCHMARK(BM_CommitTakeMerge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitTakeReplace)->Unit(benchmark::kMillisecond);

void BM_ExpandTake(benchmark::State& state) {
    cx::Song song;
    const std::vector<uint8_t> stream = TakeStream();
    for (auto _ : state) benchmark::DoNotOptimize(cx::ExpandTake(song, stream));
    state.SetItemsProcessed(int64_t(state.iterations()) * kTakeEvents);
}
BENCHMARK(BM_ExpandTake)->Unit(benchmark::kMillisecond);

}  // namespace
