// Synchronisation through the loopback input under the virtual clock: a start from the input,
// the song position pointer, received MIDI clock, the MIDI time code lock, and what the engine
// sends as clock master.
#include <algorithm>

#include "engine_test_support.h"

namespace tbtest {
namespace {

// The time `ticks` last at a tempo, in nanoseconds, as the engine computes it.
int64_t Ns(int64_t ticks, int64_t tempo = 500000, int64_t timebase = 120) {
    return ticks * tempo * 1000 / timebase;
}
int64_t AtMs(int64_t ms) {
    return ms * 1000000;
}

struct Due {
    int64_t at;  // nanoseconds
    uint32_t message;
    bool operator==(const Due&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Due& d) {
    return out << "{" << d.at << ", " << std::hex << d.message << std::dec << "}";
}

std::vector<Due> Channel(int16_t output = 0) {
    std::vector<Due> out;
    for (const auto& m : Sent(output)) out.push_back(Due{m.dueNanos, m.message});
    return out;
}

// The system messages (clock, start, stop, song position) one output received.
std::vector<Due> System(int16_t output = 0) {
    std::vector<Due> out;
    for (const auto& m : Sent(output, false)) {
        if (m.length == 0 && (m.message & 0xFF) >= 0xF0) out.push_back(Due{m.dueNanos, m.message});
    }
    return out;
}

class Sync : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Synchronisation needs the loopback input.
        if (X39(-1, nullptr, 0) == 0) {
            X13(nullptr, 0);
            ASSERT_EQ(X10(), 1);
            ASSERT_EQ(X34(), 1);
            const std::string config = LoopbackConfig();
            const std::string withInput = "D" + std::to_string(Checksum("Tonebus Loopback In")) +
                                          config.substr(config.find(','));
            ASSERT_EQ(X04(withInput.c_str()), 1) << LastErrorText();
            ASSERT_EQ(X40(window.Handle()), 1);
            ASSERT_EQ(X49(TbSwExternalStart, 0), 1);
            ASSERT_EQ(X22(TbOptClockOutputOff, 0), 1);
            ASSERT_EQ(X22(TbOptStartStopOutputOff, 0), 1);
            ASSERT_EQ(X49(TbSwSppOutput, 0), 1);
        }
        // Thru outlives X40 too: nothing received may come back out here.
        ASSERT_EQ(X49(TbSwThru, 0), 1);
        window.Clear();
    }
    void TearDown() override {
        // Sync mode and external start outlive X40.
        X22(TbOptSyncInternal, 0);
        X49(TbSwExternalStart, 0);
        EngineTest::TearDown();
    }

    // External start control on, one track, X45: the start waits for the input.
    void Arm(const std::string& track) {
        ASSERT_EQ(X49(TbSwExternalStart, 1), 1);
        ASSERT_EQ(AddTrack(track, 0), 1);
        TbTestLoopbackClear();
        ASSERT_EQ(X45(), 1) << LastErrorText();
    }

    // Feeds a message and returns its arrival time in nanoseconds.
    static int64_t Feed(uint32_t message) {
        const int64_t at = AtMs(TbTestNow());
        TbTestLoopbackFeed(message);
        return at;
    }
};

// ---- A start from the input ----

struct StartCase {
    const char* name;
    uint32_t message;
    int32_t start;
};

class ExternalStart : public Sync, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ExternalStart, TheSongReachesItsStartOneClockAfterTheMessage) {
    const StartCase& c = GetParam();
    ASSERT_EQ(X38(TbCmdStartPosition, 0, c.start), 1);
    Arm("00 90 3C 40  78 80 3C 00  78 90 3E 40  78 80 3E 00  00 FF 2F 00");
    TbTestAdvance(100);
    EXPECT_TRUE(Sent(0).empty());
    EXPECT_EQ(X50(TbQueryElapsed), 0);
    const auto waiting = window.Of(TbMsgBeat);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].lParam, 0);

    const int64_t at = Feed(c.message);
    TbTestAdvance(100);
    // A second start while the song runs changes nothing.
    Feed(c.message);
    TbTestAdvance(1500);
    std::vector<Due> expected;
    const std::vector<Due> song = {{0, Msg(0x90, 0x3C, 0x40)},
                                   {120, Msg(0x80, 0x3C, 0)},
                                   {240, Msg(0x90, 0x3E, 0x40)},
                                   {360, Msg(0x80, 0x3E, 0)}};
    for (const Due& d : song) {
        if (d.at >= c.start) expected.push_back({at + Ns(5 + d.at - c.start), d.message});
    }
    EXPECT_EQ(Channel(), expected);
    const auto tempo = window.Of(TbMsgTempo);
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0].wParam, 0u);
    EXPECT_EQ(tempo[0].lParam, 120);
    ASSERT_EQ(window.Of(TbMsgPlayState).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Messages, ExternalStart,
                         ::testing::Values(StartCase{"Start", 0xFA, 0},
                                           StartCase{"Continue", 0xFB, 240}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Sync, WhileWaitingForAStartClientChangesReachTheTracksThroughTheTick) {
    Arm("00 90 3C 40  78 80 3C 00  00 FF 2F 00");
    TbTestAdvance(10);
    // What would move the tracks or the start behind the tick's back is refused.
    for (const auto& [command, value] : {std::pair<int16_t, int32_t>{TbCmdStartPosition, 0},
                                         {TbCmdDelay, 10},
                                         {TbCmdChase, 0},
                                         {TbCmdStartClockAt, int32_t(TbTestNow() + 50)}}) {
        EXPECT_EQ(X38(command, 0, value), 0) << command;
        EXPECT_EQ(X13(nullptr, 0), 11) << command;
    }
    ASSERT_EQ(X38(TbCmdTranspose, 0, 2), 1);
    TbTestAdvance(10);
    const int64_t at = Feed(0xFA);
    TbTestAdvance(1000);
    const std::vector<Due> expected = {{at + Ns(5), Msg(0x90, 0x3E, 0x40)},
                                       {at + Ns(125), Msg(0x80, 0x3E, 0)}};
    EXPECT_EQ(Channel(), expected);
}

TEST_F(Sync, AStopWhileWaitingForAStartCompletes) {
    Arm("00 90 3C 40  78 80 3C 00  00 FF 2F 00");
    TbTestAdvance(50);
    ASSERT_EQ(X27(), 1);
    TbTestAdvance(10);
    const auto state = window.Of(TbMsgPlayState);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].wParam, 1u);
    ASSERT_EQ(X16(), 1) << LastErrorText();
    Feed(0xFA);
    TbTestAdvance(500);
    EXPECT_TRUE(Sent(0).empty());
}

// The first event is timed with the tempo the start makes current (here the song's own, taken
// in while the track was prepared), whichever way the clock starts.
class FirstEvent : public Sync, public ::testing::WithParamInterface<bool> {};

TEST_P(FirstEvent, FollowsTheTempoInEffectAtTheStart) {
    const bool fromInput = GetParam();
    ASSERT_EQ(X49(TbSwExternalStart, fromInput), 1);
    // 60 beats per minute from tick 0; the first note one beat later.
    ASSERT_EQ(AddTrack("00 FF 51 03 0F 42 40  78 90 3C 40  78 80 3C 00  00 FF 2F 00", 0), 1);
    TbTestLoopbackClear();
    const int64_t started = AtMs(TbTestNow());
    ASSERT_EQ(X45(), 1);
    const int64_t at = fromInput ? Feed(0xFA) + Ns(5, 1000000) : started;
    TbTestAdvance(3000);
    const std::vector<Due> expected = {{at + Ns(120, 1000000), Msg(0x90, 0x3C, 0x40)},
                                       {at + Ns(240, 1000000), Msg(0x80, 0x3C, 0)}};
    EXPECT_EQ(Channel(), expected);
    ASSERT_FALSE(window.Of(TbMsgTempo).empty());
    EXPECT_EQ(window.Of(TbMsgTempo)[0].lParam, 60);
}

INSTANTIATE_TEST_SUITE_P(Starts, FirstEvent, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "FromTheInput" : "AtOnce"; });

// ---- The song position pointer ----

struct PointerCase {
    const char* name;
    bool response;
};

class SongPointer : public Sync, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(SongPointer, ChasesEveryTrackWhileTheStartWaits) {
    const PointerCase& c = GetParam();
    ASSERT_EQ(X49(TbSwExternalStart, 1), 1);
    ASSERT_EQ(X49(TbSwSppResponse, c.response), 1);
    ASSERT_EQ(X22(TbOptStartStopOutputOn, 0), 1);
    ASSERT_EQ(X22(TbOptClockOutputOn, 0), 1);
    ASSERT_EQ(AddTrack("00 90 3C 40  83 60 80 3C 00  00 FF 2F 00", 0), 1);
    ASSERT_EQ(AddTrack("00 91 40 40  85 50 81 40 00  00 FF 2F 00", 1), 1);
    // Ends before the position: nothing of it is left to play.
    ASSERT_EQ(AddTrack("00 92 43 40  60 82 43 00  00 FF 2F 00", 2), 1);
    TbTestLoopbackClear();
    ASSERT_EQ(X45(), 1);
    // The later pointer counts: 16 sixteenths, tick 480 at T = 120.
    Feed(Msg(0xF2, 8, 0));
    Feed(Msg(0xF2, 16, 0));
    const int64_t position = c.response ? 480 : 0;
    EXPECT_EQ(X50(TbQuerySongPosition), position);
    const int64_t at = Feed(0xFA);
    // Once the clock runs a pointer is ignored.
    Feed(Msg(0xF2, 0, 0));
    TbTestAdvance(3500);
    std::vector<Due> expected;
    if (c.response) {
        expected = {{at + Ns(5), Msg(0x80, 0x3C, 0)}, {at + Ns(5 + 240), Msg(0x81, 0x40, 0)}};
    } else {
        expected = {{at + Ns(5), Msg(0x90, 0x3C, 0x40)},    {at + Ns(5), Msg(0x91, 0x40, 0x40)},
                    {at + Ns(5), Msg(0x92, 0x43, 0x40)},    {at + Ns(5 + 96), Msg(0x82, 0x43, 0)},
                    {at + Ns(5 + 480), Msg(0x80, 0x3C, 0)}, {at + Ns(5 + 720), Msg(0x81, 0x40, 0)}};
    }
    EXPECT_EQ(Channel(), expected);
    // The first clock falls on the position: a continue there, a start at the song's beginning.
    const auto system = System();
    ASSERT_GE(system.size(), 2u);
    EXPECT_EQ(system[0], (Due{at + Ns(5), c.response ? 0xFBu : 0xFAu}));
    EXPECT_EQ(system[1], (Due{at + Ns(5), 0xF8u}));
}

INSTANTIATE_TEST_SUITE_P(Response, SongPointer,
                         ::testing::Values(PointerCase{"On", true}, PointerCase{"Off", false}),
                         [](const auto& param) { return std::string(param.param.name); });

// The metronome counts from the pointer's position in the time signature there: 4/4 from the
// beginning, 3/4 from bar 2 (tick 480); the pointer goes to the second beat of that bar.
TEST_F(Sync, AfterASongPositionPointerTheAccentFallsOnTheFirstBeatOfEachBar) {
    ASSERT_EQ(X49(TbSwSppResponse, 1), 1);
    ASSERT_EQ(X23(0, 2, 0, 0), 1);
    Arm("00 FF 58 04 04 02 18 08  83 60 FF 58 04 03 02 18 08  86 48 FF 2F 00");
    Feed(Msg(0xF2, 20, 0));  // tick 600
    const int64_t at = Feed(0xFA);
    TbTestAdvance(3000);
    std::vector<Due> clicks;
    for (const Due& d : Channel()) {
        if ((d.message >> 16) != 0 && d.at <= at + Ns(5 + 1200 - 600)) clicks.push_back(d);
    }
    std::vector<Due> expected;
    for (int64_t tick = 600; tick <= 1200; tick += 120) {
        const uint32_t key = (tick - 480) % 360 == 0 ? 36 : 56;
        expected.push_back({at + Ns(5 + tick - 600), Msg(0x99, key, 64)});
    }
    EXPECT_EQ(clicks, expected);
}

// ---- Received MIDI clock ----

TEST_F(Sync, ReceivedClockSetsTheTempoAndStepsTheClockOncePerClock) {
    ASSERT_EQ(X22(TbOptSyncMidiClock, 0), 1);
    ASSERT_EQ(X49(TbSwExternalStart, 1), 1);
    ASSERT_EQ(X22(TbOptClockOutputOn, 0), 1);
    // The song's own tempo change at tick 60 is ignored in this mode.
    ASSERT_EQ(AddTrack("00 90 3C 40  3C FF 51 03 03 D0 90  3C 80 3C 00  8F 00 FF 2F 00", 0), 1);
    TbTestLoopbackClear();
    ASSERT_EQ(X45(), 1);
    // Clocks arrive before the start too: they give the tempo.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) TbTestAdvance(20);
        Feed(0xF8);
    }
    EXPECT_EQ(X47(), 480000);
    EXPECT_TRUE(System().empty());
    TbTestAdvance(5);
    Feed(0xFA);
    TbTestAdvance(15);
    std::vector<int64_t> clocks;
    for (int i = 0; i < 28; ++i) {
        clocks.push_back(Feed(0xF8));
        TbTestAdvance(20);
    }
    // Two clocks the timer side takes in at one wake-up: a step for each all the same.
    for (const int64_t later : {0, 20}) {
        clocks.push_back(AtMs(TbTestNow() + later));
        X91(0xF8, clocks.back());
    }
    TbTestAdvance(500);
    std::vector<int64_t> stepped;
    for (const Due& d : System()) {
        if (d.message == 0xF8) stepped.push_back(d.at);
    }
    EXPECT_EQ(stepped, clocks);
    // The song waits for the first clock after the start, and its note-off comes 24 clocks on.
    const std::vector<Due> expected = {{clocks[0], Msg(0x90, 0x3C, 0x40)},
                                       {clocks[24], Msg(0x80, 0x3C, 0)}};
    EXPECT_EQ(Channel(), expected);
    EXPECT_EQ(X47(), 480000);
    EXPECT_EQ(X50(TbQuerySongClock), 29 * 5);
    const auto tempo = window.Of(TbMsgTempo);
    ASSERT_EQ(tempo.size(), 2u);
    EXPECT_EQ(tempo[0].wParam, 1u);
    EXPECT_EQ(tempo[0].lParam, 125);
    EXPECT_EQ(tempo[1].wParam, 0u);
    EXPECT_EQ(tempo[1].lParam, 125);
}

TEST_F(Sync, ClocksOfAnEarlierPlayGiveNoTempoToTheNext) {
    ASSERT_EQ(X22(TbOptSyncMidiClock, 0), 1);
    Arm("00 90 3C 40  78 80 3C 00  00 FF 2F 00");
    for (int i = 0; i < 3; ++i) {
        Feed(0xF8);
        TbTestAdvance(10);
    }
    StopAndRelease();
    Arm("00 90 3C 40  78 80 3C 00  00 FF 2F 00");
    window.Clear();
    // Two clocks of the new play: no tempo yet, whatever came before its start.
    Feed(0xF8);
    TbTestAdvance(20);
    Feed(0xF8);
    TbTestAdvance(20);
    EXPECT_TRUE(window.Of(TbMsgTempo).empty());
    Feed(0xF8);
    TbTestAdvance(1);
    const auto tempo = window.Of(TbMsgTempo);
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0].lParam, 125);
}

TEST_F(Sync, EventsFollowAChangeOfTheReceivedClock) {
    ASSERT_EQ(X22(TbOptSyncMidiClock, 0), 1);
    Arm("00 90 3C 40  78 80 3C 00  00 FF 2F 00");
    Feed(0xFA);
    TbTestAdvance(10);
    // Twelve clocks 20 ms apart, then twelve 10 ms apart: the note-off falls on the 25th clock.
    std::vector<int64_t> clocks;
    for (int i = 0; i < 26; ++i) {
        clocks.push_back(Feed(0xF8));
        TbTestAdvance(i < 12 ? 20 : 10);
    }
    const auto sent = Channel();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].at, clocks[0]);
    EXPECT_EQ(sent[1].at, clocks[24]);
    EXPECT_EQ(X47(), 240000);
    const auto tempo = window.Of(TbMsgTempo);
    ASSERT_FALSE(tempo.empty());
    EXPECT_EQ(tempo.back().lParam, 250);
}

// ---- MIDI time code ----

constexpr uint32_t Smpte(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames,
                         uint32_t rate = 1) {
    return frames | seconds << 8 | minutes << 16 | hours << 24 | rate << 29;
}

class TimeCode : public Sync {
  protected:
    void SetUp() override {
        Sync::SetUp();
        ASSERT_EQ(X22(TbOptSyncSmpte, 0), 1);
        ASSERT_EQ(AddTrack(Notes(), 0), 1);
        TbTestLoopbackClear();
        ASSERT_EQ(X45(), 1) << LastErrorText();
    }

    // A note every 50 ms for 20 seconds.
    static std::string Notes() {
        std::string track;
        for (int i = 0; i < 400; ++i) track += "00 90 3C 40  0C 80 3C 00  ";
        return track + "00 FF 2F 00";
    }

    // One sequence of quarter frames for `time`, beginning now and spread over `cycleMs`; returns
    // when the next sequence would begin. `skip` leaves one piece out.
    uint32_t Cycle(uint32_t frames, int64_t cycleMs, int skip = -1) {
        const uint32_t time = Smpte(1, 2, 3, 0) + frames;
        const int64_t begin = TbTestNow();
        for (uint32_t piece = 0; piece < 8; ++piece) {
            TbTestAdvance(static_cast<uint32_t>(begin + cycleMs * piece / 8 - TbTestNow()));
            if (static_cast<int>(piece) != skip) {
                TbTestLoopbackFeed(Msg(0xF1, piece << 4 | ((time >> (4 * piece)) & 0x0F)));
            }
        }
        TbTestAdvance(static_cast<uint32_t>(begin + cycleMs - TbTestNow()));
        lastPiece0 = begin;
        return time;
    }

    // Locks on two sequences (the lock time is taken with the second) and starts the song.
    uint32_t LockAndPlay() {
        Cycle(0, 80);
        const uint32_t time = Cycle(2, 80);
        EXPECT_EQ(X38(TbCmdStartClockAt, 0, static_cast<int32_t>(TbTestNow())), 1)
            << LastErrorText();
        return time;
    }

    static void ExpectFailure(int16_t query, int16_t code) {
        EXPECT_EQ(X50(query), -1) << query;
        EXPECT_EQ(X13(nullptr, 0), code) << query;
    }

    int64_t lastPiece0 = 0;
};

TEST_F(TimeCode, CyclesWithinThreeMillisecondsKeepTheLock) {
    for (const int16_t query : {int16_t{3}, int16_t{6}, int16_t{7}}) ExpectFailure(query, 29);
    const uint32_t first = Cycle(0, 80);
    EXPECT_EQ(X50(TbQuerySmpteTime), static_cast<int32_t>(first));
    // Locked, but the lock time is taken only once a cycle has been checked.
    ExpectFailure(6, 29);
    const uint32_t locked = Cycle(2, 77);
    const int64_t lockedAt = lastPiece0;
    uint32_t last = locked;
    for (const int64_t cycle : {83, 80, 81, 80}) last = Cycle(4, cycle);
    // The next piece 0 closes the last cycle. Deviations 0, -3, +3, 0, +1 and 0 ms: the average
    // drift in microseconds.
    TbTestLoopbackFeed(Msg(0xF1, 0x00));
    EXPECT_EQ(X50(TbQuerySmpteTime), static_cast<int32_t>(last));
    EXPECT_EQ(X50(TbQueryLockTime), lockedAt);
    EXPECT_EQ(X50(TbQueryLockSmpte), static_cast<int32_t>(locked));
    EXPECT_EQ(X50(TbQueryDrift), 1000 / 6);
}

// A machine up for longer than a signed 32-bit millisecond count holds, and one whose count
// wraps between the lock and the start.
class TimeCodeAfterLongUptime : public TimeCode, public ::testing::WithParamInterface<int64_t> {
  protected:
    void SetUp() override {
        before_ = TbTestNow();
        TbTestUseVirtualClock(GetParam());
        TimeCode::SetUp();
    }
    void TearDown() override {
        TimeCode::TearDown();
        TbTestUseVirtualClock(before_);
    }

    static int32_t Low32(int64_t ms) { return static_cast<int32_t>(static_cast<uint32_t>(ms)); }

  private:
    int64_t before_ = 0;
};

TEST_P(TimeCodeAfterLongUptime, TheLockTimeAndTheStartTimeStayValid) {
    Cycle(0, 80);
    Cycle(2, 80);
    const int64_t lockedAt = lastPiece0;
    const int64_t now = TbTestNow();
    ASSERT_EQ(X50(TbQueryLockTime), Low32(lockedAt)) << LastErrorText();
    // What a client computes: the time since the lock, in 32-bit arithmetic.
    EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(Low32(now)) -
                                   static_cast<uint32_t>(X50(TbQueryLockTime))),
              now - lockedAt);
    EXPECT_EQ(X38(TbCmdStartClockAt, 0, Low32(now - 1)), 0) << "a moment just past";
    EXPECT_EQ(X13(nullptr, 0), 10);
    ASSERT_EQ(X38(TbCmdStartClockAt, 0, Low32(now + 20)), 1) << LastErrorText();
    TbTestAdvance(40);
    const auto sent = Sent(0);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].due, now + 20);
}

INSTANTIATE_TEST_SUITE_P(Uptimes, TimeCodeAfterLongUptime,
                         ::testing::Values(int64_t{3000000000}, int64_t{4294967296} - 1100));

struct FreewheelCase {
    const char* name;
    bool codesGoOn;  // out-of-order pieces keep arriving, rather than none
};

class Freewheel : public TimeCode, public ::testing::WithParamInterface<FreewheelCase> {};

TEST_P(Freewheel, OneLongCycleFreewheelsAndEightCyclesWithoutOrderStopPlaying) {
    const FreewheelCase& c = GetParam();
    LockAndPlay();
    Cycle(4, 80);
    const uint32_t last = Cycle(6, 90);
    // Eight cycles from the last piece 0 that was on time.
    const int64_t deadline = lastPiece0 + 8 * 80;
    // The piece 0 that shows the 90 ms cycle: freewheeling, the song plays on.
    TbTestLoopbackFeed(Msg(0xF1, 0x00));
    while (TbTestNow() < deadline + 50) {
        TbTestAdvance(10);
        if (c.codesGoOn) TbTestLoopbackFeed(Msg(0xF1, 0x30));
        if (TbTestNow() <= deadline) {
            ASSERT_EQ(X50(TbQuerySmpteTime), static_cast<int32_t>(last)) << TbTestNow() - deadline;
        }
    }
    TbTestAdvance(1);
    if (c.codesGoOn) {
        // The first piece past the deadline lost the lock.
        EXPECT_EQ(window.Of(TbMsgPlayState).size(), 1u);
    } else {
        EXPECT_TRUE(window.Of(TbMsgPlayState).empty());
    }
    ExpectFailure(3, 28);
    TbTestAdvance(20);
    const auto state = window.Of(TbMsgPlayState);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].wParam, 1u);
    EXPECT_FALSE(Sent(0).empty());
}

INSTANTIATE_TEST_SUITE_P(Signal, Freewheel,
                         ::testing::Values(FreewheelCase{"Gone", false},
                                           FreewheelCase{"OutOfOrder", true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(TimeCode, WithTheFreewheelOptionADroppedQuarterFrameOnlySearchesAgain) {
    ASSERT_EQ(X49(TbSwFreewheel, 1), 1);
    const uint32_t locked = LockAndPlay();
    Cycle(4, 80, 3);
    ExpectFailure(3, 29);
    const size_t played = Sent(0).size();
    Cycle(6, 80);
    const uint32_t again = Cycle(8, 80);
    EXPECT_EQ(X50(TbQuerySmpteTime), static_cast<int32_t>(again));
    // The first lock stays the one recorded.
    EXPECT_EQ(X50(TbQueryLockSmpte), static_cast<int32_t>(locked));
    EXPECT_TRUE(window.Of(TbMsgPlayState).empty());
    EXPECT_GT(Sent(0).size(), played);
}

struct GoneCase {
    const char* name;
    bool freewheelOption;
    int16_t code;
    size_t stops;
};

class SignalGone : public TimeCode, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(SignalGone, After400MillisecondsTheLockIsGone) {
    const GoneCase& c = GetParam();
    ASSERT_EQ(X49(TbSwFreewheel, c.freewheelOption), 1);
    LockAndPlay();
    const uint32_t last = Cycle(4, 80);
    TbTestAdvance(static_cast<uint32_t>(lastPiece0 + 399 - TbTestNow()));
    EXPECT_EQ(X50(TbQuerySmpteTime), static_cast<int32_t>(last));
    TbTestAdvance(1);
    ExpectFailure(3, c.code);
    TbTestAdvance(20);
    EXPECT_EQ(window.Of(TbMsgPlayState).size(), c.stops);
}

INSTANTIATE_TEST_SUITE_P(Freewheel, SignalGone,
                         ::testing::Values(GoneCase{"Off", false, 28, 1},
                                           GoneCase{"On", true, 29, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- As clock master ----

struct MasterCase {
    const char* name;
    int32_t start;
    uint32_t pointer;  // the song position pointer sent when the first track is added
    uint32_t begin;    // start or continue
};

class ClockMaster : public Sync, public ::testing::WithParamInterface<MasterCase> {};

TEST_P(ClockMaster, SendsThePointerThenStartAndAClockEveryFifthTick) {
    const MasterCase& c = GetParam();
    ASSERT_EQ(X22(TbOptClockOutputOn, 0), 1);
    ASSERT_EQ(X22(TbOptStartStopOutputOn, 0), 1);
    ASSERT_EQ(X49(TbSwSppOutput, 1), 1);
    ASSERT_EQ(X38(TbCmdStartPosition, 0, c.start), 1);
    // One clock of count-in: the clock at the start position is sent.
    ASSERT_EQ(X23(5, 0, 0, 0), 1);
    ASSERT_EQ(AddTrack("00 90 3C 40  87 40 80 3C 00  00 FF 2F 00", 0), 1);
    PlayFor(300);
    StopAndRelease();
    const auto system = System();
    ASSERT_GE(system.size(), 5u);
    EXPECT_EQ(system[0].message, c.pointer);
    const int64_t begin = AtMs(start);
    EXPECT_EQ(system[1], (Due{begin + Ns(5), c.begin}));
    size_t clocks = 0;
    for (size_t i = 2; i + 1 < system.size(); ++i) {
        ++clocks;
        EXPECT_EQ(system[i], (Due{begin + Ns(5 * static_cast<int64_t>(clocks)), 0xF8u})) << i;
    }
    // Every clock due before the stop 300 ms after the start.
    int64_t due = 0;
    while (begin + Ns(5 * (due + 1)) < AtMs(start + 300)) ++due;
    EXPECT_EQ(clocks, static_cast<size_t>(due));
    EXPECT_EQ(system.back().message, 0xFCu);
}

INSTANTIATE_TEST_SUITE_P(Starts, ClockMaster,
                         ::testing::Values(MasterCase{"FromTheBeginning", 0, 0xF2, 0xFA},
                                           MasterCase{"InTheSong", 480, Msg(0xF2, 16, 0), 0xFB}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Metronome settings ----

struct MeterCase {
    const char* name;
    int16_t clocksPerBeat;
    int16_t beatsPerBar;
    int64_t beat;  // ticks
    int bar;       // beats
};

class MeterAtStart : public Sync, public ::testing::WithParamInterface<MeterCase> {};

TEST_P(MeterAtStart, EitherValueZeroMeansTwentyFourClocksAndFourBeats) {
    const MeterCase& c = GetParam();
    ASSERT_EQ(X23(5, 2, c.clocksPerBeat, c.beatsPerBar), 1);
    ASSERT_EQ(AddTrack("83 60 FF 2F 00", 0), 1);
    PlayFor(2500);
    std::vector<Due> expected;
    for (int64_t clock = 0, beat = 0; clock <= 480; clock += c.beat, ++beat) {
        const uint32_t key = beat % c.bar == 0 ? 36 : 56;
        expected.push_back({AtMs(start) + Ns(clock + 5), Msg(0x99, key, 64)});
    }
    std::vector<Due> clicks;
    for (const Due& d : Channel()) {
        if ((d.message >> 16) != 0) clicks.push_back(d);
    }
    EXPECT_EQ(clicks, expected);
}

INSTANTIATE_TEST_SUITE_P(Values, MeterAtStart,
                         ::testing::Values(MeterCase{"NoClocks", 0, 3, 120, 4},
                                           MeterCase{"NoBeats", 12, 0, 120, 4},
                                           MeterCase{"Both", 12, 3, 60, 3}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Sync, TheCountInIsTakenOnlyWhileIdle) {
    ASSERT_EQ(X23(120, 0, 0, 0), 1);
    ASSERT_EQ(AddTrack("00 90 3C 40  78 80 3C 00  00 FF 2F 00", 0), 1);
    PlayFor(100);
    ASSERT_EQ(X23(0, 0, 0, 0), 1);
    StopAndRelease();
    TbTestLoopbackClear();
    ASSERT_EQ(AddTrack("00 90 3C 40  78 80 3C 00  00 FF 2F 00", 0), 1);
    PlayFor(2000);
    const auto notes = Channel();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0], (Due{AtMs(start) + Ns(120), Msg(0x90, 0x3C, 0x40)}));
}

}  // namespace
}  // namespace tbtest
