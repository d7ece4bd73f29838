// The wave player's states, the pending wave and its texts, against an output that only
// records what it is asked and reports completions when the test says so.
#include "audio/wave_player.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "song/testing/test_host.h"

namespace cx {
namespace {

// Stands in for a device without any timing of its own: identifiers run 1, 2, 3 in the order of
// successful opens, so a test that opens one stream can expect the literal text "stop 1". A
// completion waits in `ended` until the player polls, which lets a test look at the states between
// a stop and its report.
class FakeOutput final : public AudioOutput {
  public:
    bool CanPlay(std::span<const uint8_t>) const override {
        return openStatus != AudioStatus::Unsupported;
    }
    AudioStatus Open(std::span<const uint8_t>, uint32_t userValue, AudioStreamId& stream) override {
        // Logged before the status is looked at, so a refused open still shows up as "open 0", the
        // last call that the Unsupported and OpenFails cases expect.
        calls.push_back("open " + std::to_string(userValue));
        if (openStatus != AudioStatus::Ok) return openStatus;
        // Incremented first, because identifier 0 means no stream.
        stream = ++lastId;
        users[stream] = userValue;
        return AudioStatus::Ok;
    }
    AudioStatus Queue(AudioStreamId stream, std::span<const uint8_t> samples) override {
        calls.push_back("queue " + std::to_string(stream));
        // Only the address is kept, so a test can compare it with the wave's own buffer and see
        // that no copy was passed.
        queued[stream] = samples.data();
        return queueStatus;
    }
    AudioStatus Start(AudioStreamId stream, uint64_t startFrame) override {
        calls.push_back("start " + std::to_string(stream) + " at " + std::to_string(startFrame));
        return startStatus;
    }
    AudioStatus Stop(AudioStreamId stream) override {
        calls.push_back("stop " + std::to_string(stream));
        // With `reportStops` off the stop is logged but no completion follows, which leaves the
        // wave to the last loop of StopAllWaves.
        if (reportStops) ended.push_back(stream);
        return AudioStatus::Ok;
    }
    void Close(AudioStreamId stream) override {
        calls.push_back("close " + std::to_string(stream));
        // Removing the entry also silences a completion already recorded for the stream, since
        // DeliverCompletions looks it up here. What remains in `users` is therefore the set of
        // streams still open.
        users.erase(stream);
    }
    uint64_t ClockFrames() const override { return 0; }
    uint32_t ClockRate() const override { return 1000; }
    // A millisecond clock that started at engine time 0.
    uint64_t FrameAt(int64_t engineNanos) const override {
        // For example 2'500'000'000 ns gives frame 2500.
        return static_cast<uint64_t>(engineNanos / 1'000'000);
    }
    void SetCompletionHandler(AudioCompletion h) override { handler = std::move(h); }
    void DeliverCompletions() override {
        std::vector<AudioStreamId> now;
        // The list is swapped out before the handler runs, because the handler calls back into
        // this object. A completion recorded meanwhile waits for the next call instead of growing
        // the vector being walked.
        now.swap(ended);
        for (AudioStreamId stream : now) {
            if (users.count(stream) != 0) handler(stream, users[stream]);
        }
    }
    std::string ErrorText(AudioStatus status) const override {
        // Failed is the fifth enumerator and so has the value 4, which gives the "device says 4"
        // expected below.
        return "device says " + std::to_string(static_cast<int>(status));
    }

    AudioStatus openStatus = AudioStatus::Ok;
    AudioStatus queueStatus = AudioStatus::Ok;
    AudioStatus startStatus = AudioStatus::Ok;
    bool reportStops = true;
    std::vector<std::string> calls;
    std::vector<AudioStreamId> ended;  // completions recorded, not yet delivered
    std::map<AudioStreamId, uint32_t> users;
    std::map<AudioStreamId, const uint8_t*> queued;
    AudioCompletion handler;
    AudioStreamId lastId = 0;
};

// Gives each test its own table of three idle waves, with valid indexes 0 to 2.
class WavePlayerTest : public ::testing::Test {
  protected:
    WavePlayerTest() {
        for (int i = 0; i < 3; ++i) {
            Wave wave;
            wave.name = "wave" + std::to_string(i);
            wave.samples.assign(100, static_cast<uint8_t>(i));
            // The fake ignores these bytes; whether a format is playable is decided by
            // `openStatus` alone.
            wave.format = {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x44, 0xAC, 0, 0, 1, 0, 8, 0};
            song.waves.push_back(std::move(wave));
        }
    }
    uint16_t State(int wave) const { return song.waves[static_cast<size_t>(wave)].state; }
    // Lets the output report the sound of `wave` played out.
    void EndSound(int wave) {
        // Reads the stream the wave holds now, so the wave must be prepared or playing. Poll runs
        // the completion handler before it returns, and the new state can be checked straight
        // away.
        output.ended.push_back(song.waves[static_cast<size_t>(wave)].stream);
        player.Poll();
    }
    // A failed assertion leaves only this helper; the calling test is marked failed but runs on.
    void Playing(int wave) {
        player.PrepareWave(wave);
        player.PlayWave(wave, true, -1);
        ASSERT_EQ(State(wave), kWavePlaying);
    }

    TestHost host;
    Song song;
    FakeOutput output;
    // Declared after the song and the output so that it is destroyed before them: its destructor
    // still stops waves and clears the output's handler.
    WavePlayer player{song, output};
};

TEST_F(WavePlayerTest, APreparedWaveStartsOnTheFrameOfItsDueTimeAndIsReleasedWhenDone) {
    player.PrepareWave(1);
    EXPECT_EQ(State(1), kWavePrepared);
    EXPECT_FALSE(player.Sounding()) << "prepared is not yet sounding";
    const AudioStreamId stream = song.waves[1].stream;
    EXPECT_EQ(output.queued[stream], song.waves[1].samples.data()) << "the samples are lent";
    // 2.5 seconds on the engine's clock is frame 2500 on the fake's millisecond clock.
    player.PlayWave(1, true, 2'500'000'000);
    EXPECT_EQ(State(1), kWavePlaying);
    EXPECT_TRUE(player.Sounding());
    EXPECT_EQ(output.calls.back(), "start " + std::to_string(stream) + " at 2500");
    EndSound(1);
    EXPECT_EQ(State(1), kWaveIdle);
    EXPECT_FALSE(player.Sounding());
    EXPECT_EQ(song.waves[1].stream, 0u);
    EXPECT_EQ(output.calls.back(), "close " + std::to_string(stream));
    EXPECT_TRUE(host.statusTexts.empty());
}

TEST_F(WavePlayerTest, WithoutTheStartFlagTheSoundIsCancelledAndFinishedOnItsReport) {
    player.PrepareWave(0);
    // The due time plays no part when the start flag is false: PlayWave goes straight to Stop.
    player.PlayWave(0, false, 1000);
    EXPECT_EQ(output.calls.back(), "stop 1");
    EXPECT_EQ(State(0), kWavePrepared) << "until the output reports it done";
    player.Poll();
    EXPECT_EQ(State(0), kWaveIdle);
}

TEST_F(WavePlayerTest, AnUnknownDueTimeStartsAtOnce) {
    player.PrepareWave(0);
    // A negative due time means unknown and selects kStartNow, which is 0.
    player.PlayWave(0, true, -1);
    EXPECT_EQ(output.calls.back(), "start 1 at 0");
}

TEST_F(WavePlayerTest, IndexesOutsideTheTableDoNothing) {
    // The nearest indexes on either side of the table.
    for (int wave : {-1, 3}) {
        player.PrepareWave(wave);
        player.PlayWave(wave, true, 0);
        player.FinishWave(wave);
    }
    EXPECT_TRUE(output.calls.empty());
    EXPECT_TRUE(host.statusTexts.empty());
}

TEST_F(WavePlayerTest, AWaveStillSoundingWaitsAndIsPreparedWhenItsSoundEnds) {
    Playing(0);
    // The wave is playing, so this opens nothing and only makes it pending.
    player.PrepareWave(0);
    EXPECT_EQ(player.Pending(), 0);
    EXPECT_TRUE(host.statusTexts.empty()) << "no other wave was waiting";
    // One completion does two things here: FinishWave closes the old stream and sets the wave
    // idle, then prepares the same wave again on a new stream.
    EndSound(0);
    EXPECT_EQ(player.Pending(), std::nullopt);
    EXPECT_EQ(State(0), kWavePrepared) << "FinishWave prepares the pending wave";
    player.PlayWave(0, true, -1);
    EXPECT_EQ(State(0), kWavePlaying);
}

TEST_F(WavePlayerTest, ASecondWaitingWaveTakesThePlaceOfTheFirstWithTheTooCloseText) {
    Playing(0);
    Playing(1);
    player.PrepareWave(0);
    // Wave 0 already waits and there is room for one, so wave 1 replaces it and the text is shown
    // once, for the wave that is lost.
    player.PrepareWave(1);
    EXPECT_EQ(player.Pending(), 1);
    EXPECT_EQ(host.statusTexts, std::vector<std::string>{kMsgWavesTooClose});
}

TEST_F(WavePlayerTest, PlayingAWaveThatIsNotPreparedShowsTheTooCloseTextAndStopsItWaiting) {
    Playing(0);
    player.PrepareWave(0);
    ASSERT_EQ(player.Pending(), 0);
    player.PlayWave(0, true, -1);  // its previous sound still plays: it cannot start in time
    EXPECT_EQ(player.Pending(), std::nullopt);
    EXPECT_EQ(host.statusTexts, std::vector<std::string>{kMsgWavesTooClose});
    // The refused PlayWave left the first sound and its stream alone, so its end is still reported
    // and handled normally.
    EndSound(0);
    EXPECT_EQ(State(0), kWaveIdle) << "nothing is prepared for a wave that no longer waits";

    // Cleared so that the last expectation sees only the text caused by wave 2.
    host.statusTexts.clear();
    player.PlayWave(2, true, -1);  // never prepared
    EXPECT_EQ(host.statusTexts, std::vector<std::string>{kMsgWavesTooClose});
}

TEST_F(WavePlayerTest, ABusyOutputMakesTheWaveWaitForTheNextSoundToEnd) {
    Playing(0);
    // Set only after wave 0 plays, as that wave needs a successful open of its own.
    output.openStatus = AudioStatus::Busy;
    player.PrepareWave(1);
    EXPECT_EQ(State(1), kWaveIdle);
    EXPECT_EQ(player.Pending(), 1);
    // Must be Ok before the sound ends, because the waiting wave is opened during that delivery;
    // still busy, it would go back to waiting.
    output.openStatus = AudioStatus::Ok;
    EndSound(0);
    EXPECT_EQ(State(1), kWavePrepared);
}

// Failures while preparing or starting: the state left and the status line.
struct Failure {
    const char* name;
    // What the fake answers at each step. In each case only one step fails, and the steps after it
    // are not reached.
    AudioStatus open, queue, start;
    uint16_t state;        // after PrepareWave and PlayWave
    std::string status;    // the status line
    const char* lastCall;  // what the player asked last
};

class WavePlayerFailure : public WavePlayerTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(WavePlayerFailure, LeavesTheWaveAsItShouldAndSaysWhy) {
    const Failure& f = GetParam();
    output.openStatus = f.open;
    output.queueStatus = f.queue;
    output.startStatus = f.start;
    player.PrepareWave(0);
    player.PlayWave(0, true, -1);
    // Needed by the StartFails case: the failed start is followed by a stop, and the wave stays
    // prepared until that stop's completion is delivered.
    player.Poll();
    EXPECT_EQ(State(0), f.state);
    ASSERT_FALSE(host.statusTexts.empty());
    // Only the first text is compared. When preparation fails but the wave is left idle, PlayWave
    // adds the too-close text after the one that gives the reason.
    EXPECT_EQ(host.statusTexts.front(), f.status);
    EXPECT_EQ(output.calls.back(), f.lastCall);
    EXPECT_EQ(player.Pending(), std::nullopt);
}

// The function at the end names each case after its `name` field, so the names must be unique and
// made of characters that GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, WavePlayerFailure,
    ::testing::Values(
        // No device for the format: state 3, and PlayWave then does nothing at all.
        Failure{"Unsupported", AudioStatus::Unsupported, AudioStatus::Ok, AudioStatus::Ok,
                kWaveUnplayable, kMsgWaveNoDevice, "open 0"},
        Failure{"OpenFails", AudioStatus::Failed, AudioStatus::Ok, AudioStatus::Ok, kWaveIdle,
                "device says 4", "open 0"},
        Failure{"NoMemoryForTheSamples", AudioStatus::Ok, AudioStatus::NoMemory, AudioStatus::Ok,
                kWaveIdle, kMsgWaveNoMemoryToPlay, "close 1"},
        Failure{"QueueFails", AudioStatus::Ok, AudioStatus::Failed, AudioStatus::Ok, kWaveIdle,
                "device says 4", "close 1"},
        // A failed start is cancelled, reported done and released.
        Failure{"StartFails", AudioStatus::Ok, AudioStatus::Ok, AudioStatus::Failed, kWaveIdle,
                "device says 4", "close 1"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(WavePlayerTest, AnUnplayableWaveIsTriedAgainAtItsNextPreparation) {
    output.openStatus = AudioStatus::Unsupported;
    player.PrepareWave(0);
    ASSERT_EQ(State(0), kWaveUnplayable);
    output.openStatus = AudioStatus::Ok;
    // Unplayable is not one of the states that make PrepareWave wait, so it goes through Open
    // again and the new answer replaces the old one.
    player.PrepareWave(0);
    EXPECT_EQ(State(0), kWavePrepared);
}

// Covers a playing wave, a prepared one, a pending request and an untouched wave in one stop.
TEST_F(WavePlayerTest, StopAllWavesFinishesEverySoundBeforeItReturns) {
    Playing(0);
    player.PrepareWave(1);
    player.PrepareWave(0);  // waits for wave 0's sound
    ASSERT_EQ(player.Pending(), 0);
    player.StopAllWaves();
    for (int wave = 0; wave < 3; ++wave) EXPECT_EQ(State(wave), kWaveIdle) << wave;
    EXPECT_EQ(player.Pending(), std::nullopt) << "nothing is left prepared after a stop";
    EXPECT_TRUE(output.users.empty()) << "every stream closed";
}

TEST_F(WavePlayerTest, StopAllWavesReleasesWavesWhoseStopIsNeverReported) {
    Playing(0);
    output.reportStops = false;
    // No completion will come, so the wave is idle afterwards only because StopAllWaves closes the
    // stream itself.
    player.FinishAll();
    EXPECT_EQ(State(0), kWaveIdle);
    EXPECT_TRUE(output.users.empty());
}

// Listen in the edit dialog: the message shown for each outcome.
struct Listen {
    const char* name;
    int wave;
    // Wave 0 is the one started, whatever `wave` says: the AlreadyPlaying case listens to that
    // same wave, the Busy case to wave 1.
    bool alreadyPlaying;
    AudioStatus open, start;
    const char* message;  // nullptr: none, the wave plays
};

class WavePlayerListen : public WavePlayerTest, public ::testing::WithParamInterface<Listen> {};

TEST_P(WavePlayerListen, ShowsTheMessageOfItsOutcome) {
    const Listen& l = GetParam();
    // Comes before the statuses are set, since starting wave 0 goes through the same fake and has
    // to succeed.
    if (l.alreadyPlaying) Playing(0);
    output.openStatus = l.open;
    output.startStatus = l.start;
    player.ListenWave(l.wave);
    if (l.message == nullptr) {
        EXPECT_TRUE(song.messages.Texts().empty());
        EXPECT_EQ(State(l.wave), kWavePlaying);
    } else {
        EXPECT_EQ(song.messages.Texts(), std::vector<std::string>{l.message});
    }
    // Matters most for the Busy case, where PrepareWave makes wave 1 pending and ListenWave has to
    // take that back.
    EXPECT_EQ(player.Pending(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WavePlayerListen,
    ::testing::Values(
        Listen{"Plays", 1, false, AudioStatus::Ok, AudioStatus::Ok, nullptr},
        Listen{"NoSuchWave", 3, false, AudioStatus::Ok, AudioStatus::Ok, kMsgListenNoWave},
        Listen{"AlreadyPlaying", 0, true, AudioStatus::Ok, AudioStatus::Ok, kMsgListenBusy},
        Listen{"StartFails", 1, false, AudioStatus::Ok, AudioStatus::Failed, kMsgListenPlayFailed},
        Listen{"Unplayable", 1, false, AudioStatus::Unsupported, AudioStatus::Ok,
               kMsgListenUnplayable},
        Listen{"SetupFails", 1, false, AudioStatus::Failed, AudioStatus::Ok, kMsgListenSetupFailed},
        // No free output: listening does not leave the wave waiting for one.
        Listen{"Busy", 1, true, AudioStatus::Busy, AudioStatus::Ok, kMsgListenSetupFailed}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace cx
