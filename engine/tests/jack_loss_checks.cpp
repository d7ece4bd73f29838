// A JACK server that stops while the engine plays through it: the engine tells its client which
// devices it lost, once, and the stop the client then asks for completes. Run through
// jack_private_server.sh; the check stops the server itself (CX_PRIVATE_JACKD_PID), so it runs
// as a program of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "engine/tests/jack_engine_client.h"
#include "engine/tests/jack_recorder.h"
#include "engine/tests/jack_test_client.h"
#include "tonebus.h"

namespace tb::testing {
namespace {

using std::chrono::milliseconds;

TEST(JackLoss, AServerThatStopsWhilePlayingIsReportedAsLost) {
    const char* server = std::getenv("CX_PRIVATE_JACKD_PID");
    if (server == nullptr) GTEST_SKIP() << "run through jack_private_server.sh";
    JackRecorder recorder;
    ASSERT_TRUE(recorder.Open("cx-recorder", 1));
    EngineClient client;
    ASSERT_TRUE(ClaimEngine(client, "", {recorder.InputName(0)}));
    ASSERT_TRUE(WaitForConnections(recorder.InputPort(0)));
    // A minute of nothing: the song would play on long after the check.
    std::vector<uint8_t> track = SilentTrack(120 * 120);
    ASSERT_EQ(X41(TbBlock{track.data(), static_cast<uint32_t>(track.size())},
                  static_cast<int32_t>(track.size()), 0),
              1);
    ASSERT_EQ(X45(), 1);
    client.PumpFor(milliseconds(200));
    EXPECT_TRUE(client.Of(TbMsgDeviceLost).empty());

    ASSERT_EQ(kill(static_cast<pid_t>(std::atol(server)), SIGTERM), 0);
    // Generous: the server has to notice the signal and tell its clients, on a loaded machine.
    EXPECT_TRUE(
        client.PumpUntil([&] { return !client.Of(TbMsgDeviceLost).empty(); }, milliseconds(10000)))
        << "the engine did not report the server gone";
    client.PumpFor(milliseconds(100));
    const std::vector<TbNotification> lost = client.Of(TbMsgDeviceLost);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].wParam, uintptr_t{TbLostJackServer});
    EXPECT_EQ(lost[0].lParam, 0);
    // The ports are dead, but stopping them must not hang.
    EXPECT_TRUE(client.StopAndRelease());
    EXPECT_EQ(client.Of(TbMsgPlayState).size(), 1u);
    X10();
    X34();
}

}  // namespace
}  // namespace tb::testing
