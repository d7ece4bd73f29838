// Starting in SMPTE sync: the song waits for the time-code lock, then starts where the received
// time says it should be, a second later, on the system time it chose.
#include <algorithm>

#include "transport/tests/transport_test_support.h"

namespace cx::transport_test {
namespace {

// Quarter frames of 25-frame time code from a given frame on: piece k % 8 of the time that
// cycle k / 8 stands for (two frames a cycle), one every 10 ms.
class TimeCode {
  public:
    explicit TimeCode(uint32_t firstFrame) : frame_(firstFrame) {}
    uint32_t Next() {
        const uint32_t f = frame_ + 2 * (count_ / 8);
        const uint32_t frames = f % 25, seconds = f / 25 % 60, minutes = f / 1500 % 60,
                       hours = f / 90000;
        const uint32_t piece = count_ % 8;
        const uint32_t nibbles[8] = {
            frames & 15,  frames >> 4, seconds & 15,          seconds >> 4, minutes & 15,
            minutes >> 4, hours & 15,  (hours >> 4) | 1u << 1};  // rate code 1: 25 frames
        ++count_;
        return Msg(0xF1, piece << 4 | nibbles[piece]);
    }

  private:
    uint32_t frame_;
    uint32_t count_ = 0;
};

// The value of the last call of this form in the log, or -1.
int64_t LastValue(const std::string& prefix) {
    for (auto it = CallLog().rbegin(); it != CallLog().rend(); ++it) {
        if (it->rfind(prefix, 0) == 0) return std::stoll(it->substr(prefix.size()));
    }
    return -1;
}

class Smpte : public TransportTest {
  protected:
    void SetUp() override {
        TransportTest::SetUp();
        settings.syncMode = TbSyncSmpte;
        MakeTransport();
        transport->SetClock(TestExports().Now);
        // The song begins at 00:00:03.00 of 25-frame time code.
        song->smpteStart = {0x20, 0, 3, 0};
        AddTrack(0, "00 FF 51 03 07 A1 20");
        std::string notes;
        for (int beat = 0; beat < 16; ++beat) notes += " 00 90 3C 40  78 80 3C 00";
        AddTrack(1, notes);
    }
    // Time code and the message loop together, 10 ms at a time.
    void Run(TimeCode& code, int steps) {
        for (int i = 0; i < steps; ++i) {
            TestExports().LoopbackFeed(code.Next());
            TestExports().Advance(10);
            Pump();
            transport->UpdateTransportDisplay();
        }
    }
};

TEST_F(Smpte, TheSongStartsWhereTheLockedTimeCodeSays) {
    ASSERT_TRUE(transport->StartTransport(false)) << testing::PrintToString(host.Texts());
    EXPECT_TRUE(transport->WaitingForLock());
    EXPECT_EQ(view.times.back(), "Waiting...");
    EXPECT_EQ(view.statuses.back(), "Waiting to gain the SMPTE lock.");
    CallLog().clear();
    TestExports().LoopbackClear();

    // Time code from 00:00:05.00: the song is two seconds in.
    TimeCode code(5 * 25);
    Run(code, 20);
    ASSERT_FALSE(transport->WaitingForLock());
    const int64_t start = LastValue("X38(7,0,");
    const int64_t at = LastValue("X38(48,0,");
    ASSERT_GE(start, 0);
    ASSERT_GE(at, 0);
    // It starts a second after the lock was seen, at the song time of that moment: the lock's
    // time code (00:00:05.02, the first cycle after the one that found it) less the song's
    // start, the time since, and the second: a little over 3 seconds, 740 ticks and more.
    EXPECT_GE(start, 740);
    EXPECT_LE(start, 780);
    for (int i = 0; i < 2; ++i) {
        const std::string track = std::to_string(i);
        EXPECT_NE(
            std::find(CallLog().begin(), CallLog().end(),
                      "X38(49," + track + "," + (i == 0 ? "120" : std::to_string(start)) + ")"),
            CallLog().end())
            << testing::PrintToString(CallLog());
    }
    Run(code, 150);
    EXPECT_NE(view.times.back().find("00:00:0"), std::string::npos) << view.times.back();
    // The first note after the start position sounds when the song reaches it.
    const std::vector<TbSentMessage> sent = Sent(0);
    const auto first = std::find_if(sent.begin(), sent.end(), [](const TbSentMessage& m) {
        return m.message == Msg(0x90, 0x3C, 0x40);
    });
    ASSERT_NE(first, sent.end());
    const int64_t next = (start + 119) / 120 * 120;
    EXPECT_EQ(first->due, at + (next - start) * 500 / 120);
    EXPECT_TRUE(host.Texts().empty()) << testing::PrintToString(host.Texts());
}

// The moment to start at has passed (the engine refuses it with code 10).
int16_t LateStart(int16_t command, int16_t id, int32_t value) {
    return RealEngine().TrackCommand(command, id, command == TbCmdStartClockAt ? 1 : value);
}

TEST_F(Smpte, AStartTooLateStopsAndSaysSo) {
    ASSERT_TRUE(transport->StartTransport(false));
    engine.exports.X38 = &LateStart;
    TimeCode code(5 * 25);
    Run(code, 20);
    EXPECT_EQ(host.Texts(),
              (std::vector<std::string>{"It took too long to start the song playing."}));
    Run(code, 10);
    EXPECT_FALSE(transport->Playing());
}

TEST_F(Smpte, ALostLockShowsStopped) {
    ASSERT_TRUE(transport->StartTransport(false));
    TimeCode code(5 * 25);
    Run(code, 30);
    ASSERT_FALSE(transport->WaitingForLock());
    // The time code goes silent: after 400 ms the lock is lost and playback stops.
    for (int i = 0; i < 60 && transport->Playing(); ++i) {
        TestExports().Advance(10);
        Pump();
        transport->UpdateTransportDisplay();
    }
    EXPECT_FALSE(transport->Playing());
    EXPECT_NE(std::find(view.times.begin(), view.times.end(), "Stopped"), view.times.end());
}

}  // namespace
}  // namespace cx::transport_test
