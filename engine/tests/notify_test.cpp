// Notification delivery: direct posting, the NotifyQueue with its ready notification, coalescing,
// the overwrite rule, the follow message and the one-shot timers.
#include <chrono>
#include <thread>

#include "engine_test_support.h"

namespace tbtest {
namespace {

class Delivery : public EngineTest {
  protected:
    // Everything X48 hands out now.
    std::vector<TbNotification> Drain() {
        std::vector<TbNotification> out;
        TbNotification next{};
        while (X48(&next) == 1) out.push_back(next);
        return out;
    }
    static std::string NotesAtZero(int count) {
        std::string hex;
        for (int i = 0; i < count; ++i) hex += "00 90 3C 40 ";
        return hex;
    }
};

// Devices lost while playing reach the client once, with the code of what was lost, in either
// delivery; the song plays on until the client stops it.
TEST_F(Delivery, LostDevicesAreReportedOnceByTheirCode) {
    for (const bool queuedDelivery : {false, true}) {
        SCOPED_TRACE(queuedDelivery ? "queued" : "direct");
        window.Clear();
        ASSERT_EQ(X49(TbSwQueued, queuedDelivery ? 1 : 0), 1);
        ASSERT_EQ(AddTrack("00 90 3C 40  87 40 80 3C 00  00 FF 2F 00", 0), 1);
        PlayFor(100);
        TbTestLoopbackLose(TbLostJackServer);
        TbTestAdvance(10);
        std::vector<uintptr_t> lost;
        if (queuedDelivery) {
            for (const TbNotification& n : Drain())
                if (n.message == TbMsgDeviceLost) lost.push_back(n.wParam);
        } else {
            for (const Received& r : window.Of(TbMsgDeviceLost)) lost.push_back(r.wParam);
        }
        EXPECT_EQ(lost, std::vector<uintptr_t>{TbLostJackServer});
        EXPECT_TRUE(window.Of(TbMsgPlayState).empty());
        StopAndRelease();
    }
    // Lost while the queue waits to be fetched and the engine is given up, which settles the
    // queue; or lost while nobody owns it: either way the next owner hears of it, and no post
    // went astray.
    for (const bool whileUnowned : {false, true}) {
        SCOPED_TRACE(whileUnowned ? "while unowned" : "settled");
        ASSERT_EQ(X49(TbSwQueued, 1), 1);
        if (!whileUnowned) {
            TbTestLoopbackLose(TbLostJackServer);
            TbTestAdvance(10);
        }
        ASSERT_EQ(X10(), 1);
        X13(nullptr, 0);
        if (whileUnowned) {
            TbTestLoopbackLose(TbLostJackServer);
            TbTestAdvance(10);
        }
        window.Clear();
        ASSERT_EQ(X40(window.Handle()), 1);
        TbTestAdvance(10);
        const auto told = window.Of(TbMsgDeviceLost);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].wParam, uintptr_t{TbLostJackServer});
        EXPECT_EQ(X13(nullptr, 0), 0);
    }
}

TEST_F(Delivery, BeatsWhileTheClientIsBusyCoalesceIntoTheLatest) {
    ASSERT_EQ(X49(TbSwQueued, 1), 1);
    ASSERT_EQ(X49(TbSwCoalesceBeats, 1), 1);
    ASSERT_EQ(X49(TbSwPlayNotify, 0), 1);
    ASSERT_EQ(AddTrack("8C 3C FF 2F 00", 0), 1);  // 12 beats
    PlayFor(10 * 500 + 100);
    EXPECT_EQ(window.Of(TbMsgQueueReady).size(), 1u);
    int beats = 0;
    for (const TbNotification& n : Drain()) {
        if (n.message != TbMsgBeat) continue;
        ++beats;
        EXPECT_EQ(n.lParam, 10 * 120);
        EXPECT_EQ(n.window, window.Handle());
    }
    EXPECT_EQ(beats, 1);
}

TEST_F(Delivery, AFullQueueDropsOrdinaryMessagesButKeepsInternalOnes) {
    ASSERT_EQ(X49(TbSwQueued, 1), 1);
    ASSERT_EQ(X49(TbSwBeatMessages, 0), 1);
    ASSERT_EQ(AddTrack(NotesAtZero(140) + "0A 90 3E 40  78 FF 2F 00", 0), 1);
    ASSERT_EQ(X22(TbOptStagingTypes, 0xFF), 1);
    ASSERT_EQ(X38(TbCmdScheduleSwitch, 0, 10), 1);
    PlayFor(200);
    EXPECT_EQ(X13(nullptr, 0), 17);
    // The tempo report at the start was the oldest entry: the mute's internal notification
    // took its place, and X48 carried it out before handing out the rest.
    const auto drained = Drain();
    ASSERT_EQ(drained.size(), 126u);
    for (const TbNotification& n : drained) EXPECT_EQ(n.message, TbMsgPlayEvent);
    EXPECT_EQ(window.Of(TbMsgQueueReady).size(), 1u);
    TbTestAdvance(10);
    std::vector<uint32_t> silenced;
    for (const auto& m : Sent(0)) {
        if (m.message == Msg(0x90, 0x3C, 0)) silenced.push_back(m.message);
    }
    EXPECT_EQ(silenced.size(), 64u);  // every sounding-note slot
}

TEST_F(Delivery, InternalNotificationsOutlastADeliveryThatFellBehind) {
    // An MCI command after more play notifications than the tick's ring holds, a beat after the
    // start, while the client keeps every post waiting.
    const std::string mci = "00 FF 7F 0A 00 00 5B 00 73 74 6F 70 20 78 ";
    ASSERT_EQ(AddTrack("78 90 3C 40 " + NotesAtZero(1100) + mci +
                           "00 90 3E 40  78 80 3E 00"
                           "  00 FF 2F 00",
                       0),
              1);
    TbTestUseRealClock();
    ASSERT_EQ(X45(), 1) << LastErrorText();
    window.holdPosts = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Sent(0).size() < 1100 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Time for the tick to reach the command, whether it is posted or has to wait for room.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window.holdPosts = false;
    bool posted = false;
    while (!posted && std::chrono::steady_clock::now() < deadline) {
        for (const Received& r : window.Of(TbMsgEngineInternal)) posted = posted || r.wParam == 5;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    X27();
    while (window.Of(TbMsgPlayState).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    TbTestUseVirtualClock(TbTestNow());
    EXPECT_TRUE(posted);
    EXPECT_EQ(X13(nullptr, 0), 17);  // play notifications were dropped
}

TEST_F(Delivery, FetchYieldsToTheClientsOwnMessagesThenReadyIsPostedAgain) {
    ASSERT_EQ(X49(TbSwQueued, 1), 1);
    ASSERT_EQ(X49(TbSwCoalesceBeats, 1), 1);
    ASSERT_EQ(X49(TbSwPlayNotify, 0), 1);
    ASSERT_EQ(AddTrack("8C 3C FF 2F 00", 0), 1);
    PlayFor(100);
    EXPECT_EQ(Drain().size(), 1u);  // the tempo at the start
    TbTestAdvance(500);
    window.waitingMessage = true;
    TbNotification next{};
    EXPECT_EQ(X48(&next), 0);  // a beat waits, but the client's own message goes first
    window.waitingMessage = false;
    EXPECT_EQ(window.Of(TbMsgQueueReady).size(), 2u);
    TbTestAdvance(500);
    EXPECT_EQ(window.Of(TbMsgQueueReady).size(), 3u);
    const auto drained = Drain();
    ASSERT_EQ(drained.size(), 1u);
    EXPECT_EQ(drained[0].message, TbMsgBeat);
    EXPECT_EQ(drained[0].lParam, 240);
}

TEST_F(Delivery, TheReadyNotificationIsTheClientsChoice) {
    EXPECT_EQ(X48(nullptr), 0);
    EXPECT_EQ(X13(nullptr, 0), 10);  // queued delivery is off
    ASSERT_EQ(X54(2000, 7, 9), 1);
    EXPECT_EQ(X54(2000, 7, 9), 0);
    EXPECT_EQ(X13(nullptr, 0), 24);
    ASSERT_EQ(AddTrack("00 FF 2F 00", 0), 1);
    PlayFor(20);
    const auto ready = window.Of(2000);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].wParam, 7u);
    EXPECT_EQ(ready[0].lParam, 9);
}

TEST_F(Delivery, FollowReportsTheEventIndexReached) {
    ASSERT_EQ(AddTrack("00 90 3C 40  78 80 3C 00  00 90 3E 40  78 80 3E 00  00 FF 2F 00", 6), 1);
    ASSERT_EQ(X38(TbCmdFollow, 6, 0), 1);
    PlayFor(1200);
    const auto follow = window.Of(TbMsgFollowEvent);
    ASSERT_EQ(follow.size(), 4u);
    EXPECT_EQ(follow[0].wParam, 0u);
    EXPECT_EQ(follow[2].wParam, 1u);
    // An unknown track turns following off.
    EXPECT_EQ(X38(TbCmdFollow, 99, 0), 1);
}

TEST_F(Delivery, ALongTrackReportsItsWholeEventIndex) {
    // 70,000 texts at the start, then a note a beat later: event 70,000, past 16 bits.
    std::string hex;
    for (int i = 0; i < 70000; ++i) hex += "00 FF 01 00 ";
    hex += "78 90 3C 40  78 80 3C 00  00 FF 2F 00";
    ASSERT_EQ(AddTrack(hex, 6), 1);
    ASSERT_EQ(X38(TbCmdFollow, 6, 0), 1);
    PlayFor(600);
    EXPECT_EQ(TbEventIndex(6), 70000);
    EXPECT_EQ(X30(6), static_cast<int16_t>(70000 - 65536));  // X30 keeps its 16 bits
    EXPECT_EQ(TbEventIndex(9), -1);
    const auto follow = window.Of(TbMsgFollowEvent);
    ASSERT_FALSE(follow.empty());
    EXPECT_EQ(follow[0].wParam, 70000u);
    StopAndRelease();
    EXPECT_EQ(TbEventIndex(6), -1);  // only while playing
}

TEST_F(Delivery, QueuedFollowMessagesCoalesceToTheCurrentIndex) {
    ASSERT_EQ(X49(TbSwQueued, 1), 1);
    ASSERT_EQ(AddTrack("00 90 3C 40  78 90 3E 40  78 90 40 40  83 60 FF 2F 00", 6), 1);
    ASSERT_EQ(X38(TbCmdFollow, 6, 0), 1);
    PlayFor(1200);
    int follows = 0;
    for (const TbNotification& n : Drain()) {
        if (n.message != TbMsgFollowEvent) continue;
        ++follows;
        EXPECT_EQ(n.wParam, 2u);
    }
    EXPECT_EQ(follows, 1);
}

TEST(DirectDelivery, LostNotificationsLeaveTheirCode) {
    struct Case {
        bool window;
        bool failPosts;
        int16_t code;
    };
    for (const Case c : {Case{false, false, 27}, Case{true, true, 26}}) {
        TbTestUseVirtualClock(TbTestNow() + 1000);
        TestWindow window;
        window.failPosts = c.failPosts;
        const std::string config = LoopbackConfig();
        ASSERT_EQ(X04(config.c_str()), 1);
        ASSERT_EQ(X40(c.window ? window.Handle() : 0), 1);
        ASSERT_EQ(X49(TbSwExternalStart, 0), 1);
        std::vector<uint8_t> track = Bytes("00 90 3C 40  78 80 3C 00  00 FF 2F 00");
        ASSERT_EQ(X41(TbBlock{track.data(), static_cast<uint32_t>(track.size())},
                      static_cast<int32_t>(track.size()), 0),
                  1);
        ASSERT_EQ(X45(), 1);
        TbTestAdvance(700);  // playing goes on regardless
        EXPECT_EQ(X13(nullptr, 0), c.code);
        EXPECT_EQ(X16(), 1);
        EXPECT_EQ(X10(), 1);
    }
}

TEST_F(Delivery, OneShotTimersPostToTheirOwnWindow) {
    TestWindow other;
    const uint16_t id = X35(other.Handle(), 30, 0);
    ASSERT_NE(id, 0);
    TbTestAdvance(29);
    EXPECT_TRUE(other.Of(TbMsgTimer).empty());
    TbTestAdvance(1);
    const auto fired = other.Of(TbMsgTimer);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].wParam, id);
    EXPECT_TRUE(window.Of(TbMsgTimer).empty());

    EXPECT_EQ(X35(0x7777, 10, 0), 0);
    EXPECT_EQ(X13(nullptr, 0), 10);
    for (int i = 0; i < 16; ++i) ASSERT_NE(X35(other.Handle(), 0, 0), 0);
    EXPECT_EQ(X35(other.Handle(), 0, 0), 0);
    EXPECT_EQ(X13(nullptr, 0), 16);
    TbTestAdvance(1);  // a zero delay is one millisecond
    EXPECT_EQ(other.Of(TbMsgTimer).size(), 17u);
}

}  // namespace
}  // namespace tbtest
