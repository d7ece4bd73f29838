// Every track operation over one track of 100,000 and of 1,000,000 events, with the undo copy
// and the commit (the track's summary) included: the time grows with the events, no faster.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "song/song.h"
#include "trackops/bench/fresh_track.h"
#include "trackops/timing_ops.h"
#include "trackops/value_ops.h"

namespace {

using cx::OperationRegion;

// Notes, controllers, key pressure and pitch wheel on two channels, a tempo now and then.
std::vector<cx::Event> MakeEvents(uint32_t count) {
    std::vector<cx::Event> events(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Four events in a row share a time, so i = 0 to 3 sit at 0 and 4 to 7 at 13. The times
        // never go down, which leaves the track in time order.
        const uint32_t time = i / 4 * 13;
        // The channel changes every seven events while the kinds repeat every eight, so each kind
        // turns up on both channels: i = 1 is a controller on nibble 0, i = 9 one on nibble 1.
        const auto channel = static_cast<uint8_t>(i / 7 % 2);
        switch (i % 8) {
            case 0:
                events[i] = {time, 0x00, 0, 0, 0, 12000};
                break;
            case 1:
            case 4:
                events[i] = {time, uint8_t(0xB0 | channel), 7, uint8_t(i % 128), 0, 0};
                break;
            case 5:
                events[i] = {time, uint8_t(0xA0 | channel), uint8_t(40 + i % 40), 30, 0, 0};
                break;
            case 6:
                events[i] = {time, uint8_t(0xE0 | channel), 0, 64, 0, 0};
                break;
            default:
                // Takes i % 8 of 2, 3 and 7, so three events in eight are notes.
                events[i] = {time, uint8_t(0x90 | channel), uint8_t(40 + i % 40), 90, 0, 11};
        }
    }
    return events;
}

using Op = std::function<void(cx::Song&)>;

// The input is built once per size. OnFreshTrack copies it back into track 1 before each
// iteration, so an operation that deletes or moves events does not hand its result to the next
// one.
void RunOp(benchmark::State& state, const Op& op) {
    const auto count = static_cast<uint32_t>(state.range(0));
    const std::vector<cx::Event> input = MakeEvents(count);
    const std::unique_ptr<cx::Song> song = cx::bench::TwoTrackSong();
    cx::bench::OnFreshTrack(state, *song, input, op);
    // Counts input events, not those left afterwards, so the rates of the two sizes can be
    // compared: an operation whose time grows in step with the events shows about the same rate
    // for both.
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

// Has to name the track that OnFreshTrack fills. It stands at namespace scope because the lambdas
// of CX_OP_BENCH capture nothing.
const std::vector<int> kTrack = {1};

// The call is pasted into a lambda whose song is named `s`. Commas inside its parentheses are
// harmless, but one that only braces enclose would split the macro argument.
#define CX_OP_BENCH(name, call)                  \
    void BM_##name(benchmark::State& state) {    \
        RunOp(state, [](cx::Song& s) { call; }); \
    }                                            \
    BENCHMARK(BM_##name)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)

CX_OP_BENCH(Quantize, cx::Quantize(s, kTrack, OperationRegion::EntireTracks,
                                   {60, 80, cx::LengthRule::Aligned}));
CX_OP_BENCH(QuantizeSelected, cx::Quantize(s, kTrack, OperationRegion::InsideFromTo,
                                           {60, 100, cx::LengthRule::Unaffected}));
CX_OP_BENCH(Swing, cx::Swing(s, kTrack, OperationRegion::EntireTracks, {67, 120, true}));
// The generator is made inside the timed call, so each iteration starts from a newly constructed
// one.
CX_OP_BENCH(Humanize, {
    cx::HumanizeRandom random;
    cx::Humanize(s, kTrack, OperationRegion::EntireTracks, {10, 10, 10}, random);
});
CX_OP_BENCH(Transpose, cx::Transpose(s, kTrack, OperationRegion::EntireTracks,
                                     {cx::TransposeMode::Semitones, 3, 0, 7}));
CX_OP_BENCH(TransposeInKey, cx::Transpose(s, kTrack, OperationRegion::EntireTracks,
                                          {cx::TransposeMode::InKey, 0, 2, 8}));
CX_OP_BENCH(TransformTime, cx::Transform(s, kTrack, OperationRegion::EntireTracks,
                                         {cx::TransformKind::EventStartingTime, 0, 0, 3, 2}));
CX_OP_BENCH(TransformPitchWheel, cx::Transform(s, kTrack, OperationRegion::EntireTracks,
                                               {cx::TransformKind::PitchWheel, 0, 10, 2, 3}));
CX_OP_BENCH(ChangeChannel, cx::ChangeChannel(s, kTrack, OperationRegion::EntireTracks, {5, 1, 16}));
// Removes the events on nibble 0, about half of those with a channel; the tempos stay.
CX_OP_BENCH(FilterChannel, cx::FilterChannel(s, kTrack, OperationRegion::EntireTracks, 1, 1));
// Every controller built by MakeEvents has number 7, so all of them go along with the key
// pressure: three events in eight.
CX_OP_BENCH(FilterEvents,
            cx::FilterEvents(s, kTrack, OperationRegion::EntireTracks,
                             {cx::kFilterControl | cx::kFilterKeyPressure, cx::kAnyNote, 7}));

}  // namespace
