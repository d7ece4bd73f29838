// Recording through the loopback input: the take collected from the record buffers, the
// hand-over of filled buffers, punch-in switches, and the takes that are not offered.
#include "song/memory.h"
#include "song/stream_reader.h"
#include "transport/tests/transport_test_support.h"

namespace cx::transport_test {
namespace {

// The channel messages of a take with their times.
std::vector<std::string> Events(const std::vector<uint8_t>& take) {
    std::vector<std::string> out;
    StreamWalker walker(take.data(), take.data() + take.size());
    StreamItem item;
    while (walker.Next(item)) {
        char text[48];
        if (item.kind == ItemKind::Channel)
            std::snprintf(text, sizeof text, "%u %02X %02X %02X", item.time, item.status,
                          item.data1, item.data2);
        else if (item.kind == ItemKind::Meta)
            std::snprintf(text, sizeof text, "%u meta %02X", item.time, item.metaType);
        else
            std::snprintf(text, sizeof text, "%u other", item.time);
        out.emplace_back(text);
    }
    return out;
}

class Record : public TransportTest {
  protected:
    void SetUp() override {
        TransportTest::SetUp();
        AddTrack(0, "00 FF 51 03 07 A1 20  00 FF 58 04 04 02 18 08");
        AddTrack(1, "00 90 3C 40  60 80 3C 00  83 60 90 3E 40  60 80 3E 00");
    }
    void TearDown() override {
        SetAllocationGate(nullptr);
        TransportTest::TearDown();
    }
};

TEST_F(Record, ATakeThroughTheInputArrivesAsATrackBody) {
    ASSERT_TRUE(transport->StartTransport(true)) << testing::PrintToString(host.Texts());
    EXPECT_TRUE(transport->Recording());
    Advance(500);
    Feed(Msg(0x90, 0x40, 0x64));
    Advance(250);
    Feed(Msg(0x80, 0x40, 0x00));
    Advance(100);
    Stop();
    EXPECT_FALSE(transport->Recording());
    EXPECT_EQ(view.recordingsFinished, 1);
    auto take = transport->TakeRecording();
    ASSERT_TRUE(take.has_value());
    // Ticks from the song's start: the clock started one MIDI clock (5 ticks) before it, and
    // 120 ticks are half a second.
    EXPECT_EQ(Events(*take),
              (std::vector<std::string>{"115 90 40 64", "175 80 40 00", "175 meta 2F"}));
    EXPECT_FALSE(transport->TakeRecording().has_value());  // handed over once
    EXPECT_TRUE(host.Texts().empty()) << testing::PrintToString(host.Texts());
}

TEST_F(Record, FilledBuffersAreAppendedAndLentAgainAsTheSpare) {
    ASSERT_TRUE(transport->StartTransport(true));
    Advance(100);
    // Three bytes each (a delta of 0, key and velocity under running status): enough for more
    // than two buffers.
    constexpr int kNotes = 6000;
    for (int i = 0; i < kNotes; ++i) {
        TestExports().LoopbackFeed(Msg(0x90, static_cast<uint32_t>(i % 100), 1 + i % 100));
        if (i % 50 == 0) Pump();
    }
    Pump();
    const auto spares = std::count(CallLog().begin(), CallLog().end(), "X36(block8192,-1,0)");
    EXPECT_EQ(spares, 3);  // the first spare, and each filled buffer given back
    Stop();
    auto take = transport->TakeRecording();
    ASSERT_TRUE(take.has_value());
    const std::vector<std::string> events = Events(*take);
    ASSERT_EQ(events.size(), kNotes + 1u);
    EXPECT_EQ(events[0], "19 90 00 01");
    EXPECT_EQ(events[4321], "19 90 15 16");
    EXPECT_EQ(events.back(), "19 meta 2F");
    EXPECT_TRUE(host.Texts().empty()) << testing::PrintToString(host.Texts());
}

TEST_F(Record, ATakeThatCapturedNothingIsNotOffered) {
    ASSERT_TRUE(transport->StartTransport(true));
    Advance(1000);
    Stop();
    EXPECT_EQ(host.Texts(), (std::vector<std::string>{"Nothing was recorded."}));
    EXPECT_EQ(view.recordingsFinished, 0);
    EXPECT_FALSE(transport->TakeRecording().has_value());
}

TEST_F(Record, PunchInSilencesPunchedTracksBetweenFromAndTo) {
    song->tracks[1].punch = 1;
    song->fromTime = 240;
    song->toTime = 600;
    ASSERT_TRUE(transport->StartTransport(true));
    const std::vector<std::string> expected = {"X22(13,255)", "X38(43,1,240)", "X22(13,0)",
                                               "X38(43,1,600)"};
    auto at = std::search(CallLog().begin(), CallLog().end(), expected.begin(), expected.end());
    EXPECT_NE(at, CallLog().end());
    Advance(4000);
    // The first note plays; the second starts inside the punch (at 576) and only its note-off,
    // after the punch-out, goes out.
    EXPECT_EQ(SentMessages(0), (std::vector<uint32_t>{Msg(0x90, 0x3C, 0x40), Msg(0x80, 0x3C, 0),
                                                      Msg(0x80, 0x3E, 0)}));
}

TEST_F(Record, NoPunchSwitchesWhenFromIsNotBeforeToOrWhilePlaying) {
    song->tracks[1].punch = 1;
    song->fromTime = 600;
    song->toTime = 600;
    ASSERT_TRUE(transport->StartTransport(true));
    Stop();
    song->fromTime = 0;
    ASSERT_TRUE(transport->StartTransport(false));
    EXPECT_EQ(std::count_if(CallLog().begin(), CallLog().end(),
                            [](const std::string& c) { return c.rfind("X38(43,", 0) == 0; }),
              0);
}

TEST_F(Record, NoMemoryForTheRecordBuffers) {
    SetAllocationGate([](size_t bytes) { return bytes < 8192; });
    EXPECT_FALSE(transport->StartTransport(true));
    EXPECT_EQ(
        host.Texts(),
        (std::vector<std::string>{"There isn't enough memory available to start recording."}));
    EXPECT_FALSE(transport->Playing());
    EXPECT_FALSE(transport->Recording());
}

TEST_F(Record, NoMemoryForAFilledBufferStopsAndSaysSo) {
    ASSERT_TRUE(transport->StartTransport(true));
    Advance(100);
    SetAllocationGate([](size_t) { return false; });
    for (int i = 0; i < 3000 && transport->Playing(); ++i) {
        TestExports().LoopbackFeed(Msg(0x90, 60, 1 + i % 100));
        if (i % 50 == 0) Advance(1);
    }
    Advance(100);
    EXPECT_FALSE(transport->Playing());
    const std::string noMemory =
        "There isn't enough memory available to add the last data recorded to the record buffer.";
    ASSERT_FALSE(host.Texts().empty());
    EXPECT_EQ(host.Texts().front(), noMemory);
    EXPECT_EQ(view.recordingsFinished, 0);
}

}  // namespace
}  // namespace cx::transport_test
