#pragma once
// The track the operation benchmarks measure, filled afresh before each timed run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "song/song.h"

namespace cx::bench {

// Two tracks, the measured one being track 1: track 0 holds the song's time signatures, whose
// summary is a walk of its own.
inline std::unique_ptr<Song> TwoTrackSong() {
    auto song = std::make_unique<Song>();
    song->trackCount = 2;
    return song;
}

// Times `op` with track 1 holding `input` again each time; putting it back is not timed.
template <class Op>
void OnFreshTrack(benchmark::State& state, Song& song, const std::vector<Event>& input,
                  const Op& op) {
    Track& t = song.tracks[1];
    for (auto _ : state) {
        state.PauseTiming();
        t.notes = input;
        t.noteCount = static_cast<uint32_t>(input.size());
        state.ResumeTiming();
        op(song);
    }
}

}  // namespace cx::bench
