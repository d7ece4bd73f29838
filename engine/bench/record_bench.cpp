// Recording under an input flood: a controller stream at 3,000 messages a second for a minute of
// the virtual clock, recorded (with its echoes) while a song plays. The client's part is played as
// the sequencer plays it: two 8192-byte buffers, each handed back as the next spare. The counters
// show the messages sent and the events read back from the take, so a loss would show; the time
// is per recorded message.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "engine/include/tonebus_test.h"
#include "engine/tests/loopback_env.h"

namespace {

constexpr uint32_t kBufferBytes = 8192;
constexpr int kMessagesPerMs = 3;
constexpr int kMinuteMs = 60000;

uint16_t Checksum(const std::string& name) {
    uint16_t sum = 0;
    for (char c : name) sum = static_cast<uint16_t>(sum + static_cast<signed char>(c));
    return sum;
}

// The sequencer's side of a take.
struct Client {
    std::array<std::vector<uint8_t>, 2> buffers{std::vector<uint8_t>(kBufferBytes),
                                                std::vector<uint8_t>(kBufferBytes)};
    size_t current = 0;  // the buffer the engine fills
    std::vector<uint8_t> take;
    // Posted internal notifications, for X31 on the client's own thread.
    std::mutex mutex;
    std::vector<std::pair<uintptr_t, intptr_t>> internal;
};
Client client;

TbBlock BufferBlock(size_t index) {
    return TbBlock{client.buffers[index].data(), kBufferBytes};
}

intptr_t Send(void*, TbWindow, uint16_t message, uintptr_t, intptr_t lParam) {
    if (message != TbMsgRecordBufferFull && message != TbMsgRecordEnded) return 0;
    const auto count = static_cast<size_t>(lParam);
    const std::vector<uint8_t>& filled = client.buffers[client.current];
    client.take.insert(client.take.end(), filled.begin(),
                       filled.begin() + static_cast<ptrdiff_t>(count));
    if (message == TbMsgRecordBufferFull) {
        X36(BufferBlock(client.current), -1, 0);
        client.current ^= 1;
    }
    return 0;
}

bool Post(void*, TbWindow, uint16_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == TbMsgEngineInternal) {
        std::lock_guard<std::mutex> lock(client.mutex);
        client.internal.emplace_back(wParam, lParam);
    }
    return true;
}

void HandInternal() {
    std::vector<std::pair<uintptr_t, intptr_t>> pending;
    {
        std::lock_guard<std::mutex> lock(client.mutex);
        pending.swap(client.internal);
    }
    for (const auto& [kind, pointer] : pending) X31(kind, pointer);
}

// Events in a take (a track body with running status), up to its end of track.
int64_t CountEvents(const std::vector<uint8_t>& body) {
    int64_t events = 0;
    size_t pos = 0;
    uint8_t running = 0;
    while (pos < body.size()) {
        while (pos < body.size() && (body[pos] & 0x80)) ++pos;  // the delta's leading bytes
        if (++pos >= body.size()) break;
        if (body[pos] == 0xFF) break;
        if (body[pos] & 0x80) running = body[pos++];
        pos += (running & 0xE0) == 0xC0 ? 1 : 2;
        ++events;
    }
    return events;
}

// A bar of notes every 10 ticks, looped for the whole minute.
std::vector<uint8_t> Song() {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 48; ++i) {
        const auto key = static_cast<uint8_t>(36 + i);
        for (uint8_t b : {uint8_t{0x00}, uint8_t{0x91}, key, uint8_t{0x40}, uint8_t{0x0A},
                          uint8_t{0x81}, key, uint8_t{0}}) {
            bytes.push_back(b);
        }
    }
    bytes.insert(bytes.end(), {0x00, 0xFF, 0x2F, 0x00});
    return bytes;
}

bool Claim(TbWindow window) {
    TbTestUseVirtualClock(TbTestNow() + 1000);
    // Another benchmark may have configured the engine without an input.
    X10();
    X34();
    const std::string config = "D" + std::to_string(Checksum("Tonebus Loopback In")) + "," +
                               std::to_string(Checksum("Tonebus Loopback A"));
    X04(config.c_str());
    if (X40(window) != 1) return false;
    X49(TbSwExternalStart, 0);
    X22(TbOptClockOutputOff, 0);
    return true;
}

void BM_RecordInputFlood(benchmark::State& state) {
    tbtest::UseLoopbackTestEnvironment();
    const TbWindowProcs procs{&Send, &Post, nullptr, nullptr};
    const TbWindow window = TbRegisterWindow(&procs, nullptr);
    if (!Claim(window)) {
        state.SkipWithError("the engine could not be claimed");
        return;
    }
    std::vector<uint8_t> song = Song();
    int64_t sent = 0;
    int64_t recorded = 0;
    for (auto _ : state) {
        client.take.clear();
        client.current = 0;
        X41(TbBlock{song.data(), static_cast<uint32_t>(song.size())},
            static_cast<int32_t>(song.size()), 0);
        X38(TbCmdRepeat, 0, 1000);
        if (X19(BufferBlock(0), -1) != 1 || X45() != 1 || X36(BufferBlock(1), -1, 0) != 1) {
            state.SkipWithError("recording could not start");
            break;
        }
        for (int ms = 0; ms < kMinuteMs; ++ms) {
            for (int i = 0; i < kMessagesPerMs; ++i) {
                const auto value = static_cast<uint32_t>((ms * kMessagesPerMs + i) & 0x7F);
                TbTestLoopbackFeed(0xB0 | 7 << 8 | value << 16);
                ++sent;
            }
            TbTestAdvance(1);
            HandInternal();
            if (ms % 100 == 0) TbTestLoopbackClear();
        }
        X27();
        TbTestAdvance(20);
        HandInternal();
        X16();
        recorded += CountEvents(client.take);
    }
    state.counters["sent"] =
        benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kAvgIterations);
    state.counters["recorded"] =
        benchmark::Counter(static_cast<double>(recorded), benchmark::Counter::kAvgIterations);
    state.counters["per_message"] = benchmark::Counter(
        static_cast<double>(recorded), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(recorded);
    X10();
    TbUnregisterWindow(window);
}
BENCHMARK(BM_RecordInputFlood)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
