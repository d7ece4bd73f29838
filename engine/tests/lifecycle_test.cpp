// The engine's life across clients: settling at release, the last client's X34, opening the
// devices without the server thread, and a start held for a chosen moment.
#include "engine_test_support.h"

namespace tbtest {
namespace {

std::string MciTrack() {
    // FF 7F with "stop x" after the MCI prefix, then a note.
    return "00 FF 7F 0A 00 00 5B 00 73 74 6F 70 20 78  00 90 3C 40  78 80 3C 00  00 FF 2F 00";
}

class Lifecycle : public EngineTest {};

TEST_F(Lifecycle, ReleaseCarriesOutInternalNotificationsStillWaitingInDirectDelivery) {
    ASSERT_EQ(AddTrack(MciTrack(), 0), 1);
    PlayFor(50);
    ASSERT_EQ(window.Of(TbMsgEngineInternal).size(), 1u);
    X13(nullptr, 0);
    ASSERT_EQ(X10(), 1);
    EXPECT_TRUE(window.Of(TbMsgEngineInternal).empty());  // taken from the client's queue
    EXPECT_EQ(LastErrorText(), "The MCI device is not open.");
}

TEST_F(Lifecycle, ReleaseCarriesOutQueuedInternalNotificationsAndDropsTheRest) {
    ASSERT_EQ(X49(TbSwQueued, 1), 1);
    ASSERT_EQ(AddTrack(MciTrack(), 0), 1);
    PlayFor(50);
    X13(nullptr, 0);
    ASSERT_EQ(X10(), 1);
    EXPECT_EQ(X13(nullptr, 0), 30);
    ASSERT_EQ(X40(window.Handle()), 1);
    EXPECT_EQ(X49(TbSwQueued, 1), 1);
    TbNotification next{};
    EXPECT_EQ(X48(&next), 0);
}

TEST_F(Lifecycle, ReleaseStopsPlayingAndSilences) {
    ASSERT_EQ(AddTrack("00 90 3C 40  8F 00 80 3C 00  00 FF 2F 00", 0), 1);
    PlayFor(50);
    TbTestLoopbackClear();
    ASSERT_EQ(X10(), 1);
    ASSERT_EQ(Sent(0).size(), 1u);
    EXPECT_EQ(Sent(0)[0].message, Msg(0x90, 0x3C, 0));
    EXPECT_EQ(window.Of(TbMsgPlayState).size(), 1u);
}

TEST_F(Lifecycle, TheLastClientEndingClosesTheDevices) {
    ASSERT_EQ(X34(), 1);
    EXPECT_EQ(X40(window.Handle()), 0);
    EXPECT_EQ(X13(nullptr, 0), 2);
    std::vector<uint8_t> info(172);
    MIDIVERSION(info.data(), 172);
    EXPECT_EQ(info[20], 0);
    // The text the program writes back at exit still names the input and both ports.
    EXPECT_EQ(reinterpret_cast<const char*>(info.data() + 42), LoopbackConfig());
    // Without the server thread the devices open in the calling thread just the same.
    TbTestUseServerThread(false);
    const std::string config = LoopbackConfig();
    EXPECT_EQ(X04(config.c_str()), 1);
    TbTestUseServerThread(true);
    ASSERT_EQ(X40(window.Handle()), 1);
    ASSERT_EQ(X49(TbSwExternalStart, 0), 1);
    ASSERT_EQ(AddTrack("00 90 3C 40  00 FF 2F 00", 0), 1);
    PlayFor(20);
    EXPECT_EQ(Sent(0).size(), 1u);
}

TEST_F(Lifecycle, ATimeCodeStartWaitsForTheChosenMoment) {
    // Time-code sync needs an input: the loopback input is configured.
    ASSERT_EQ(X22(TbOptSyncSmpte, 0), 1);
    ASSERT_EQ(AddTrack("00 90 3C 40  81 70 90 3E 40  81 70 90 40 40  00 FF 2F 00", 0), 1);
    TbTestLoopbackClear();
    ASSERT_EQ(X45(), 1);
    TbTestAdvance(100);
    EXPECT_TRUE(Sent(0).empty());
    ASSERT_EQ(X38(TbCmdChase, 0, 240), 1);
    ASSERT_EQ(X38(TbCmdDelay, 0, 120), 1);
    EXPECT_EQ(X38(TbCmdStartClockAt, 0, static_cast<int32_t>(TbTestNow() - 1)), 0);
    EXPECT_EQ(X13(nullptr, 0), 10);
    const int64_t at = TbTestNow() + 100;
    ASSERT_EQ(X38(TbCmdStartClockAt, 0, static_cast<int32_t>(at)), 1);
    EXPECT_EQ(X38(TbCmdDelay, 0, 10), 0);
    EXPECT_EQ(X13(nullptr, 0), 11);
    TbTestAdvance(2000);
    const auto sent = Sent(0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].message, Msg(0x90, 0x3E, 0x40));
    EXPECT_EQ(sent[0].due, at + 500);
    EXPECT_EQ(sent[1].due, at + 1500);
    ASSERT_EQ(X22(TbOptSyncInternal, 0), 1);
}

}  // namespace
}  // namespace tbtest
