// Playing ahead of time: outputs that want their messages early get them their lead ahead with
// exact due times, a stop takes back what has not sounded yet, and what the engine reports
// (positions, the notes a release silences) follows what has sounded.
#include "engine_test_support.h"

namespace tbtest {
namespace {

constexpr int64_t kMs = 1000000;

// The exact time of `ticks` at a tempo, in nanoseconds (timebase 120).
int64_t Ns(int64_t ticks, int64_t tempo = 500000) {
    return ticks * tempo * 1000 / 120;
}

std::vector<uint32_t> Messages(const std::vector<TbSentMessage>& sent) {
    std::vector<uint32_t> out;
    for (const auto& m : sent) out.push_back(m.message);
    return out;
}

class Lookahead : public EngineTest {
  protected:
    // Under the virtual clock, the time X45 starts the clock at with the given largest lead.
    int64_t ClockStart(int64_t leadMs) const { return (start + leadMs) * kMs; }
};

TEST_F(Lookahead, EveryMessageReachesItsOutputTheLargestLeadAheadAtItsExactTime) {
    TbTestLoopbackLead(0, 12);
    TbTestLoopbackLead(1, 3);
    ASSERT_EQ(AddTrack("00 90 3C 40  05 90 3E 40  02 80 3C 00  17 80 3E 00  00 FF 2F 00", 0), 1);
    ASSERT_EQ(AddTrack("00 FF 21 01 01  01 91 40 40  01 81 40 00  26 91 41 40  00 FF 2F 00", 1), 1);
    PlayFor(300);
    struct Expected {
        int16_t output;
        int64_t tick;
        uint32_t message;
    };
    const Expected expected[] = {
        {0, 0, Msg(0x90, 0x3C, 0x40)},  {0, 5, Msg(0x90, 0x3E, 0x40)}, {0, 7, Msg(0x80, 0x3C, 0)},
        {0, 30, Msg(0x80, 0x3E, 0)},    {1, 1, Msg(0x91, 0x40, 0x40)}, {1, 2, Msg(0x81, 0x40, 0)},
        {1, 40, Msg(0x91, 0x41, 0x40)},
    };
    std::vector<TbSentMessage> a = Sent(0);
    std::vector<TbSentMessage> b = Sent(1);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 3u);
    size_t next[2] = {0, 0};
    for (const Expected& e : expected) {
        const TbSentMessage& m = (e.output == 0 ? a : b)[next[e.output]++];
        EXPECT_EQ(m.message, e.message);
        // The clock starts the lead after X45, so even the first notes are placed exactly.
        EXPECT_EQ(m.dueNanos, ClockStart(12) + Ns(e.tick)) << e.tick;
        EXPECT_GE(m.due - m.sentAt, 12) << "handed over too late: tick " << e.tick;
    }
}

TEST_F(Lookahead, DueTimesStayExactToTheNanosecondAcrossATempoChange) {
    // Notes at ticks 0 and 1, 240 beats per minute from tick 7, notes at 12 and 12013.
    ASSERT_EQ(AddTrack("00 90 3C 40  01 80 3C 00  06 FF 51 03 03 D0 90  05 90 3E 40"
                       "  DD 61 80 3E 00  00 FF 2F 00",
                       0),
              1);
    PlayFor(25100);
    const std::vector<TbSentMessage> sent = Sent(0);
    ASSERT_EQ(sent.size(), 4u);
    const int64_t rebase = Ns(7);
    const int64_t expected[] = {0, Ns(1), rebase + Ns(5, 250000), rebase + Ns(12006, 250000)};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].dueNanos - ClockStart(0), expected[i]) << i;
    }
}

TEST_F(Lookahead, AStopTakesBackWhatHasNotSoundedAndTheReleaseSilencesWhatHas) {
    TbTestLoopbackLead(0, 10);
    // A at tick 0, C at 22 (91.7 ms), B at 23 (95.8 ms), A's note-off at 24 (100 ms).
    ASSERT_EQ(AddTrack("00 90 3C 40  16 90 40 40  01 90 3E 40  01 80 3C 00"
                       "  60 80 40 00  00 80 3E 00  00 FF 2F 00",
                       0),
              1);
    // 85 ms into the song the tick has handed over everything up to 101 ms.
    PlayFor(10 + 85);
    ASSERT_EQ(Sent(0).size(), 4u);
    ASSERT_EQ(X27(), 1);
    TbTestAdvance(1);
    // What was due from 10 ms after the stop on is gone; the rest has sounded.
    EXPECT_EQ(Messages(Sent(0)),
              (std::vector<uint32_t>{Msg(0x90, 0x3C, 0x40), Msg(0x90, 0x40, 0x40)}));
    const auto state = window.Of(TbMsgPlayState);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].lParam, 20) << "the last clock before the cut";
    EXPECT_EQ(X50(TbQuerySongPosition), 22);
    TbTestLoopbackClear();
    ASSERT_EQ(X16(), 1) << LastErrorText();
    // A's note-off never sounded, so A is silenced; B never began.
    EXPECT_EQ(Messages(Sent(0)), (std::vector<uint32_t>{Msg(0x90, 0x3C, 0), Msg(0x90, 0x40, 0)}));
}

TEST_F(Lookahead, MutingSilencesWhatTheLookaheadHoldsToo) {
    TbTestLoopbackLead(0, 10);
    ASSERT_EQ(AddTrack("00 90 3C 40  16 90 40 40  81 70 80 3C 00  00 80 40 00  00 FF 2F 00", 6), 1);
    PlayFor(10 + 85);  // C, due at 91.7 ms, is handed over but has not sounded
    ASSERT_EQ(X38(TbCmdFilter, 6, 0xFF), 1);
    TbTestAdvance(1);
    const std::vector<TbSentMessage> sent = Sent(0);
    EXPECT_EQ(Messages(sent), (std::vector<uint32_t>{Msg(0x90, 0x3C, 0x40), Msg(0x90, 0x40, 0x40),
                                                     Msg(0x90, 0x3C, 0), Msg(0x90, 0x40, 0)}));
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2].dueNanos, sent[1].dueNanos) << "the silence follows what it silences";
    TbTestLoopbackClear();
    StopAndRelease();
    EXPECT_TRUE(Sent(0).empty()) << "nothing is left sounding";
}

struct SwitchCase {
    const char* name;
    int64_t switchTick;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class LookaheadSwitch : public Lookahead, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(LookaheadSwitch, AScheduledMuteSilencesTheTrackAtTheSwitchsOwnTime) {
    TbTestLoopbackLead(0, 10);
    // A from tick 0; B at 240, which the mute keeps silent; A's note-off at 360.
    ASSERT_EQ(AddTrack("00 90 3C 40  81 70 90 3E 40  78 80 3C 00  00 FF 2F 00", 3), 1);
    ASSERT_EQ(X22(TbOptStagingTypes, 0xFF), 1);
    ASSERT_EQ(X38(TbCmdScheduleSwitch, 3, static_cast<int32_t>(GetParam().switchTick)), 1);
    PlayFor(0);
    // A client that hands every internal notification back the moment it arrives.
    size_t handedBack = 0;
    for (int ms = 0; ms < 1800; ++ms) {
        TbTestAdvance(1);
        const auto internal = window.Of(TbMsgEngineInternal);
        for (; handedBack < internal.size(); ++handedBack) {
            ASSERT_EQ(X31(internal[handedBack].wParam, internal[handedBack].lParam), 1);
        }
    }
    EXPECT_EQ(handedBack, 1u);
    const std::vector<TbSentMessage> sent = Sent(0);
    ASSERT_EQ(Messages(sent), (std::vector<uint32_t>{Msg(0x90, 0x3C, 0x40), Msg(0x90, 0x3C, 0)}));
    EXPECT_EQ(sent[1].dueNanos, ClockStart(10) + Ns(GetParam().switchTick));
}

INSTANTIATE_TEST_SUITE_P(Switches, LookaheadSwitch,
                         ::testing::Values(SwitchCase{"AtAnEvent", 240},
                                           // Passed by the event at 240 within the lookahead.
                                           SwitchCase{"JustBeforeAnEvent", 238}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(Lookahead, PositionsFollowWhatHasSounded) {
    TbTestLoopbackLead(0, 20);
    ASSERT_EQ(AddTrack("00 90 3C 40  0C 90 3E 40  0C 90 40 40  0C 90 41 40  00 FF 2F 00", 0), 1);
    // 60 ms into the song: the note at 100 ms is handed over already.
    PlayFor(20 + 60);
    ASSERT_EQ(Sent(0).size(), 3u);
    EXPECT_EQ(X50(TbQuerySongPosition), 12);
    EXPECT_EQ(X50(TbQuerySongClock), 10);
    EXPECT_EQ(X50(TbQueryElapsed), 60);
    StopAndRelease();
}

TEST_F(Lookahead, TheEndOfTheSongWaitsUntilItsLastEventHasSounded) {
    TbTestLoopbackLead(0, 10);
    ASSERT_EQ(AddTrack("00 90 3C 40  18 80 3C 00  00 FF 2F 00", 0), 1);
    PlayFor(10 + 99);
    EXPECT_EQ(Sent(0).size(), 2u);
    EXPECT_TRUE(window.Of(TbMsgPlayState).empty());
    TbTestAdvance(1);
    const auto state = window.Of(TbMsgPlayState);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].lParam, 20);
    EXPECT_EQ(Sent(0).size(), 2u) << "nothing was taken back";
}

TEST_F(Lookahead, AStopDropsASystemExclusiveMessageStillWaitingForItsOutput) {
    ASSERT_EQ(AddTrack("00 90 3C 40  0C F0 03 7E 7F F7  0C 90 3E 40  00 FF 2F 00", 0), 1);
    PlayFor(40);
    TbTestLoopbackRefuse(0, true);
    TbTestAdvance(20);  // the message at 50 ms waits
    ASSERT_EQ(X27(), 1);
    TbTestAdvance(5);
    ASSERT_EQ(window.Of(TbMsgPlayState).size(), 1u);
    TbTestLoopbackRefuse(0, false);
    ASSERT_EQ(X45(), 1) << LastErrorText();
    TbTestAdvance(20);
    for (const TbSentMessage& m : Sent(0, false)) EXPECT_EQ(m.length, 0u) << "sent after all";
    StopAndRelease();
}

}  // namespace
}  // namespace tbtest
