// The dense music of the JACK timing benchmark played by the engine itself: 16 tracks, one per
// JACK port, configured with X04 and played with X41 and X45, so the engine's own tick hands the
// notes to the JACK backend. The clock starts at a chosen moment (TbCmdStartClockAt), so each
// note's true due time is known: that moment plus its tick's exact time; its lateness is its
// arrival frame against the frame of that time (target: p99 within 2 frames, max within one
// period). Also reported: the CPU share of the engine's tick thread alone (target: under 1% of a
// core) and of all the threads the engine started (the tick, the delivery and the server thread).
//
// Needs a JACK server; run it through bench/run_jack_timing_bench.sh, which starts a private one.
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/bench/jack_bench_support.h"
#include "engine/devices/device_lists.h"
#include "engine/devices/jack_clock.h"
#include "engine/devices/midi_bytes.h"
#include "engine/src/vlq.h"
#include "engine/tests/jack_recorder.h"
#include "tonebus.h"

namespace tb::bench {
namespace {

std::set<int> ThreadIds() {
    std::set<int> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ids.insert(std::atoi(entry->d_name));
        }
        closedir(dir);
    }
    return ids;
}

// The engine's tick thread, found by the name the engine gives it; 0 when there is none.
int TickThread(const std::set<int>& ids) {
    for (int tid : ids) {
        std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "tonebus-tick") return tid;
    }
    return 0;
}

// The CPU clock of another thread of this process, from its thread id (the kernel's encoding of
// a per-thread scheduler clock).
Nanos ThreadCpu(int tid) {
    const auto clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0) return 0;
    return Nanos{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// One track per port. With 480 ticks to the quarter at 480000 microseconds a tick is one
// millisecond, so each note carries its tick as its number and its due time follows exactly:
// the clock's start plus that many milliseconds.
std::vector<std::vector<uint8_t>> DenseTracks() {
    std::vector<std::vector<uint8_t>> tracks(kTracks);
    std::vector<uint32_t> last(kTracks, 0);
    for (int track = 0; track < kTracks; ++track) {
        tracks[static_cast<size_t>(track)] = {0x00, 0xFF, 0x21, 0x01, static_cast<uint8_t>(track)};
    }
    for (const Note& note : DenseMusic(0)) {
        const auto t = static_cast<size_t>(note.track);
        const auto tick = static_cast<uint32_t>(note.due / 1'000'000);
        uint8_t vlq[5];
        tracks[t].insert(tracks[t].end(), vlq, vlq + tb::PutVlq(vlq, tick - last[t]));
        last[t] = tick;
        const uint32_t message = testing::NumberedNote(tick, note.track);
        tracks[t].insert(tracks[t].end(),
                         {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                          static_cast<uint8_t>(message >> 16)});
    }
    for (auto& track : tracks) track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    return tracks;
}

// Configures the engine with the recorder's 16 ports and claims it; false when it would not.
bool ConfigureEngine(testing::JackRecorder& recorder) {
    std::string config = "D0";
    for (int track = 0; track < kTracks; ++track) {
        config += "," + std::to_string(NameChecksum(recorder.InputName(track)));
    }
    X04(config.c_str());
    uint8_t info[TbEngineInfoSize];
    MIDIVERSION(info, sizeof info);
    if ((info[20] | info[21] << 8) != kTracks || X15() != 1) return false;
    X49(TbSwExternalStart, 0);
    X22(TbOptClockOutputOff, 0);
    X22(TbOptStartStopOutputOff, 0);
    X49(TbSwSppOutput, 0);
    X21(480);
    X43(480000);
    return true;
}

void BM_JackEnginePlayback(benchmark::State& state) {
    // Kept for both runs: once configured, the engine stays connected to these ports.
    static testing::JackRecorder recorder;
    static const bool open =
        std::getenv("JACK_DEFAULT_SERVER") != nullptr &&
        recorder.Open("cx-engine-recorder", kTracks, kTracks * kNotesPerTrack + 1000);
    if (!open) {
        state.SkipWithError("no JACK server: run through bench/run_jack_timing_bench.sh");
        return;
    }
    static std::set<int> engineThreads;
    if (engineThreads.empty()) {
        const std::set<int> before = ThreadIds();
        MIDIVERSION(nullptr, 0);
        for (int tid : ThreadIds()) {
            if (before.count(tid) == 0) engineThreads.insert(tid);
        }
    }
    const int tickThread = TickThread(engineThreads);
    if (tickThread == 0) {
        state.SkipWithError("the engine's tick thread was not found by its name");
        return;
    }
    if (!ConfigureEngine(recorder)) {
        state.SkipWithError("the engine did not take the recorder's 16 ports");
        return;
    }
    auto tracks = DenseTracks();
    for (int track = 0; track < kTracks; ++track) {
        auto& data = tracks[static_cast<size_t>(track)];
        X41(TbBlock{data.data(), static_cast<uint32_t>(data.size())},
            static_cast<int32_t>(data.size()), static_cast<int16_t>(track + 1));
    }
    const size_t total = static_cast<size_t>(kTracks) * kNotesPerTrack;
    std::vector<double> lateness;
    double tickShare = 0;
    double engineShare = 0;
    size_t lost = 0;
    for (auto _ : state) {
        Load load(state.range(0) != 0);
        recorder.Clear();
        // The clock starts at a whole engine millisecond a little ahead, so every note's due
        // time is exact: the start plus its tick in milliseconds.
        const int64_t startMs = MonotonicNow() / 1'000'000 + 300;
        if (startMs > std::numeric_limits<int32_t>::max()) {
            state.SkipWithError("the system clock is past what X38 48 can name");
            break;
        }
        // Microseconds to add to CLOCK_MONOTONIC time to get JACK's clock.
        const JackClockReading clock = ReadJackClock(16);
        const int64_t offset = clock.jackMicros - clock.monotonic / 1000;
        for (const Note& note : DenseMusic(0)) {
            const int64_t tick = note.due / 1'000'000;
            const Nanos due = (startMs + tick) * 1'000'000;
            recorder.SetDue(note.track, static_cast<uint32_t>(tick),
                            static_cast<uint64_t>(due / 1000 + offset));
        }
        X38(TbCmdStartClockAt, 0, static_cast<int32_t>(startMs));
        Nanos tickCpu = -ThreadCpu(tickThread);
        Nanos engineCpu = 0;
        for (int tid : engineThreads) engineCpu -= ThreadCpu(tid);
        const Nanos wallStart = MonotonicNow();
        X45();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (recorder.Count() < total && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        tickCpu += ThreadCpu(tickThread);
        for (int tid : engineThreads) engineCpu += ThreadCpu(tid);
        const auto wall = static_cast<double>(MonotonicNow() - wallStart);
        tickShare = static_cast<double>(tickCpu) / wall;
        engineShare = static_cast<double>(engineCpu) / wall;
        X27();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

        lateness.clear();
        for (const testing::Arrival& arrival : recorder.Arrivals()) {
            lateness.push_back(arrival.lateness);
        }
        lost = total - std::min(total, lateness.size());
    }
    X16();
    X10();
    // The release silences the notes still on; they must reach the recorder before a next run
    // clears it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Report(state, lateness, lost, recorder.BufferSize());
    state.counters["tick_cpu_pct"] = 100.0 * tickShare;
    state.counters["engine_cpu_pct"] = 100.0 * engineShare;
}
BENCHMARK(BM_JackEnginePlayback)->Apply(QuietAndLoaded);

}  // namespace
}  // namespace tb::bench
