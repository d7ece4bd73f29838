// Expanding and packing a track of a million events: ordinary music, and dense chords with
// thousands of notes sounding at once. Both must stay linear.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "song/codec.h"
#include "song/song.h"

namespace {

using cx::Event;

constexpr uint32_t kEvents = 1000000;

// A melody of sixteenths on channel 1 over four-note chords on channel 2, a controller now and
// then: few notes overlap.
std::vector<Event> OrdinaryMusic() {
    std::vector<Event> events;
    events.reserve(kEvents);
    static const uint8_t kChord[] = {48, 52, 55, 60};
    for (uint32_t beat = 0; events.size() < kEvents; ++beat) {
        const uint32_t t = beat * 120;
        for (uint8_t key : kChord)
            events.push_back({t, 0x91, static_cast<uint8_t>(key + beat % 5), 80, 0, 110});
        for (uint32_t i = 0; i < 4; ++i) {
            if (i == 2 && beat % 4 == 0)
                events.push_back({t + 60, 0xB0, 1, static_cast<uint8_t>(beat % 128), 0, 0});
            events.push_back(
                {t + i * 30, 0x90, static_cast<uint8_t>(60 + (beat * 4 + i) % 24), 96, 0, 28});
        }
    }
    events.resize(kEvents);
    return events;
}

// A note on every tick, each held for 2000 to 6000 ticks in no particular order, on all
// channels and keys: about 4000 notes sound at any time, and every key has two of them open
// at once.
std::vector<Event> DenseChords() {
    std::vector<Event> events(kEvents);
    for (uint32_t i = 0; i < kEvents; ++i)
        events[i] = {i,
                     static_cast<uint8_t>(0x90 | (i % 16)),
                     static_cast<uint8_t>((i / 16) % 128),
                     100,
                     0,
                     2000 + (i * 7919u) % 4000};
    return events;
}

std::unique_ptr<cx::Song> MakeSong(const std::vector<Event>& events) {
    auto song = std::make_unique<cx::Song>();
    cx::NewSong(*song);
    cx::Track& t = song->tracks[1];
    t.subHeap = std::make_unique<cx::SubHeap>();
    t.notes = events;
    t.noteCount = static_cast<uint32_t>(events.size());
    t.changed = 1;
    cx::PackTrack(*song, 1);
    return song;
}

void Expand(benchmark::State& state, const std::vector<Event>& events) {
    auto song = MakeSong(events);
    cx::Track& t = song->tracks[1];
    for (auto _ : state) {
        t.notes.reset();
        if (cx::ExpandTrack(*song, 1) != 0) state.SkipWithError("ExpandTrack failed");
        benchmark::DoNotOptimize(t.noteData());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{t.noteCount});
    state.SetBytesProcessed(state.iterations() * int64_t{t.packedSize()});
}

void Pack(benchmark::State& state, const std::vector<Event>& events) {
    auto song = MakeSong(events);
    cx::Track& t = song->tracks[1];
    for (auto _ : state) {
        t.changed = 1;
        if (cx::PackTrack(*song, 1) != 0) state.SkipWithError("PackTrack failed");
        benchmark::DoNotOptimize(t.packed->data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{t.noteCount});
    state.SetBytesProcessed(state.iterations() * int64_t{t.packedSize()});
}

void BM_ExpandTrackOrdinary(benchmark::State& state) {
    Expand(state, OrdinaryMusic());
}
void BM_ExpandTrackDense(benchmark::State& state) {
    Expand(state, DenseChords());
}
void BM_PackTrackOrdinary(benchmark::State& state) {
    Pack(state, OrdinaryMusic());
}
void BM_PackTrackDense(benchmark::State& state) {
    Pack(state, DenseChords());
}

BENCHMARK(BM_ExpandTrackOrdinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandTrackDense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackTrackOrdinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackTrackDense)->Unit(benchmark::kMillisecond);

}  // namespace
