// Starting: where each track begins, what the engine is told and in which order, and the
// refusals that leave everything as it was.
#include <algorithm>

#include "transport/tests/transport_test_support.h"
#include "transport/track_start.h"

namespace cx::transport_test {
namespace {

struct PlanCase {
    const char* name;
    int32_t delay;
    uint16_t loops;
    uint32_t endTime;
    int64_t start;
    TrackStart expected;
};
void PrintTo(const PlanCase& c, std::ostream* out) {
    *out << c.name;
}

class PlanTrackStartTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTrackStartTest, PlacesTheTrackAtTheStart) {
    const PlanCase& c = GetParam();
    EXPECT_EQ(PlanTrackStart(c.delay, c.loops, c.endTime, c.start, 120), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanTrackStartTest,
    ::testing::Values(PlanCase{"DelayAfterTheStartIsWaitedOut", 960, 1, 600, 480, {0, 480, 1}},
                      PlanCase{"StartInsideTheSecondLoop", 960, 3, 600, 2000, {440, 0, 2}},
                      PlanCase{"StartAtTheDelay", 480, 2, 600, 480, {0, 0, 2}},
                      PlanCase{"StartInsideTheOnlyPlay", 0, 1, 600, 599, {599, 0, 1}},
                      // Used up: the track is positioned past its end and plays nothing.
                      PlanCase{"LoopsUsedUp", 0, 2, 600, 1200, {720, 0, 1}},
                      PlanCase{"LoopsUsedUpLongBefore", 100, 1, 600, 5000, {720, 0, 1}},
                      PlanCase{"NoLoopsAtAll", 0, 0, 600, 0, {720, 0, 1}},
                      PlanCase{"EmptyTrack", 0, 3, 0, 50, {120, 0, 1}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SmpteTime, MillisecondsForEachFrameRate) {
    auto word = [](uint32_t rate, uint32_t h, uint32_t m, uint32_t s, uint32_t f) {
        return rate << 29 | h << 24 | m << 16 | s << 8 | f;
    };
    EXPECT_EQ(SmpteToMilliseconds(word(0, 1, 2, 3, 12)), 3723500);
    EXPECT_EQ(SmpteToMilliseconds(word(1, 0, 0, 1, 5)), 1200);
    EXPECT_EQ(SmpteToMilliseconds(word(3, 0, 0, 3, 15)), 3500);
    // Drop-frame: ten minutes are 17982 frames; minute 1 starts at frame number 1800.
    EXPECT_EQ(SmpteToMilliseconds(word(2, 0, 10, 0, 0)), 600000);
    EXPECT_EQ(SmpteToMilliseconds(word(2, 0, 1, 0, 2)), 1800 * 600000 / 17982);
}

// What the transport tells the engine from the first track's start position to the start: the
// positions, masks, tracks and adjustments.
std::vector<std::string> HandOver(const std::vector<std::string>& log) {
    auto it = std::find_if(log.begin(), log.end(),
                           [](const std::string& c) { return c.rfind("X38(7,", 0) == 0; });
    std::vector<std::string> out;
    for (; it != log.end(); ++it) {
        const std::string& c = *it;
        if (c.rfind("X38(", 0) == 0 || c.rfind("X41(", 0) == 0 || c.rfind("X22(13,", 0) == 0 ||
            c.rfind("X45(", 0) == 0)
            out.push_back(c);
        if (c == "X45()") break;
    }
    return out;
}

std::string Lend(const Track& t, int id) {
    const std::string size = std::to_string(t.packedSize());
    return "X41(block" + size + "," + size + "," + std::to_string(id) + ")";
}

using Start = TransportTest;

TEST_F(Start, HandsEveryTrackOverWithItsPlaceAndAdjustments) {
    const Track& conductor = AddTrack(0, "00 FF 51 03 07 A1 20  00 FF 58 04 04 02 18 08");
    Track& delayed = AddTrack(1, "00 90 3C 40  60 80 3C 00");
    delayed.delay = 960;
    delayed.transpose = 2;
    delayed.velocityAdjust = -3;
    Track& looped = AddTrack(2, "00 91 40 40  83 60 81 40 00");  // endTime 480
    looped.loops = 3;
    looped.muted = 1;
    transport->OnPosition(480);
    ASSERT_TRUE(transport->StartTransport(false)) << testing::PrintToString(host.Texts());

    const std::vector<std::string> expected = {
        // The conductor's only play lies before the start: it is placed past its end.
        "X38(7,0,120)", "X22(13,0)", Lend(conductor, 0), "X38(37,0,0)", "X38(39,0,0)",
        "X38(36,0,0)", "X38(40,0,1)",
        // Track 1 waits out the rest of its delay.
        "X38(7,0,0)", "X22(13,0)", Lend(delayed, 1), "X38(37,1,2)", "X38(39,1,-3)", "X38(36,1,480)",
        "X38(40,1,1)",
        // Track 2, muted, is at the beginning of its second play, with two plays left.
        "X38(7,0,0)", "X22(13,255)", Lend(looped, 2), "X38(37,2,0)", "X38(39,2,0)", "X38(36,2,0)",
        "X38(40,2,2)",
        // Then the start position, and the start.
        "X38(7,0,480)", "X45()"};
    EXPECT_EQ(HandOver(CallLog()), expected);
    EXPECT_TRUE(transport->Playing());
    EXPECT_TRUE(transport->Busy());
    EXPECT_EQ(transport->PlayStart(), 480u);
}

}  // namespace
}  // namespace cx::transport_test
