// The engine's MIDI input through JACK, measured end to end: a player client sends into the
// engine's JACK input at exact frames, a recorder client listens on its JACK output.
//
// - Thru latency: notes passed on by thru, from the frame each arrived at our input to the frame
//   it was placed at on the output (target: at most one period). Arg 1 keeps every core busy.
// - Record stamps: a take of repeated phrases, every event's tick against the time it was sent,
//   in milliseconds (target: p99 within 1 ms), at three tempos.
// - Input flood: 3,000 controller changes a second recorded while a song plays, sent against
//   recorded (target: none lost). A minute by default; CX_INPUT_FLOOD_SECONDS shortens it.
//
// Needs a JACK server; run it through bench/run_jack_input_bench.sh, which starts a private one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/bench/jack_bench_support.h"
#include "engine/devices/midi_bytes.h"
#include "engine/src/tempo.h"
#include "engine/src/vlq.h"
#include "engine/tests/jack_engine_client.h"
#include "engine/tests/jack_player.h"
#include "engine/tests/jack_recorder.h"
#include "tonebus.h"

namespace tb::bench {
namespace {

using std::chrono::milliseconds;
using testing::Schedule;

// One engine configuration for the program: the player's output as the input, the recorder's
// input as port 0.
struct Rig {
    testing::JackPlayer player;
    testing::JackRecorder recorder;
    testing::EngineClient client;
    bool ready = false;

    Rig() {
        ready = std::getenv("JACK_DEFAULT_SERVER") != nullptr && player.Open("cx-player") &&
                recorder.Open("cx-recorder", 1, 1 << 18) &&
                testing::ClaimEngine(client, player.OutputName(), {recorder.InputName(0)});
    }
    ~Rig() {
        X10();
        X34();
    }

    uint32_t Soon() const { return player.FrameNow() + 8 * player.BufferSize() + 17; }

    // Plays the schedule while handing the engine's notifications back to it.
    bool PlayThrough(Schedule schedule) {
        const uint32_t last = schedule.LastFrame();
        player.Play(std::move(schedule));
        const auto limit =
            milliseconds(3000 + 1000ull * (last - player.FrameNow()) / player.SampleRate());
        const bool done = client.PumpUntil([&] { return player.Done(); }, limit);
        client.PumpFor(milliseconds(50));
        return done;
    }

    // Starts the given song with a take armed, its clock at a whole millisecond a little ahead.
    bool StartTake(const std::vector<uint8_t>& song, int64_t& startMs) {
        if (X41(TbBlock{const_cast<uint8_t*>(song.data()), static_cast<uint32_t>(song.size())},
                static_cast<int32_t>(song.size()), 1) != 1 ||
            !client.ArmTake()) {
            return false;
        }
        startMs = MonotonicNow() / 1'000'000 + 300;
        return X38(TbCmdStartClockAt, 0, static_cast<int32_t>(startMs)) == 1 && X45() == 1 &&
               client.SupplySpare();
    }

    bool EndTake(std::vector<testing::TakeEvent>& events) {
        return client.StopAndRelease() && client.TakeEnded() &&
               testing::ReadTake(client.Take(), events);
    }
};

// The rig, or null (and the benchmark skipped) when it could not be set up.
Rig* ReadyRig(benchmark::State& state) {
    static Rig rig;
    if (rig.ready) return &rig;
    state.SkipWithError("no JACK server or engine: run through bench/run_jack_input_bench.sh");
    return nullptr;
}

void BM_JackInputThruLatency(benchmark::State& state) {
    Rig* ready = ReadyRig(state);
    if (ready == nullptr) return;
    Rig& rig = *ready;
    X49(TbSwThru, 1);
    X22(TbOptThruPort, 0);
    const uint32_t rate = rig.player.SampleRate();
    std::vector<double> latency;
    size_t lost = 0;
    for (auto _ : state) {
        Load load(state.range(0) != 0);
        rig.recorder.Clear();
        // 600 notes 7.3 ms apart, so they fall anywhere within a period.
        Schedule notes;
        const uint32_t first = rig.Soon();
        for (uint32_t i = 0; i < 600; ++i) {
            notes.AddShort(first + i * rate * 73 / 10000,
                           0x90 | (i % 16) | (40 + i % 48) << 8 | (1 + i % 126) << 16);
        }
        if (!rig.PlayThrough(notes) || rig.player.Late() != 0) {
            state.SkipWithError("the player could not keep its schedule");
            break;
        }
        const auto placed = rig.player.Placements();
        const auto arrivals = rig.recorder.Arrivals();
        latency.clear();
        // Thru keeps the order, so the n-th arrival is the n-th note sent.
        for (size_t i = 0; i < arrivals.size() && i < placed.size(); ++i) {
            if (PackShortMessage(arrivals[i].bytes, arrivals[i].size) != notes.ShortAt(i)) break;
            latency.push_back(static_cast<int32_t>(arrivals[i].frame - placed[i].frame));
        }
        lost = notes.Size() - latency.size();
    }
    X49(TbSwThru, 0);
    Report(state, latency, lost, rig.player.BufferSize());
}
BENCHMARK(BM_JackInputThruLatency)->Apply(QuietAndLoaded);

void BM_JackInputRecordStamps(benchmark::State& state) {
    Rig* ready = ReadyRig(state);
    if (ready == nullptr) return;
    Rig& rig = *ready;
    // The finest timebase the engine plays.
    constexpr int64_t kTimebase = 768;
    const int64_t tempo = tb::MicrosecondsPerQuarter(static_cast<int32_t>(state.range(0)));
    if (X21(kTimebase) != 1 || X43(static_cast<int32_t>(tempo)) != 1) {
        state.SkipWithError("the engine refused the timebase or the tempo");
        return;
    }
    const std::vector<uint8_t> song = testing::SilentTrack(1'000'000);
    const uint32_t rate = rig.player.SampleRate();
    std::vector<double> errorsMs;
    size_t lost = 0;
    for (auto _ : state) {
        int64_t startMs = 0;
        if (!rig.StartTake(song, startMs)) {
            state.SkipWithError("the engine would not start the take");
            break;
        }
        const int64_t offset = testing::JackToMonotonicNanos();
        // Ten phrases one after the other, the first 200 ms after the clock starts.
        Schedule phrases;
        uint32_t frame = testing::FrameAt(rig.player.Client(), (startMs + 200) * 1'000'000, offset);
        for (int n = 0; n < 10; ++n) {
            const Schedule phrase = testing::Phrase(frame, rate);
            for (size_t i = 0; i < phrase.Size(); ++i) {
                phrases.Add(phrase.At(i).frame, phrase.BytesOf(i), phrase.At(i).size);
            }
            frame = phrase.LastFrame() + rate / 100;
        }
        const bool played = rig.PlayThrough(phrases);
        std::vector<testing::TakeEvent> events;
        if (!rig.EndTake(events) || !played || rig.player.Late() != 0) {
            state.SkipWithError("the take did not come back whole");
            break;
        }
        const auto placed = rig.player.Placements();
        errorsMs.clear();
        for (size_t i = 0; i < events.size() && i < placed.size(); ++i) {
            if (events[i].message != phrases.ShortAt(i)) break;
            const double sentMs =
                static_cast<double>(testing::PlacedAt(placed[i], offset) - startMs * 1'000'000) /
                1e6;
            const double tickMs = static_cast<double>(events[i].tick) * static_cast<double>(tempo) /
                                  (1000.0 * kTimebase);
            errorsMs.push_back(tickMs - sentMs);
        }
        lost = phrases.Size() - errorsMs.size();
    }
    const Lateness summary = Summarize(errorsMs);
    state.counters["events"] = static_cast<double>(errorsMs.size());
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["p50_ms"] = summary.p50;
    state.counters["p99_ms"] = summary.p99;
    state.counters["max_ms"] = summary.max;
    state.counters["tick_ms"] = static_cast<double>(tempo) / (1000.0 * kTimebase);
}
BENCHMARK(BM_JackInputRecordStamps)
    ->Arg(80)
    ->Arg(120)
    ->Arg(200)
    ->ArgName("bpm")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A song that keeps the tick busy meanwhile: an eighth note every 240 ticks on port 0.
std::vector<uint8_t> EighthNotes(uint32_t count) {
    std::vector<uint8_t> track;
    uint8_t vlq[5];
    for (uint32_t i = 0; i < count; ++i) {
        const auto key = static_cast<uint8_t>(48 + i % 24);
        track.insert(track.end(), vlq, vlq + tb::PutVlq(vlq, i == 0 ? 0 : 120));
        track.insert(track.end(), {0x99, key, 0x50});
        track.insert(track.end(), vlq, vlq + tb::PutVlq(vlq, 120));
        track.insert(track.end(), {0x89, key, 0x00});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    return track;
}

void BM_JackInputFlood(benchmark::State& state) {
    Rig* ready = ReadyRig(state);
    if (ready == nullptr) return;
    Rig& rig = *ready;
    const char* env = std::getenv("CX_INPUT_FLOOD_SECONDS");
    const double seconds = env != nullptr && std::atof(env) > 0 ? std::atof(env) : 60.0;
    if (X21(480) != 1 || X43(500000) != 1) {
        state.SkipWithError("the engine refused the timebase or the tempo");
        return;
    }
    // Two notes a beat at 120 beats per minute, for as long as the flood lasts and a little.
    const std::vector<uint8_t> song = EighthNotes(static_cast<uint32_t>(seconds * 4) + 8);
    const uint32_t rate = rig.player.SampleRate();
    size_t sent = 0;
    size_t recorded = 0;
    size_t overflows = 0;
    for (auto _ : state) {
        rig.client.Clear();
        int64_t startMs = 0;
        if (!rig.StartTake(song, startMs)) {
            state.SkipWithError("the engine would not start the take");
            break;
        }
        const int64_t offset = testing::JackToMonotonicNanos();
        Schedule flood = testing::ControllerFlood(
            testing::FrameAt(rig.player.Client(), (startMs + 100) * 1'000'000, offset), rate,
            seconds);
        const Schedule copy = flood;
        const bool played = rig.PlayThrough(std::move(flood));
        std::vector<testing::TakeEvent> events;
        const bool ended = rig.EndTake(events);
        if (!played || !ended || rig.player.Late() != 0) {
            state.SkipWithError("the flood or its take did not complete");
            break;
        }
        sent = copy.Size();
        recorded = 0;
        while (recorded < events.size() && recorded < sent &&
               events[recorded].message == copy.ShortAt(recorded)) {
            ++recorded;
        }
        overflows = rig.client.Of(TbMsgRecordOverflow).size();
    }
    state.counters["sent"] = static_cast<double>(sent);
    state.counters["recorded"] = static_cast<double>(recorded);
    state.counters["lost"] = static_cast<double>(sent - recorded);
    state.counters["overflows"] = static_cast<double>(overflows);
    state.counters["buffers"] = static_cast<double>(rig.client.BuffersReturned());
    state.counters["take_bytes"] = static_cast<double>(rig.client.Take().size());
    state.counters["seconds"] = seconds;
}
BENCHMARK(BM_JackInputFlood)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tb::bench
