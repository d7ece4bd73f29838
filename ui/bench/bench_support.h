#pragma once
// What the ui benchmark files have in common: the p99 of steps timed one by one, and a program
// of a file's own for the files whose song is not the shared large one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace cx::ui::bench {

// Times each step on its own, so that the slowest of them can be reported beside the mean;
// `untimed` runs after each step outside the measurement.
template <class Step, class Untimed>
void TimedSteps(benchmark::State& state, Step step, Untimed untimed) {
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        untimed();
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

template <class Step>
void TimedSteps(benchmark::State& state, Step step) {
    TimedSteps(state, step, [] {});
}

inline std::vector<void (*)()>& StartedPrograms() {
    static std::vector<void (*)()> releases;
    return releases;
}

// The program, started when the first of its benchmarks asks for it, so that a run filtered to
// other benchmarks never builds its song; or nothing, and the benchmark skipped with `failure`.
template <class Program>
Program* StartedOnce(benchmark::State& state, const char* failure) {
    static std::unique_ptr<Program> program;
    if (!program) {
        program = std::make_unique<Program>();
        StartedPrograms().push_back([] { program.reset(); });
    }
    if (program->ready) return program.get();
    state.SkipWithError(failure);
    return nullptr;
}

// The programs StartedOnce made, in the order they started; main calls this while the
// application object is still there.
inline void ReleaseStartedPrograms() {
    for (void (*release)() : StartedPrograms()) release();
    StartedPrograms().clear();
}

}  // namespace cx::ui::bench
