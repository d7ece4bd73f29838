// Recording against a private JACK server, the way the program records: a player client of the
// test plays a phrase into the engine's JACK input while the song plays out to a listening
// client, and the take the transport collected is kept through the record results. Its notes
// sit at the ticks their frames map to. Run through jack_private_server.sh.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "engine/tests/jack_player.h"
#include "engine/tests/jack_recorder.h"
#include "song/undo.h"
#include "trackops/commit_take.h"
#include "transport/tests/transport_test_support.h"

namespace cx::transport_test {
namespace {

using tb::testing::JackPlayer;
using tb::testing::JackRecorder;
using tb::testing::Schedule;

constexpr int64_t kTimebase = 480;
constexpr int64_t kTempo = 500000;  // 120 beats per minute: a tick is 1.04 ms
constexpr int64_t kCountIn = kTimebase / 24;

int64_t MonotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// The transport starts the song the moment it hands it over; here it starts at a chosen
// millisecond instead, so that the song's tick at every frame the player sends on is known.
int32_t chosenStartMs = 0;
int16_t StartAtChosenMillisecond() {
    if (RealEngine().TrackCommand(48, 0, chosenStartMs) != 1) return 0;
    return RealEngine().StartPlayback();
}

class JackTake : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (std::getenv("JACK_DEFAULT_SERVER") == nullptr) return;
        player_ = new JackPlayer;
        listener_ = new JackRecorder;
        if (!player_->Open("cx-take-player") || !listener_->Open("cx-take-listener", 1)) return;
        const std::string config = "D" + std::to_string(Checksum(player_->OutputName())) + "," +
                                   std::to_string(Checksum(listener_->InputName(0)));
        RealEngine().Close();
        configured_ = RealEngine().Configure(config.c_str()) == 1;
    }
    static void TearDownTestSuite() {
        RealEngine().Close();
        delete listener_;
        delete player_;
    }

    void SetUp() override {
        if (std::getenv("JACK_DEFAULT_SERVER") == nullptr)
            GTEST_SKIP() << "run through jack_private_server.sh";
        ASSERT_TRUE(configured_) << "the engine did not take the player and the listener";
        song = std::make_unique<Song>();
        song->messages.Listen(&host);
        song->ticksPerBeat = static_cast<uint16_t>(kTimebase);
        // 120 beats per minute in 4/4, and a track with a note on each of the first four beats.
        AddTrack(0, kConductorHex);
        AddTrack(1, kFourBeatsHex);
        engine = RealEngine();
        engine.exports.X45 = &StartAtChosenMillisecond;
        transport = std::make_unique<Transport>(*song, settings, engine, view);
        transport->ApplyMidiOptions(true);
        ASSERT_TRUE(transport->EngineClaimed()) << testing::PrintToString(host.Texts());
        listener_->Clear();
        host.Clear();
    }
    void TearDown() override {
        transport.reset();
        RealEngine().LastError();
    }

    void AddTrack(int index, const std::string& hex) {
        Track& t = song->tracks[static_cast<size_t>(index)];
        t.packed = Hex(hex + " 00 FF 2F 00");
        if (song->trackCount <= index) song->trackCount = index + 1;
        ScanTrack(*song, index);
    }

    // Runs the program's side while the time passes: the pump whenever the engine said it has
    // notifications, and the display refresh.
    void RunFor(std::chrono::milliseconds duration) {
        const auto until = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < until) {
            while (view.waiting.exchange(false)) transport->OnEngineNotification();
            transport->UpdateTransportDisplay();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Records keys 60, 61, ... at the given milliseconds of the song, each held 100 ms, and
    // notes the tick each note-on left the player at.
    void RecordPhrase(std::initializer_list<uint32_t> at) {
        const int64_t jackToMonotonic = tb::testing::JackToMonotonicNanos();
        chosenStartMs = static_cast<int32_t>(MonotonicNanos() / 1'000'000 + 400);
        ASSERT_TRUE(transport->StartTransport(true)) << testing::PrintToString(host.Texts());
        const auto frameAt = [&](int64_t ms) {
            const int64_t nanos = (chosenStartMs + ms) * 1'000'000 - jackToMonotonic;
            return jack_time_to_frames(player_->Client(), static_cast<jack_time_t>(nanos / 1000));
        };
        Schedule phrase;
        uint8_t key = 60;
        for (const uint32_t ms : at) {
            phrase.Add(frameAt(ms), {0x90, key, 100});
            phrase.Add(frameAt(ms + 100), {0x80, key, 0});
            ++key;
        }
        player_->Play(phrase);
        ASSERT_TRUE(player_->WaitDone(std::chrono::seconds(5)));
        RunFor(std::chrono::milliseconds(300));
        transport->StopTransport();
        RunFor(std::chrono::milliseconds(300));
        ASSERT_FALSE(transport->Playing());
        ASSERT_EQ(view.recordingsFinished, 1) << testing::PrintToString(host.Texts());
        EXPECT_EQ(player_->Late(), 0u);

        const std::vector<tb::testing::Placement> placed = player_->Placements();
        for (size_t i = 0; i < placed.size(); i += 2) {
            const int64_t sinceStart = static_cast<int64_t>(placed[i].micros) * 1000 +
                                       jackToMonotonic - int64_t{chosenStartMs} * 1'000'000;
            played.push_back(static_cast<int64_t>(
                                 std::floor(double(sinceStart) * kTimebase / (kTempo * 1000.0))) -
                             kCountIn);
        }
        std::optional<std::vector<uint8_t>> stream = transport->TakeRecording();
        ASSERT_TRUE(stream.has_value());
        std::optional<RecordedTake> decoded = ExpandTake(*song, std::move(*stream));
        ASSERT_TRUE(decoded.has_value());
        take = std::move(*decoded);
        // The song played out while the phrase came in.
        EXPECT_GE(listener_->Count(), 2u);
    }

    static JackPlayer* player_;
    static JackRecorder* listener_;
    static bool configured_;

    TestHost host;
    Settings settings;
    std::unique_ptr<Song> song;
    EngineApi engine;
    TestView view;
    std::unique_ptr<Transport> transport;
    std::vector<int64_t> played;
    RecordedTake take;
};

JackPlayer* JackTake::player_ = nullptr;
JackRecorder* JackTake::listener_ = nullptr;
bool JackTake::configured_ = false;

TEST_F(JackTake, IntoANewTrackAtTheTicksPlayed) {
    RecordPhrase({250, 610, 1003, 1377});
    const int newTrack = song->trackCount;
    ASSERT_FALSE(CommitTake(*song, take, {TakeTrimDefaults(*song), newTrack, false}).Failed());
    ExpectAtPlayedTicks(NoteTimes(*song, newTrack, 60, 127), played);
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->trackCount, 2);
}

TEST_F(JackTake, MergedIntoATrackBesideItsOwnNotes) {
    RecordPhrase({250, 610, 1003});
    ASSERT_FALSE(CommitTake(*song, take, {{}, 1, true}).Failed());
    EXPECT_EQ(NoteTimes(*song, 1, 0x30, 0x33), (std::vector<uint32_t>{0, 480, 960, 1440}));
    ExpectAtPlayedTicks(NoteTimes(*song, 1, 60, 127), played);
}

TEST_F(JackTake, ReplacingATracksNotesBetweenFromAndTo) {
    song->fromTime = 480;
    song->toTime = 1440;
    song->tracks[1].punch = 1;
    RecordPhrase({250, 610, 1003, 1600});
    ASSERT_FALSE(CommitTake(*song, take, {TakeTrimDefaults(*song), 1, false}).Failed());
    EXPECT_EQ(NoteTimes(*song, 1, 0x30, 0x33), (std::vector<uint32_t>{0, 1440}));
    played = {played[1], played[2]};
    ExpectAtPlayedTicks(NoteTimes(*song, 1, 60, 127), played);
}

}  // namespace
}  // namespace cx::transport_test
