// Playback through the loopback outputs under the virtual clock: order, chasing, the metronome,
// repeats, tempo and stopping.
#include <algorithm>

#include "engine_test_support.h"

namespace tbtest {
namespace {

// milliseconds(n) at a tempo and timebase, as the engine computes it.
int64_t Ms(int64_t ticks, int64_t tempo = 500000, int64_t timebase = 120) {
    return ticks * tempo / (timebase * 1000);
}

struct Due {
    int64_t at;  // milliseconds after the start
    uint32_t message;
    bool operator==(const Due&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Due& d) {
    return out << "{" << d.at << ", " << std::hex << d.message << std::dec << "}";
}

std::vector<Due> Relative(const std::vector<TbSentMessage>& sent, int64_t start) {
    std::vector<Due> out;
    for (const auto& m : sent) out.push_back(Due{m.due - start, m.message});
    return out;
}

class Scheduler : public EngineTest {};

TEST_F(Scheduler, TracksAtTheSameTickGoInTheOrderTheyWereAdded) {
    // Added first, though its identifier is the higher one.
    ASSERT_EQ(AddTrack("00 91 40 40  60 81 40 00  00 FF 2F 00", 8), 1);
    ASSERT_EQ(AddTrack("00 90 3C 40  00 90 3E 40  60 80 3C 00  00 80 3E 00  00 FF 2F 00", 7), 1);
    PlayFor(600);
    const std::vector<Due> expected = {
        {0, Msg(0x91, 0x40, 0x40)},   {0, Msg(0x90, 0x3C, 0x40)},   {0, Msg(0x90, 0x3E, 0x40)},
        {Ms(96), Msg(0x81, 0x40, 0)}, {Ms(96), Msg(0x80, 0x3C, 0)}, {Ms(96), Msg(0x80, 0x3E, 0)},
    };
    EXPECT_EQ(Relative(Sent(0), start), expected);
    const auto state = window.Of(TbMsgPlayState);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].wParam, 1u);
}

TEST_F(Scheduler, StartingInsideAHeldNoteSendsWhatIsInEffectFirst) {
    ASSERT_EQ(X38(TbCmdStartPosition, 0, 480), 1);
    const int64_t added = TbTestNow();
    ASSERT_EQ(AddTrack("00 C0 05  00 B0 07 64  00 B0 06 01  00 90 3C 40"
                       "  81 70 E0 00 50  00 B0 07 50  00 B0 40 7F"
                       "  81 70 B0 0A 20  00 90 40 40"
                       "  83 60 80 3C 00  00 80 40 00  00 FF 2F 00",
                       0),
              1);
    // Data entry is never chased but sent as it is met; the rest in the order first met, with
    // the value in effect at the start; the controller exactly at the start is chased too. (A
    // controller after the first note at the start position is simply played from there.)
    const std::vector<Due> prepared = {
        {0, Msg(0xB0, 0x06, 0x01)}, {0, Msg(0xC0, 0x05)},       {0, Msg(0xB0, 0x07, 0x50)},
        {0, Msg(0xE0, 0x00, 0x50)}, {0, Msg(0xB0, 0x40, 0x7F)}, {0, Msg(0xB0, 0x0A, 0x20)},
    };
    EXPECT_EQ(Relative(Sent(0), added), prepared);
    TbTestLoopbackClear();
    PlayFor(3000);
    // The note exactly at the start plays; the held one does not (its note-off still goes).
    const std::vector<Due> played = {
        {0, Msg(0x90, 0x40, 0x40)},
        {Ms(480), Msg(0x80, 0x3C, 0)},
        {Ms(480), Msg(0x80, 0x40, 0)},
    };
    EXPECT_EQ(Relative(Sent(0), start), played);
    // A pedal held down through chasing is let go at the release like a played one.
    TbTestLoopbackClear();
    StopAndRelease();
    ASSERT_EQ(Sent(0).size(), 1u);
    EXPECT_EQ(Sent(0)[0].message, Msg(0xB0, 64, 0));
}

struct ClickCase {
    const char* name;
    const char* timeSignature;                     // FF 58 data
    int64_t length;                                // ticks
    std::vector<std::pair<int64_t, bool>> clicks;  // song clock, accented
};

class Clicks : public EngineTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(Clicks, FollowTheTimeSignatureOfTheFirstTrack) {
    const ClickCase& c = GetParam();
    // One clock of count-in, so the click on the first beat is heard.
    ASSERT_EQ(X23(5, 2, 0, 0), 1);
    const std::string length = c.length == 360 ? "82 68" : "83 60";
    ASSERT_EQ(
        AddTrack(std::string("00 FF 58 04 ") + c.timeSignature + " " + length + " FF 2F 00", 0), 1);
    PlayFor(3000);
    std::vector<Due> expected;
    for (const auto& [clock, accent] : c.clicks) {
        expected.push_back({Ms(clock + 5), accent ? Msg(0x99, 36, 64) : Msg(0x99, 56, 64)});
    }
    std::vector<Due> clicks;
    for (const Due& d : Relative(Sent(0), start)) {
        if ((d.message >> 16) != 0) clicks.push_back(d);
    }
    EXPECT_EQ(clicks, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Meters, Clicks,
    ::testing::Values(
        // Six beats of an eighth note each; the accent starts each bar.
        ClickCase{"SixEight",
                  "06 03 18 08",
                  360,
                  {{0, true},
                   {60, false},
                   {120, false},
                   {180, false},
                   {240, false},
                   {300, false},
                   {360, true}}},
        // Half-note beats click every quarter note; the counter runs over two beats.
        ClickCase{"TwoTwo",
                  "02 01 18 08",
                  480,
                  {{0, true}, {120, false}, {240, true}, {360, false}, {480, true}}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Scheduler, ClickNoteOffFollowsATwelfthOfAQuarterLater) {
    ASSERT_EQ(X23(5, 1, 0, 0), 1);
    ASSERT_EQ(AddTrack("83 60 FF 2F 00", 0), 1);
    PlayFor(1000);
    const std::vector<Due> expected = {{Ms(5), Msg(0x99, 56, 64)},
                                       {Ms(15), Msg(0x99, 56, 0)},
                                       {Ms(125), Msg(0x99, 56, 64)},
                                       {Ms(135), Msg(0x99, 56, 0)}};
    std::vector<Due> sent = Relative(Sent(0), start);
    sent.resize(std::min<size_t>(sent.size(), 4));
    EXPECT_EQ(sent, expected);
}

TEST_F(Scheduler, RepeatsPlayBackToBackWithTheEventIndexRestarting) {
    ASSERT_EQ(AddTrack("00 90 3C 40  60 80 3C 00  00 FF 2F 00", 3), 1);
    ASSERT_EQ(X38(TbCmdRepeat, 3, 3), 1);
    PlayFor(2000);
    std::vector<Due> expected;
    for (int64_t loop = 0; loop < 3; ++loop) {
        expected.push_back({Ms(96 * loop), Msg(0x90, 0x3C, 0x40)});
        expected.push_back({Ms(96 * loop + 96), Msg(0x80, 0x3C, 0)});
    }
    EXPECT_EQ(Relative(Sent(0), start), expected);
    // Note-offs are not counted, so without the restart the later note-ons would be 1 and 2.
    const auto events = window.Of(TbMsgPlayEvent);
    ASSERT_EQ(events.size(), 6u);
    for (const auto& e : events) EXPECT_EQ(e.wParam, 0u);
    EXPECT_TRUE(window.Of(TbMsgEngineInternal).empty());
}

TEST_F(Scheduler, ARepeatTakesOverWaitingReplacementData) {
    ASSERT_EQ(AddTrack("00 90 3C 40  60 80 3C 00  00 FF 2F 00", 3), 1);
    ASSERT_EQ(X38(TbCmdRepeat, 3, 3), 1);
    PlayFor(100);
    const TbBlock replacement = Lend("00 90 40 40  60 80 40 00  00 FF 2F 00");
    ASSERT_EQ(X36(replacement, -3, 3), 1);
    TbTestAdvance(400);
    const auto internal = window.Of(TbMsgEngineInternal);
    ASSERT_EQ(internal.size(), 1u);
    EXPECT_EQ(internal[0].wParam, 3u);
    // While it is being taken over, another replacement must wait.
    EXPECT_EQ(X36(Lend("00 FF 2F 00"), -3, 3), 0);
    EXPECT_EQ(X13(nullptr, 0), 12);
    ASSERT_EQ(X31(internal[0].wParam, internal[0].lParam), 1);
    const auto replaced = window.Of(TbMsgRecordBufferFull);
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_TRUE(replaced[0].sent);
    EXPECT_EQ(replaced[0].lParam, -1);
    TbTestAdvance(1000);
    std::vector<uint32_t> keys;
    for (const auto& m : Sent(0)) {
        if ((m.message & 0xF0) == 0x90) keys.push_back(m.message >> 8 & 0x7F);
    }
    EXPECT_EQ(keys, (std::vector<uint32_t>{0x3C, 0x40, 0x40}));
}

TEST_F(Scheduler, ALastEventCutShortEndsTheTrackAtTheEventBeforeIt) {
    // Each ending follows a delta of 480 ticks. Played twice, the second play must begin at
    // once after the first note-off, and nothing of the broken bytes may reach the device.
    const char* const endings[] = {
        "FF 05 05 41",  // a text whose length runs past the end
        "FF 05",        // a meta event without its length
        "FF",           // a meta event without its type
        "F0 05 7E 00",  // system exclusive cut short
        "90 3C",        // a note-on without its velocity
        "3C",           // the same under running status
        "",             // a delta time and no event
        "83",           // a delta time cut short
    };
    for (const char* ending : endings) {
        SCOPED_TRACE(ending);
        ASSERT_EQ(AddTrack(std::string("00 90 3C 40  60 80 3C 00  83 60 ") + ending, 3), 1);
        ASSERT_EQ(X38(TbCmdRepeat, 3, 2), 1);
        PlayFor(3000);
        const std::vector<Due> expected = {
            {0, Msg(0x90, 0x3C, 0x40)},
            {Ms(96), Msg(0x80, 0x3C, 0)},
            {Ms(96), Msg(0x90, 0x3C, 0x40)},
            {Ms(192), Msg(0x80, 0x3C, 0)},
        };
        EXPECT_EQ(Relative(Sent(0), start), expected);
        const auto state = window.Of(TbMsgPlayState);
        ASSERT_EQ(state.size(), 1u);
        EXPECT_EQ(state[0].lParam, 190) << "the last clock of the grid (every 5 ticks) by 192";
        EXPECT_EQ(X13(nullptr, 0), 0);
        ASSERT_EQ(X16(), 1) << LastErrorText();
        TbTestLoopbackClear();
        window.Clear();
    }
}

TEST(Timebase, OnlyTheListedValuesAreAccepted) {
    TestWindow window;
    const std::string config = LoopbackConfig();
    ASSERT_EQ(X04(config.c_str()), 1);
    ASSERT_EQ(X40(window.Handle()), 1);
    struct Case {
        int16_t timebase;
        bool accepted;
    };
    for (const Case c : {Case{100, false}, Case{1000, false}, Case{480, true}, Case{48, true},
                         Case{768, true}, Case{24, false}, Case{0, false}, Case{-120, false},
                         Case{360, false}, Case{192, true}, Case{200, false}}) {
        X13(nullptr, 0);
        EXPECT_EQ(X21(c.timebase), c.accepted ? 1 : 0) << c.timebase;
        EXPECT_EQ(X13(nullptr, 0), c.accepted ? 0 : 10) << c.timebase;
    }
    EXPECT_EQ(X10(), 1);
}

TEST_F(Scheduler, TempoScaleSpeedsUpPlayingButNotTheReportedTempo) {
    ASSERT_EQ(X22(TbOptTempoScale, 2000), 1);
    ASSERT_EQ(AddTrack("00 FF 51 03 07 A1 20  00 90 3C 40  78 80 3C 00  00 FF 2F 00", 0), 1);
    PlayFor(600);
    const std::vector<Due> expected = {{0, Msg(0x90, 0x3C, 0x40)},
                                       {Ms(120, 250000), Msg(0x80, 0x3C, 0)}};
    EXPECT_EQ(Relative(Sent(0), start), expected);
    const auto tempo = window.Of(TbMsgTempo);
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0].wParam, 0u);
    EXPECT_EQ(tempo[0].lParam, 120);
    EXPECT_EQ(X47(), 250000);
}

TEST_F(Scheduler, ChangingTheTempoScaleWhilePlayingTakesEffectFromTheNextEvent) {
    ASSERT_EQ(AddTrack("00 90 3C 40  78 90 3E 40  78 90 40 40  00 FF 2F 00", 0), 1);
    PlayFor(100);
    ASSERT_EQ(X22(TbOptTempoScale, 2000), 1);
    TbTestAdvance(1000);
    const std::vector<Due> expected = {{0, Msg(0x90, 0x3C, 0x40)},
                                       {Ms(120), Msg(0x90, 0x3E, 0x40)},
                                       {Ms(120) + Ms(120, 250000), Msg(0x90, 0x40, 0x40)}};
    EXPECT_EQ(Relative(Sent(0), start), expected);
    const auto tempo = window.Of(TbMsgTempo);
    ASSERT_EQ(tempo.size(), 2u);
    EXPECT_EQ(tempo[1].lParam, 120);
}

TEST_F(Scheduler, SpeedChangesWaitingForTheNextEventStartFromTheTempoAskedForLast) {
    ASSERT_EQ(AddTrack("00 90 3C 40  78 90 3E 40  78 90 40 40  00 FF 2F 00", 0), 1);
    PlayFor(100);
    // A new tempo and three presses of the speed button, all before the next event.
    ASSERT_EQ(X43(250000), 1);
    for (const int speed : {2000, 4000, 2000})
        ASSERT_EQ(X22(TbOptTempoScale, static_cast<uint16_t>(speed)), 1);
    TbTestAdvance(1000);
    const std::vector<Due> expected = {{0, Msg(0x90, 0x3C, 0x40)},
                                       {Ms(120), Msg(0x90, 0x3E, 0x40)},
                                       {Ms(120) + Ms(120, 125000), Msg(0x90, 0x40, 0x40)}};
    EXPECT_EQ(Relative(Sent(0), start), expected);
}

TEST_F(Scheduler, ATempoEventRebasesTheClockAtItsTime) {
    // 120 ticks at 120 beats per minute, then 240.
    ASSERT_EQ(AddTrack("00 90 3C 40  78 FF 51 03 03 D0 90  78 80 3C 00  00 FF 2F 00", 0), 1);
    PlayFor(1000);
    const std::vector<Due> expected = {{0, Msg(0x90, 0x3C, 0x40)},
                                       {Ms(120) + Ms(120, 250000), Msg(0x80, 0x3C, 0)}};
    EXPECT_EQ(Relative(Sent(0), start), expected);
    const auto tempo = window.Of(TbMsgTempo);
    ASSERT_EQ(tempo.size(), 2u);
    EXPECT_EQ(tempo[1].wParam, 1u);
    EXPECT_EQ(tempo[1].lParam, 240);
    // The beat after the change comes half a beat later than the one before it.
    const auto beats = window.Of(TbMsgBeat);
    ASSERT_GE(beats.size(), 2u);
    EXPECT_EQ(beats[0].lParam, 120);
    EXPECT_EQ(beats[1].lParam, 240);
}

TEST_F(Scheduler, StopSilencesExactlyTheSoundingNotesAndPedals) {
    // Track 2 holds a note on port 1; track 5 holds the sustain pedal on port 2.
    ASSERT_EQ(AddTrack("00 90 3C 40  10 90 3E 40  10 80 3E 00  8F 00 80 3C 00  00 FF 2F 00", 2), 1);
    ASSERT_EQ(AddTrack("00 FF 21 01 01  10 B0 40 7F  8F 00 B0 40 00  00 FF 2F 00", 5), 1);
    PlayFor(300);
    ASSERT_EQ(X27(), 1);
    TbTestAdvance(20);
    ASSERT_EQ(window.Of(TbMsgPlayState).size(), 1u);
    TbTestLoopbackClear();
    X13(nullptr, 0);
    ASSERT_EQ(X16(), 1) << LastErrorText();
    const std::vector<TbSentMessage> a = Sent(0);
    const std::vector<TbSentMessage> b = Sent(1);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].message, Msg(0x90, 0x3C, 0));
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].message, Msg(0xB0, 64, 0));
}

TEST_F(Scheduler, StopReportsWhereThereIsNothingToStop) {
    EXPECT_EQ(X27(), 0);
    EXPECT_EQ(X13(nullptr, 0), 8);
    ASSERT_EQ(AddTrack("00 90 3C 40  00 FF 2F 00", 0), 1);
    EXPECT_EQ(X27(), 1);  // prepared but not started
    const auto state = window.Of(TbMsgPlayState);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].wParam, 5u);
}

TEST_F(Scheduler, AFullOutQueueDropsTheNewestWithCode17) {
    std::string track;
    for (int i = 0; i < 130; ++i) track += "00 B0 06 01 ";
    track += "0A FF 2F 00";
    TbTestLoopbackRefuse(0, true);
    ASSERT_EQ(X38(TbCmdStartPosition, 0, 10), 1);
    ASSERT_EQ(AddTrack(track, 0), 1);
    EXPECT_EQ(LastErrorText(), "Too much MIDI data to be sent at the same time");
    TbTestLoopbackRefuse(0, false);
    TbTestAdvance(5);  // the retry sends what waited
    EXPECT_EQ(Sent(0).size(), 127u);
}

TEST_F(Scheduler, ScheduledSwitchesMuteATrackBetweenTwoPositions) {
    ASSERT_EQ(AddTrack("00 90 3C 40  78 90 3E 40  3C 90 40 40  3C 90 41 40"
                       "  78 80 3C 00  00 FF 2F 00",
                       1),
              1);
    ASSERT_EQ(X38(TbCmdScheduleSwitch, 1, 240), 1);  // back to the staging filter that passes all
    ASSERT_EQ(X22(TbOptStagingTypes, 0xFF), 1);
    ASSERT_EQ(X38(TbCmdScheduleSwitch, 1, 120), 1);  // earlier: goes first, and mutes
    ASSERT_EQ(X38(TbCmdScheduleSwitch, 1, 480), 0);  // both slots are used
    EXPECT_EQ(X13(nullptr, 0), 10);
    PlayFor(100);
    TbTestAdvance(600);
    // The mute at 120 is reported to the client, which hands it back; the tick silenced the
    // track itself.
    const auto internal = window.Of(TbMsgEngineInternal);
    ASSERT_EQ(internal.size(), 1u);
    EXPECT_EQ(internal[0].wParam, 4u);
    ASSERT_EQ(X31(internal[0].wParam, internal[0].lParam), 1);
    TbTestAdvance(1000);
    std::vector<uint32_t> sent;
    for (const auto& m : Sent(0)) sent.push_back(m.message);
    EXPECT_EQ(sent, (std::vector<uint32_t>{Msg(0x90, 0x3C, 0x40), Msg(0x90, 0x3C, 0),
                                           Msg(0x90, 0x41, 0x40), Msg(0x80, 0x3C, 0)}));
}

TEST_F(Scheduler, IllegalDataStopsOnlyThatTrack) {
    ASSERT_EQ(AddTrack("00 90 3C 40  10 F4  00 80 3C 00", 0), 1);
    ASSERT_EQ(AddTrack("00 91 3C 40  20 81 3C 00  00 FF 2F 00", 1), 1);
    PlayFor(400);
    EXPECT_EQ(X13(nullptr, 0), 18);
    std::vector<uint32_t> sent;
    for (const auto& m : Sent(0)) sent.push_back(m.message);
    EXPECT_EQ(sent, (std::vector<uint32_t>{Msg(0x90, 0x3C, 0x40), Msg(0x91, 0x3C, 0x40),
                                           Msg(0x81, 0x3C, 0)}));
}

TEST_F(Scheduler, TrackCommandsCheckTheirValues) {
    ASSERT_EQ(AddTrack("00 90 3C 40  78 80 3C 00  00 FF 2F 00", 4), 1);
    struct Case {
        int16_t command;
        int16_t track;
        int32_t value;
        int16_t code;  // 0 = accepted
    };
    const Case cases[] = {
        {TbCmdChannel, 4, 16, 10},       {TbCmdChannel, 4, 255, 0},     {TbCmdChannel, 4, 15, 0},
        {TbCmdRepeat, 4, 0, 10},         {TbCmdRepeat, 4, 1001, 10},    {TbCmdRepeat, 4, 1000, 0},
        {TbCmdDelay, 4, -1, 10},         {TbCmdDelay, 4, 10, 0},        {TbCmdFilter, 9, 0, 10},
        {TbCmdFollow, 9, 0, 0},          {TbCmdChase, 4, 0, 11},        {12, 4, 0, 10},
        {TbCmdStartPosition, 0, -5, 10}, {TbCmdStartClockAt, 0, 5, 10},
    };
    for (const Case& c : cases) {
        X13(nullptr, 0);
        EXPECT_EQ(X38(c.command, c.track, c.value), c.code == 0 ? 1 : 0) << c.command;
        EXPECT_EQ(X13(nullptr, 0), c.code) << c.command << " " << c.value;
    }
}

TEST_F(Scheduler, AddingWithSettingsDelaysTransposesAndRechannels) {
    const TbBlock track = Lend("00 90 7E 7C  00 A0 01 10  78 80 7E 00  00 FF 2F 00");
    ASSERT_EQ(X17(0, track, static_cast<uint16_t>(track.size), 4, 120, 5, 3, 10), 1);
    PlayFor(1200);
    std::vector<uint32_t> sent;
    for (const auto& m : Sent(0)) sent.push_back(m.message);
    // Keys and velocities are clamped to 0..127 and 1..127.
    EXPECT_EQ(sent, (std::vector<uint32_t>{Msg(0x93, 0x7F, 0x7F), Msg(0xA3, 0x06, 0x10),
                                           Msg(0x83, 0x7F, 0)}));
    EXPECT_EQ(Sent(0)[0].due - start, Ms(120));  // delayed by the offset
}

TEST_F(Scheduler, PositionQueriesFollowPlaying) {
    ASSERT_EQ(AddTrack("00 90 3C 40  83 60 80 3C 00  00 FF 2F 00", 0), 1);
    PlayFor(1000);
    EXPECT_EQ(X50(TbQueryElapsed), 1000);
    // The song clock that has sounded, though the tick works a timer period ahead.
    EXPECT_EQ(X50(TbQuerySongClock), 240);
    EXPECT_EQ(X50(9), -1);
    EXPECT_EQ(X13(nullptr, 0), 10);
    EXPECT_EQ(X30(0), 0);
    EXPECT_EQ(X30(1), -1);
    StopAndRelease();
}

}  // namespace
}  // namespace tbtest
