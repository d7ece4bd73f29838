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

// Milliseconds of n ticks at 120 beats per minute and 120 ticks per beat, as the engine
// computes them; every song starts one MIDI clock (5 ticks) early.
constexpr int64_t SongMs(int64_t ticks) {
    return (5 + ticks) * 500000 / 120000;
}

using Start = TransportTest;

TEST_F(Start, EveryTrackSoundsFromItsPlaceWithItsAdjustments) {
    AddTrack(0, "00 FF 51 03 07 A1 20  00 FF 58 04 04 02 18 08");
    Track& delayed = AddTrack(1, "00 90 3C 40  60 80 3C 00");
    delayed.delay = 960;
    delayed.transpose = 2;
    delayed.velocityAdjust = -3;
    Track& looped = AddTrack(2, "00 91 40 40  83 60 81 40 00");  // endTime 480
    looped.loops = 3;
    Track& muted = AddTrack(3, "00 92 45 40  60 82 45 00");
    muted.muted = 1;
    transport->OnPosition(480);
    const int64_t started = TestExports().Now();
    ASSERT_TRUE(transport->StartTransport(false)) << testing::PrintToString(host.Texts());
    EXPECT_EQ(transport->PlayStart(), 480u);
    EXPECT_TRUE(transport->Playing());
    Advance(6000);

    const std::vector<Due> expected = {
        // Track 2 is at the beginning of its second play, with two plays left.
        {SongMs(0), Msg(0x91, 0x40, 0x40)},
        // Track 1 waits out the rest of its delay, transposed and softer.
        {SongMs(480), Msg(0x90, 0x3E, 0x3D)},
        {SongMs(480), Msg(0x81, 0x40, 0)},
        {SongMs(480), Msg(0x91, 0x40, 0x40)},
        {SongMs(576), Msg(0x80, 0x3E, 0)},
        {SongMs(960), Msg(0x81, 0x40, 0)},
        // The muted track 3 sounds nothing.
    };
    EXPECT_EQ(Relative(0, started), expected);
    EXPECT_FALSE(transport->Playing());
    EXPECT_TRUE(SentMessages(1).empty());
}

}  // namespace
}  // namespace cx::transport_test
