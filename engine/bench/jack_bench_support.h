// What the JACK timing benchmarks share: the dense music, a load on every core, percentiles.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/devices/device.h"

namespace tb::bench {

constexpr int kTracks = 16;
constexpr uint32_t kNotesPerTrack = 625;  // 10,000 in all
constexpr Nanos kStep = 8'000'000;        // a 32nd note at 117 beats per minute
constexpr Nanos kTickPeriod = 1'000'000;  // how often the handing-over thread wakes

struct Note {
    Nanos due;
    int track;
    uint32_t id;
};

// Chords on a grid with every track a little off it, the way played-in music lies.
inline std::vector<Note> DenseMusic(Nanos start) {
    std::vector<Note> notes;
    uint32_t seed = 12345;
    for (uint32_t step = 0; step < kNotesPerTrack; ++step) {
        for (int track = 0; track < kTracks; ++track) {
            seed = seed * 1103515245u + 12345u;
            const Nanos humanize = static_cast<Nanos>((seed >> 8) % 600) * 1000;
            notes.push_back(Note{start + Nanos{step} * kStep + humanize, track, step + 1});
        }
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return a.due < b.due; });
    return notes;
}

inline void SleepUntil(Nanos when) {
    timespec ts{static_cast<time_t>(when / 1'000'000'000), static_cast<long>(when % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

class Load {
  public:
    explicit Load(bool on) {
        if (!on) return;
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
            threads_.emplace_back([this] {
                uint64_t x = 1;
                while (!stop_.load(std::memory_order_relaxed)) {
                    x = x * 6364136223846793005u + 1442695040888963407u;
                    benchmark::DoNotOptimize(x);
                }
            });
        }
    }
    ~Load() {
        stop_.store(true);
        for (auto& thread : threads_) thread.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

struct Lateness {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};

// Percentiles of the lateness magnitudes.
inline Lateness Summarize(std::vector<double> values) {
    for (double& v : values) v = v < 0 ? -v : v;
    std::sort(values.begin(), values.end());
    if (values.empty()) return {};
    const auto at = [&](double p) {
        return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
    };
    return Lateness{at(0.50), at(0.99), values.back()};
}

inline void Report(benchmark::State& state, const std::vector<double>& lateness, size_t lost,
                   uint32_t periodFrames) {
    const Lateness summary = Summarize(lateness);
    state.counters["notes"] = static_cast<double>(lateness.size());
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["p50_frames"] = summary.p50;
    state.counters["p99_frames"] = summary.p99;
    state.counters["max_frames"] = summary.max;
    state.counters["period_frames"] = periodFrames;
}

// Runs a benchmark once quiet and once with every core kept busy (Arg 1), a single iteration
// each in wall-clock time.
inline void QuietAndLoaded(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(0)->Arg(1)->ArgName("loaded")->Iterations(1)->UseRealTime()->Unit(
        benchmark::kMillisecond);
}

}  // namespace tb::bench
