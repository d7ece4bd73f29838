// The JACK transport as the engine drives and follows it: a client of the check's own watches,
// locates and stops the transport of a private server.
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
    jack_client_t* Client() const { return client_; }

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

class JackTransportCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(recorder_.Open("cx-recorder", 1));
        ASSERT_TRUE(transport_.Open());
        transport_.Stop();
        transport_.Locate(0);
        ASSERT_TRUE(WaitFor([&] { return transport_.State() == JackTransportStopped; }));
        ASSERT_TRUE(ClaimEngine(client_, "", {recorder_.InputName(0)}));
        ASSERT_EQ(X22(TbOptSyncJackTransport, 0), 1);
        // Ten minutes of nothing: the song plays on only while the transport rolls.
        track_ = SilentTrack(600 * kTicksPerSecond);
    }
    void TearDown() override {
        X22(TbOptSyncInternal, 0);
        X10();
        X34();
    }
    void AddTrack() {
        ASSERT_EQ(X41(TbBlock{track_.data(), static_cast<uint32_t>(track_.size())},
                      static_cast<int32_t>(track_.size()), 0),
                  1);
    }

    JackRecorder recorder_;
    TransportClient transport_;
    EngineClient client_;
    std::vector<uint8_t> track_;
};

// Play rolls the transport from the start position, with the song's bars, beats and tempo
// published; another client's stop then stops the song.
TEST_F(JackTransportCheck, PlayRollsTheTransportAndItsStopStopsTheSong) {
    ASSERT_EQ(X22(TbOptStartPosition, 8), 1);  // bar 3 in 4/4, four seconds in
    AddTrack();
    ASSERT_EQ(X45(), 1);
    const uint32_t rate = transport_.Rate();
    jack_position_t position{};
    EXPECT_TRUE(WaitFor([&] {
        return jack_transport_query(transport_.Client(), &position) == JackTransportRolling &&
               (position.valid & JackPositionBBT) != 0;
    })) << "the transport did not roll with bars and beats";
    EXPECT_GE(position.frame, rate * 4);
    EXPECT_LT(position.frame, rate * 30);
    EXPECT_GE(position.bar, 3);
    EXPECT_EQ(position.beats_per_bar, 4.0f);
    EXPECT_EQ(position.ticks_per_beat, 120.0);
    EXPECT_DOUBLE_EQ(position.beats_per_minute, 120.0);
    // The song plays on from its start position (the song clock moves; the position only at
    // events, and this song has none).
    EXPECT_TRUE(client_.PumpUntil(
        [] { return X50(TbQuerySongClock) >= 4 * kTicksPerSecond + kTicksPerSecond / 4; },
        kPatience))
        << "song clock " << X50(TbQuerySongClock);

    transport_.Stop();
    EXPECT_TRUE(client_.PumpUntil([&] { return !client_.Of(TbMsgPlayState).empty(); }, kPatience))
        << "playback did not stop with the transport";
    EXPECT_TRUE(client_.Release());
}

// Stop stops the transport.
TEST_F(JackTransportCheck, StopStopsTheTransport) {
    AddTrack();
    ASSERT_EQ(X45(), 1);
    EXPECT_TRUE(WaitFor([&] { return transport_.State() == JackTransportRolling; }));
    EXPECT_TRUE(client_.StopAndRelease());
    EXPECT_TRUE(WaitFor([&] { return transport_.State() == JackTransportStopped; }))
        << "the transport rolls on";
}

}  // namespace
}  // namespace tb::testing
