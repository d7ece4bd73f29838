// The engine's input side end to end through its C interface, against a private dummy JACK
// server: a player client sends into the engine's JACK input, a recorder client listens on its
// JACK output. Thru passes what arrives on; a take records every event at the tick its frame maps
// to; received MIDI clock sets the tempo and drives the song; received time code locks. Run
// through jack_private_server.sh, which starts and stops the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/devices/midi_bytes.h"
#include "engine/tests/jack_engine_client.h"
#include "engine/tests/jack_player.h"
#include "engine/tests/jack_recorder.h"
#include "tonebus.h"

namespace tb::testing {
namespace {

using std::chrono::milliseconds;

int16_t LastError() {
    return X13(nullptr, 0);
}

// One engine configuration for the whole program: the player's output is the input, the
// recorder's input port 0.
class JackEngineInput : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (std::getenv("JACK_DEFAULT_SERVER") == nullptr) return;
        player_ = new JackPlayer;
        recorder_ = new JackRecorder;
        client_ = new EngineClient;
        if (!player_->Open("cx-player") || !recorder_->Open("cx-recorder", 1)) return;
        claimed_ = ClaimEngine(*client_, player_->OutputName(), {recorder_->InputName(0)});
    }
    static void TearDownTestSuite() {
        if (claimed_) X10();
        X34();
        delete client_;
        delete recorder_;
        delete player_;
        claimed_ = false;
    }

    void SetUp() override {
        if (std::getenv("JACK_DEFAULT_SERVER") == nullptr) {
            GTEST_SKIP() << "run through jack_private_server.sh";
        }
        ASSERT_TRUE(claimed_) << "the engine did not take the player and the recorder";
        client_->Clear();
        recorder_->Clear();
        X13(nullptr, 0);
    }
    void TearDown() override {
        if (!claimed_) return;
        X27();
        EXPECT_TRUE(client_->Release()) << LastError();
        X49(TbSwThru, 0);
        X49(TbSwExternalStart, 0);
        X22(TbOptSyncInternal, 0);
    }

    // A frame far enough ahead that the whole schedule is in the player's hands in time: a
    // quarter of a second ahead: the test's thread may wait that long for a processor while
    // the whole suite runs in parallel, and the schedule must reach the player before it
    // begins.
    static uint32_t Soon() {
        return player_->FrameNow() +
               std::max(4 * player_->BufferSize(), player_->SampleRate() / 4) + 17;
    }

    // Plays the schedule while pumping the engine's notifications, and a little after.
    static void PlayThrough(const Schedule& schedule) {
        player_->Play(schedule);
        const auto limit = milliseconds(
            2000 + 1000ull * (schedule.LastFrame() - player_->FrameNow()) / player_->SampleRate());
        ASSERT_TRUE(client_->PumpUntil([] { return player_->Done(); }, limit));
        client_->PumpFor(milliseconds(30));
        ASSERT_EQ(player_->Late(), 0u) << "the player itself was late; the check means nothing";
    }

    // A silent song long enough for any check, handed over as track 1.
    static void AddSilentSong() {
        static std::vector<uint8_t> track = SilentTrack(200000);
        ASSERT_EQ(X41(TbBlock{track.data(), static_cast<uint32_t>(track.size())},
                      static_cast<int32_t>(track.size()), 1),
                  1);
    }

    static JackPlayer* player_;
    static JackRecorder* recorder_;
    static EngineClient* client_;
    static bool claimed_;
};

JackPlayer* JackEngineInput::player_ = nullptr;
JackRecorder* JackEngineInput::recorder_ = nullptr;
EngineClient* JackEngineInput::client_ = nullptr;
bool JackEngineInput::claimed_ = false;

TEST_F(JackEngineInput, ThruPassesThePhraseOnToItsPort) {
    ASSERT_EQ(X49(TbSwThru, 1), 1);
    ASSERT_EQ(X22(TbOptThruPort, 0), 1);
    const Schedule phrase = Phrase(Soon(), player_->SampleRate());
    PlayThrough(phrase);
    const auto arrivals = recorder_->Arrivals();
    ASSERT_EQ(arrivals.size(), phrase.Size());
    for (size_t i = 0; i < arrivals.size(); ++i) {
        EXPECT_EQ(PackShortMessage(arrivals[i].bytes, arrivals[i].size), phrase.ShortAt(i)) << i;
    }
}

TEST_F(JackEngineInput, ATakeHoldsThePhraseAtTheTicksItsFramesMapTo) {
    constexpr int64_t kTimebase = 480;
    constexpr int64_t kTempo = 500000;  // 120 beats per minute: a tick is 1.04 ms
    ASSERT_EQ(X21(kTimebase), 1);
    ASSERT_EQ(X43(kTempo), 1);
    AddSilentSong();
    ASSERT_TRUE(client_->ArmTake()) << LastError();
    const int64_t offset = JackToMonotonicNanos();
    // The clock starts at a chosen millisecond, so the song's time of every frame is known.
    const int64_t startMs = MonotonicNow() / 1'000'000 + 300;
    ASSERT_EQ(X38(TbCmdStartClockAt, 0, static_cast<int32_t>(startMs)), 1) << LastError();
    ASSERT_EQ(X45(), 1) << LastError();
    ASSERT_TRUE(client_->SupplySpare()) << LastError();
    const Schedule phrase = Phrase(FrameAt(player_->Client(), (startMs + 150) * 1'000'000, offset),
                                   player_->SampleRate());
    PlayThrough(phrase);
    ASSERT_EQ(X27(), 1);
    ASSERT_TRUE(client_->TakeEnded()) << "MsgRecordEnded is sent before X27 returns";
    ASSERT_TRUE(client_->Release()) << LastError();

    std::vector<TakeEvent> events;
    ASSERT_TRUE(ReadTake(client_->Take(), events)) << "the take is a track body with its end";
    ASSERT_EQ(events.size(), phrase.Size());
    const std::vector<Placement> placed = player_->Placements();
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].message, phrase.ShortAt(i)) << i;
        const int64_t sinceStart = PlacedAt(placed[i], offset) - startMs * 1'000'000;
        const auto exact = static_cast<int64_t>(
            std::floor(static_cast<double>(sinceStart) * kTimebase / (kTempo * 1000.0)));
        EXPECT_NEAR(static_cast<double>(events[i].tick), static_cast<double>(exact), 1.0)
            << "event " << i << " left " << sinceStart / 1000 << " us after the start";
    }
}

TEST_F(JackEngineInput, FollowsReceivedMidiClock) {
    ASSERT_EQ(X21(480), 1);
    ASSERT_EQ(X43(600000), 1);  // the song's own tempo, which the clock must replace
    ASSERT_EQ(X22(TbOptSyncMidiClock, 0), 1);
    ASSERT_EQ(X49(TbSwExternalStart, 1), 1);  // start on 0xFA
    AddSilentSong();
    ASSERT_EQ(X45(), 1) << LastError();
    // 125 beats per minute: a clock every 20 ms, 48 of them after the start.
    constexpr uint32_t kClocks = 49;
    PlayThrough(MidiClock(Soon(), player_->SampleRate(), 480000, kClocks));
    EXPECT_NEAR(static_cast<double>(X47()), 480000.0, 12000.0)
        << "two clocks 40 ms apart, each time good to a millisecond";
    // Each received clock moves the song on by a 24th of a beat: 20 ticks.
    EXPECT_NEAR(static_cast<double>(X50(TbQuerySongClock)), (kClocks - 1) * 20.0, 40.0)
        << "song clock";
}

TEST_F(JackEngineInput, LocksToReceivedTimeCode) {
    ASSERT_EQ(X22(TbOptSyncSmpte, 0), 1);
    ASSERT_EQ(X49(TbSwFreewheel, 0), 1);  // no freewheeling: a lost signal stops
    AddSilentSong();
    ASSERT_EQ(X45(), 1) << LastError();
    const SmpteTime start{1, 2, 3, 4};
    constexpr uint32_t kCycles = 12;
    const int64_t offset = JackToMonotonicNanos();
    PlayThrough(TimeCode(Soon(), player_->SampleRate(), start, kCycles));

    EXPECT_EQ(static_cast<uint32_t>(X50(TbQuerySmpteTime)),
              PackSmpte(AddFrames(start, 2 * (kCycles - 1))))
        << "the time of the last complete sequence";
    // The lock is taken from one of the first sequences: its time code and the time its
    // piece 0 arrived must belong together.
    const auto lockCode = static_cast<uint32_t>(X50(TbQueryLockSmpte));
    const int32_t lockTime = X50(TbQueryLockTime);
    const std::vector<Placement> placed = player_->Placements();
    bool matched = false;
    for (int cycle = 0; cycle < 2; ++cycle) {
        if (lockCode != PackSmpte(AddFrames(start, 2 * cycle))) continue;
        matched = true;
        const double pieceZeroMs =
            static_cast<double>(PlacedAt(placed[static_cast<size_t>(cycle) * 8], offset)) / 1e6;
        EXPECT_NEAR(lockTime, pieceZeroMs, 1.5) << "lock time of sequence " << cycle;
    }
    EXPECT_TRUE(matched) << std::hex << "lock at " << lockCode;
    EXPECT_LE(std::abs(X50(TbQueryDrift)), 1000)
        << "cycles of exactly 80 ms drift by less than 1 ms";

    // The signal is gone: without freewheeling the lock is lost.
    client_->PumpFor(milliseconds(450));
    X13(nullptr, 0);
    EXPECT_EQ(X50(TbQuerySmpteTime), -1);
    EXPECT_EQ(LastError(), 28);
}

}  // namespace
}  // namespace tb::testing
