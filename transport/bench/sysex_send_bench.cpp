// Sending a 1 MB system-exclusive dump as the librarian does: one message per step, the pause
// between steps kept by the engine's one-shot timer, the window's thread free in between. Run
// on the engine's loopback output under its virtual clock, so the pauses cost no real time.
//   messages        messages sent (256 bytes each)
//   paced_ms        engine time from the first message to the last; at least one pause of
//                   `delay_ms` between each two
//   longest_step_us the longest the window's thread spent in one step (the pump's run that
//                   sends a message): the most the user interface waits at any time
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "options/settings.h"
#include "patches/sysex_buffer.h"
#include "song/song.h"
#include "transport/engine_binding.h"
#include "transport/sysex_transfer.h"
#include "transport/testing/engine_test_exports.h"
#include "transport/transport.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kMessageBytes = 256;

class FlagView final : public cx::QuietTransportView {
  public:
    void NotificationsWaiting() override { waiting = true; }
    bool waiting = false;
};

uint16_t Checksum(const char* name) {
    uint16_t sum = 0;
    for (const char* c = name; *c; ++c)
        sum = static_cast<uint16_t>(sum + static_cast<signed char>(*c));
    return sum;
}

void BM_SendOneMegabyteDump(benchmark::State& state) {
    setenv("CX_TONEBUS_LOOPBACK", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const int delayMs = static_cast<int>(state.range(0));
    const auto binding = cx::BindEngine(CX_TONEBUS_PATH);
    if (!binding) {
        state.SkipWithError("no engine");
        return;
    }
    cx::EngineTestExports test;
    const cx::EngineApi& api = binding->Api();
    const std::string config = "D0," + std::to_string(Checksum("Tonebus Loopback A"));
    if (!test.Bind(*binding) || api.Configure(config.c_str()) != 1) {
        state.SkipWithError("no loopback output");
        return;
    }
    test.UseVirtualClock(test.Now() + 1000);

    cx::SysexBuffer buffer(cx::kMaxSysexBufferKilobytes);
    uint8_t* data = buffer.Data();
    for (size_t m = 0; m < buffer.Capacity() / kMessageBytes; ++m) {
        uint8_t* message = data + m * kMessageBytes;
        std::fill(message, message + kMessageBytes, static_cast<uint8_t>(m & 0x7F));
        message[0] = 0xF0;
        message[kMessageBytes - 1] = 0xF7;
    }
    buffer.SetLength(buffer.Capacity());

    cx::Song song;
    cx::Settings settings;
    FlagView view;
    cx::Transport transport(song, settings, api, view);
    transport.ApplyMidiOptions(false);
    cx::SysexTransfer transfer(transport, api);
    size_t messages = 0;
    int64_t pacedMs = 0;
    Clock::duration longest{};
    for (auto _ : state) {
        test.LoopbackClear();
        messages = 0;
        transfer.onStatus = [&messages](const std::string&) { ++messages; };
        const int64_t started = test.Now();
        if (!transfer.StartSend(buffer, 0, delayMs).empty()) {
            state.SkipWithError("the send did not start");
            return;
        }
        while (transfer.Sending()) {
            test.Advance(1);
            if (!view.waiting) continue;
            view.waiting = false;
            const Clock::time_point stepStart = Clock::now();
            transport.OnEngineNotification();
            longest = std::max(longest, Clock::now() - stepStart);
        }
        pacedMs = test.Now() - started;
    }
    state.counters["messages"] = static_cast<double>(messages - 1);  // less "0 bytes sent"
    state.counters["delay_ms"] = delayMs;
    state.counters["paced_ms"] = static_cast<double>(pacedMs);
    state.counters["longest_step_us"] = std::chrono::duration<double, std::micro>(longest).count();
    api.Close();
}
BENCHMARK(BM_SendOneMegabyteDump)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
