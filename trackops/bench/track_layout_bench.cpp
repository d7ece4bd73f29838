// Split, merge and replicate over tracks of 1,000,000 events, and Track Information on a song
// of 64 tracks and 1,000,000 events, each with its undo copies and its commit.
#include <benchmark/benchmark.h>

#include <memory>

#include "patches/patch_names.h"
#include "song/codec.h"
#include "song/song.h"
#include "trackops/track_overview.h"
#include "trackops/track_structure.h"

namespace {

// Notes and controllers spread over the 16 channels, in time order.
std::vector<cx::Event> MakeEvents(uint32_t count, uint32_t step) {
    std::vector<cx::Event> events(count);
    for (uint32_t i = 0; i < count; ++i) {
        const auto channel = static_cast<uint8_t>(i % 16);
        const uint32_t time = i / 16 * step;
        events[i] =
            i % 3 == 0
                ? cx::Event{time, uint8_t(0xB0 | channel), 7, uint8_t(i % 128), 0, 0}
                : cx::Event{time, uint8_t(0x90 | channel), uint8_t(30 + i % 60), 90, 0, step};
    }
    return events;
}

// A fresh song whose tracks 1.. hold the given events; track 0 stays empty.
std::unique_ptr<cx::Song> SongWith(const std::vector<std::vector<cx::Event>>& tracks) {
    auto song = std::make_unique<cx::Song>();
    song->trackCount = static_cast<int>(tracks.size()) + 1;
    for (size_t i = 0; i < tracks.size(); ++i) {
        cx::Track& t = song->tracks[i + 1];
        t.notes = tracks[i];
        t.noteCount = static_cast<uint32_t>(tracks[i].size());
    }
    return song;
}

constexpr uint32_t kEvents = 1'000'000;

// Times `op` on a fresh song of the given tracks each time; making and freeing it is not timed.
template <typename Op>
void OnFreshSong(benchmark::State& state, const std::vector<std::vector<cx::Event>>& tracks,
                 Op op) {
    for (auto _ : state) {
        state.PauseTiming();
        auto song = SongWith(tracks);
        state.ResumeTiming();
        op(*song);
        state.PauseTiming();
        song.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}

void BM_SplitByChannel(benchmark::State& state) {
    OnFreshSong(state, {MakeEvents(kEvents, 5)},
                [](cx::Song& song) { cx::SplitCurrentTrack(song, cx::SplitKind::Channel, 60, 1); });
}
BENCHMARK(BM_SplitByChannel)->Unit(benchmark::kMillisecond);

// A track of a million events into another of a million.
void BM_MergeTwoTracks(benchmark::State& state) {
    OnFreshSong(state, {MakeEvents(kEvents, 5), MakeEvents(kEvents, 7)},
                [](cx::Song& song) { cx::MergeTracks(song, {2}, 1, false); });
}
BENCHMARK(BM_MergeTwoTracks)->Unit(benchmark::kMillisecond);

void BM_ReplicateWholeTrack(benchmark::State& state) {
    const std::vector<cx::Event> input = MakeEvents(kEvents, 5);
    const uint32_t end = input.back().time;
    OnFreshSong(state, {input}, [end](cx::Song& song) {
        cx::Replicate(song, {1}, cx::OperationRegion::EntireTracks, {0, end, end + 1, 1});
    });
}
BENCHMARK(BM_ReplicateWholeTrack)->Unit(benchmark::kMillisecond);

void BM_TrackInformation(benchmark::State& state) {
    std::vector<std::vector<cx::Event>> tracks(63, MakeEvents(kEvents / 63, 5));
    auto song = SongWith(tracks);
    for (int i = 1; i < song->trackCount; ++i) {
        cx::MarkTrackChanged(*song, i, true);
        cx::PackTrack(*song, i);
    }
    int track = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cx::TrackInformation(*song, track, cx::NumbersOnly(), 1));
        track = track % 63 + 1;
    }
}
BENCHMARK(BM_TrackInformation)->Unit(benchmark::kMicrosecond);

}  // namespace
