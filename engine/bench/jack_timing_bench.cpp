// JACK output timing: 16 tracks of dense music (10,000 notes) through 16 JACK MIDI ports into a
// second client that records the frame each note arrived at, compared with the frame it was due
// at. Reported: lateness percentiles in frames (target: p99 within 2 frames, max within one
// period), notes lost, and the CPU share of the thread that hands the notes over (target: under
// 1% of a core). Arg 1 runs the same with every core kept busy.
//
// Needs a JACK server; run it through bench/run_jack_timing_bench.sh, which starts a private one.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/bench/jack_bench_support.h"
#include "engine/devices/jack.h"
#include "engine/devices/midi_bytes.h"
#include "engine/tests/jack_recorder.h"

namespace tb::bench {
namespace {

Nanos ThreadCpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return Nanos{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

struct HandOverCost {
    double cpuShare = 0;   // of one core, waking included
    double sendNanos = 0;  // per note, the Send call alone
};

// Stands in for the engine's tick: wakes every millisecond on an absolute deadline and hands
// each note to its port `lead` ahead of its due time.
HandOverCost HandOver(const std::vector<Note>& notes,
                      std::vector<std::unique_ptr<OutputDevice>>& ports, Nanos lead) {
    HandOverCost cost;
    std::thread tick([&] {
        sched_param param{};
        param.sched_priority = 70;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);  // quietly without when refused
        const Nanos wallStart = MonotonicNow();
        const Nanos cpuStart = ThreadCpuNow();
        size_t next = 0;
        Nanos sending = 0;
        for (Nanos wake = wallStart; next < notes.size(); wake += kTickPeriod) {
            SleepUntil(wake);
            const Nanos horizon = MonotonicNow() + lead;
            const Nanos batch = MonotonicNow();
            while (next < notes.size() && notes[next].due <= horizon) {
                const Note& note = notes[next];
                if (!ports[static_cast<size_t>(note.track)]->Send(
                        testing::NumberedNote(note.id, note.track), note.due)) {
                    break;  // refused: retried on the next tick, as the engine does
                }
                ++next;
            }
            sending += MonotonicNow() - batch;
        }
        cost.cpuShare = static_cast<double>(ThreadCpuNow() - cpuStart) /
                        static_cast<double>(MonotonicNow() - wallStart);
        cost.sendNanos = static_cast<double>(sending) / static_cast<double>(notes.size());
    });
    tick.join();
    return cost;
}

void BM_JackDevicePath(benchmark::State& state) {
    testing::JackRecorder recorder;
    if (std::getenv("JACK_DEFAULT_SERVER") == nullptr ||
        !recorder.Open("cx-bench-recorder", kTracks, kTracks * kNotesPerTrack + 1000)) {
        state.SkipWithError("no JACK server: run through bench/run_jack_timing_bench.sh");
        return;
    }
    JackBackend backend;
    std::vector<DeviceDesc> outputs;
    backend.ListOutputs(outputs);
    std::vector<std::unique_ptr<OutputDevice>> ports(kTracks);
    for (int track = 0; track < kTracks; ++track) {
        const std::string name = recorder.InputName(track);
        for (size_t i = 0; i < outputs.size(); ++i) {
            if (outputs[i].name == name) backend.OpenOutput(i, ports[static_cast<size_t>(track)]);
        }
        if (!ports[static_cast<size_t>(track)]) {
            state.SkipWithError("could not open the recorder's ports");
            return;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Nanos period = Nanos{recorder.BufferSize()} * 1'000'000'000 / recorder.SampleRate();
    // A note must be in its port's ring before the cycle it falls in begins.
    const Nanos lead = 2 * period + kTickPeriod;

    std::vector<double> lateness;
    HandOverCost cost;
    size_t lost = 0;
    for (auto _ : state) {
        Load load(state.range(0) != 0);
        recorder.Clear();
        const auto notes = DenseMusic(MonotonicNow() + 200'000'000);
        for (const Note& note : notes) {
            recorder.SetDue(note.track, note.id,
                            static_cast<uint64_t>(backend.ToJackMicros(note.due)));
        }
        cost = HandOver(notes, ports, lead);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (recorder.Count() < notes.size() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        lateness.clear();
        for (const testing::Arrival& arrival : recorder.Arrivals())
            lateness.push_back(arrival.lateness);
        lost = notes.size() - std::min(notes.size(), lateness.size());
    }
    Report(state, lateness, lost, recorder.BufferSize());
    state.counters["tick_cpu_pct"] = 100.0 * cost.cpuShare;
    state.counters["send_ns"] = cost.sendNanos;
}
BENCHMARK(BM_JackDevicePath)->Apply(QuietAndLoaded);

}  // namespace
}  // namespace tb::bench
