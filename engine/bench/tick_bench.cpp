// The tick's cost for a dense song: 64 tracks, each a note every 10 ticks at 240 beats per
// minute, played under the virtual clock through the loopback outputs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/include/tonebus_test.h"
#include "engine/tests/loopback_env.h"

namespace {

uint16_t Checksum(const std::string& name) {
    uint16_t sum = 0;
    for (char c : name) sum = static_cast<uint16_t>(sum + static_cast<signed char>(c));
    return sum;
}

// One bar of notes, looped: note-on, and its note-off 10 ticks later.
std::vector<uint8_t> DenseTrack(uint8_t channel) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 48; ++i) {
        const auto key = static_cast<uint8_t>(36 + i % 48);
        for (uint8_t b : {uint8_t{0x00}, static_cast<uint8_t>(0x90 | channel), key, uint8_t{0x40},
                          uint8_t{0x0A}, static_cast<uint8_t>(0x80 | channel), key, uint8_t{0}}) {
            bytes.push_back(b);
        }
    }
    bytes.insert(bytes.end(), {0x00, 0xFF, 0x2F, 0x00});
    return bytes;
}

void BM_TickDenseSong(benchmark::State& state) {
    tbtest::UseLoopbackTestEnvironment();
    TbTestUseVirtualClock(TbTestNow() + 1000);
    const std::string config = "D0," + std::to_string(Checksum("Tonebus Loopback A"));
    X04(config.c_str());
    if (X15() != 1) {
        state.SkipWithError("the engine could not be claimed");
        return;
    }
    X49(TbSwExternalStart, 0);
    X43(250000);
    std::vector<std::vector<uint8_t>> tracks;
    for (int16_t t = 0; t < 64; ++t) {
        tracks.push_back(DenseTrack(static_cast<uint8_t>(t % 16)));
        auto& bytes = tracks.back();
        X41(TbBlock{bytes.data(), static_cast<uint32_t>(bytes.size())},
            static_cast<int32_t>(bytes.size()), t);
        X38(TbCmdRepeat, t, 1000);
    }
    X45();
    int64_t events = 0;
    for (auto _ : state) {
        TbTestAdvance(100);  // a tenth of a second of playing
        TbTestLoopbackClear();
        // 100 ms / (10 ticks of 250000 / 120 microseconds) notes, two events each, 64 tracks.
        events += 64 * 2 * 100 * 120000 / (10 * 250000);
    }
    state.SetItemsProcessed(events);
    X27();
    TbTestAdvance(50);
    X16();
    X10();
}
BENCHMARK(BM_TickDenseSong)->Unit(benchmark::kMicrosecond);

}  // namespace
