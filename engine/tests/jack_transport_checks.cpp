// Following the JACK transport: a client of the check's own locates, starts and stops the
// transport of a private server, and the engine's song waits, moves, plays and stops with it.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/transport.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/tests/jack_engine_client.h"
#include "engine/tests/jack_recorder.h"
#include "engine/tests/jack_test_client.h"
#include "tonebus.h"

namespace tb::testing {
namespace {

using std::chrono::milliseconds;

// Every wait polls for the state it expects and is bounded generously: the transport's changes
// reach the engine a period or two later, later still on a loaded machine.
constexpr milliseconds kPatience{15000};

class TransportClient {
  public:
    TransportClient() : client_(OpenJackClient("cx-transport")) {
        if (client_ != nullptr && jack_activate(client_) != 0) Close();
    }
    ~TransportClient() { Close(); }
    TransportClient(const TransportClient&) = delete;
    TransportClient& operator=(const TransportClient&) = delete;

    bool Open() const { return client_ != nullptr; }
    uint32_t Rate() const { return jack_get_sample_rate(client_); }
    void Locate(uint32_t frame) { jack_transport_locate(client_, frame); }
    void Start() { jack_transport_start(client_); }
    void Stop() { jack_transport_stop(client_); }
    jack_transport_state_t State() { return jack_transport_query(client_, nullptr); }

  private:
    void Close() {
        if (client_ != nullptr) jack_client_close(client_);
        client_ = nullptr;
    }
    jack_client_t* client_ = nullptr;
};

template <typename Done>
bool WaitFor(Done done) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

// At the song's tempo of 120 beats a minute and 120 ticks a beat, a second is 240 ticks.
constexpr int32_t kTicksPerSecond = 240;

TEST(JackTransport, TheSongWaitsForTheTransportFollowsItsLocateStartAndStop) {
    JackRecorder recorder;
    ASSERT_TRUE(recorder.Open("cx-recorder", 1));
    TransportClient transport;
    ASSERT_TRUE(transport.Open());
    transport.Stop();
    transport.Locate(0);
    ASSERT_TRUE(WaitFor([&] { return transport.State() == JackTransportStopped; }));
    EngineClient client;
    ASSERT_TRUE(ClaimEngine(client, "", {recorder.InputName(0)}));
    ASSERT_EQ(X22(TbOptSyncJackTransport, 0), 1);
    // Ten minutes of nothing: the song plays on only while the transport rolls.
    std::vector<uint8_t> track = SilentTrack(600 * kTicksPerSecond);
    ASSERT_EQ(X41(TbBlock{track.data(), static_cast<uint32_t>(track.size())},
                  static_cast<int32_t>(track.size()), 0),
              1);
    ASSERT_EQ(X45(), 1);

    // A stopped transport holds the song at its start.
    client.PumpFor(milliseconds(300));
    EXPECT_EQ(X50(TbQuerySongPosition), 0);
    EXPECT_EQ(X50(TbQueryElapsed), 0);

    // A locate while stopped moves the song there, at the song's tempo.
    const uint32_t rate = transport.Rate();
    transport.Locate(rate * 3);
    EXPECT_TRUE(client.PumpUntil([] { return X50(TbQuerySongPosition) == 3 * kTicksPerSecond; },
                                 kPatience))
        << "position " << X50(TbQuerySongPosition);
    client.PumpFor(milliseconds(200));
    EXPECT_EQ(X50(TbQuerySongPosition), 3 * kTicksPerSecond) << "moved without the transport";

    // Rolling, the song plays on from there (the song clock moves; the position only at events,
    // and this song has none).
    EXPECT_LT(X50(TbQuerySongClock), 3 * kTicksPerSecond);
    transport.Start();
    EXPECT_TRUE(client.PumpUntil(
        [] { return X50(TbQuerySongClock) >= 3 * kTicksPerSecond + kTicksPerSecond / 4; },
        kPatience))
        << "song clock " << X50(TbQuerySongClock);
    EXPECT_GT(X50(TbQueryElapsed), 0);

    // Stopping the transport stops playback.
    transport.Stop();
    EXPECT_TRUE(
        client.PumpUntil([&] { return !client.Of(TbMsgPlayState).empty(); }, kPatience))
        << "playback did not stop with the transport";
    EXPECT_TRUE(client.Release());
    X10();
    X34();
}

}  // namespace
}  // namespace tb::testing
