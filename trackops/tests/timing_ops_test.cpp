// Quantize, Swing and Humanize on small tracks.
#include <gtest/gtest.h>

#include "song/helpers.h"
#include "trackops/tests/op_test_support.h"
#include "trackops/timing_ops.h"

namespace cx::op_test {
namespace {

using Region = OperationRegion;

// Runs Quantize, Swing and Humanize on tracks of a few events and compares the whole event list
// with the one expected. The Quantize and Swing cases are tables of parameters with the events
// before and after, each run on a fresh track by one parameterized body. The Humanize tests depend
// on a generator with a fixed start: the expected events are worked out by a second generator that
// makes the same draws in the same order, so a change in the order of the passes shows up as wrong
// events.
struct QuantizeCase {
    const char* name;
    QuantizeParams params;
    Region region;
    std::vector<E> before, after;
};

class QuantizeTest : public OpTest, public ::testing::WithParamInterface<QuantizeCase> {};

TEST_P(QuantizeTest, MovesTimesAndLengths) {
    const QuantizeCase& c = GetParam();
    const int t = AddTrack(c.before);
    // Set for each case, though only FromToEnds works on this region. The cases on entire tracks
    // have events outside 100 to 200, such as 89 and 22, which must move all the same.
    song->fromTime = 100;
    song->toTime = 200;
    const OpReport report = Quantize(*song, {t}, c.region, c.params);
    // Each case has to change something to pass here, if only a length as in AlignedShortNote,
    // because the report lists the changed track.
    EXPECT_EQ(report.tracks, std::vector<int>{t});
    EXPECT_EQ(Events(t), c.after);
}

// With an interval of 60, 89 goes down to 60 and 90, exactly halfway, goes up to 120. Half
// accuracy covers half the way: 130 is 10 from 120 and stops at 125. An aligned length ends one
// tick before a grid line and fills at least one interval, so 10 becomes 59 and 100 becomes 119;
// from 0 at half accuracy it gets 29 of the 59. Equal sets 59 for notes only, and the controller
// keeps its 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuantizeTest,
    ::testing::Values(
        QuantizeCase{"FullAccuracy",
                     {60, 100, LengthRule::Unaffected},
                     Region::EntireTracks,
                     {{89, 0x90, 60, 64, 10}, {90, 0x90, 62, 64, 10}, {130, 0x90, 64, 64, 10}},
                     {{60, 0x90, 60, 64, 10}, {120, 0x90, 62, 64, 10}, {120, 0x90, 64, 64, 10}}},
        QuantizeCase{"HalfAccuracy",
                     {60, 50, LengthRule::Unaffected},
                     Region::EntireTracks,
                     {{130, 0xB0, 7, 100}},
                     {{125, 0xB0, 7, 100}}},
        // half = 23: 22 goes up to 45 although 0 is nearer.
        QuantizeCase{"OddInterval",
                     {45, 100, LengthRule::Unaffected},
                     Region::EntireTracks,
                     {{22, 0x90, 60, 64, 10}},
                     {{45, 0x90, 60, 64, 10}}},
        QuantizeCase{"AlignedShortNote",
                     {60, 100, LengthRule::Aligned},
                     Region::EntireTracks,
                     {{0, 0x90, 60, 64, 10}, {60, 0x90, 60, 64, 100}},
                     {{0, 0x90, 60, 64, 59}, {60, 0x90, 60, 64, 119}}},
        QuantizeCase{"AlignedZeroLengthHalfAccuracy",
                     {60, 50, LengthRule::Aligned},
                     Region::EntireTracks,
                     {{0, 0x90, 60, 64, 0}},
                     {{0, 0x90, 60, 64, 29}}},
        QuantizeCase{"EqualIgnoresAccuracy",
                     {60, 10, LengthRule::Equal},
                     Region::EntireTracks,
                     {{0, 0x90, 60, 64, 7}, {0, 0xB0, 7, 1, 7}},
                     {{0, 0x90, 60, 64, 59}, {0, 0xB0, 7, 1, 7}}},
        // Both ends of From/To belong to the region; 99 and 201 stay where they are.
        QuantizeCase{
            "FromToEnds",
            {60, 100, LengthRule::Unaffected},
            Region::InsideFromTo,
            {{99, 0x90, 1, 1, 1}, {100, 0x90, 2, 1, 1}, {200, 0x90, 3, 1, 1}, {201, 0x90, 4, 1, 1}},
            {{99, 0x90, 1, 1, 1},
             {120, 0x90, 2, 1, 1},
             {180, 0x90, 3, 1, 1},
             {201, 0x90, 4, 1, 1}}},
        // A selected event quantized past an unselected one is sorted after it.
        QuantizeCase{"SelectedPassesUnselected",
                     {60, 100, LengthRule::Unaffected},
                     Region::SelectedEvents,
                     {{50, 0x90, 1, 1, 1, true}, {55, 0x90, 2, 1, 1}, {60, 0x90, 3, 1, 1}},
                     {{55, 0x90, 2, 1, 1}, {60, 0x90, 1, 1, 1, true}, {60, 0x90, 3, 1, 1}}}),
    [](const auto& c) { return std::string(c.param.name); });

struct SwingCase {
    const char* name;
    SwingParams params;
    std::vector<E> before, after;
};

class SwingTest : public OpTest, public ::testing::WithParamInterface<SwingCase> {};

TEST_P(SwingTest, StretchesTheFirstHalfOfEachInterval) {
    const SwingCase& c = GetParam();
    const int t = AddTrack(c.before);
    // The outcome is judged by the events alone; FiftyPercentKeepsTimes and OneTickGrid expect
    // them unchanged.
    Swing(*song, {t}, Region::EntireTracks, c.params);
    EXPECT_EQ(Events(t), c.after);
}

// At 67 percent of 120 the midpoint 60 moves to 80, so the first half stretches by 80/60 and the
// second shrinks by 40/60: 90 becomes 80 + 30 * 40 / 60 = 100. Lengths scale the same way and lose
// their fraction, 59 becoming 78 in the first half and 39 in the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwingTest,
    ::testing::Values(
        SwingCase{"Eighths",
                  {67, 120, false},
                  {{0, 0xB0, 1}, {60, 0xB0, 2}, {90, 0xB0, 3}, {120, 0xB0, 4}, {180, 0xB0, 5}},
                  {{0, 0xB0, 1}, {80, 0xB0, 2}, {100, 0xB0, 3}, {120, 0xB0, 4}, {200, 0xB0, 5}}},
        SwingCase{"Durations",
                  {67, 120, true},
                  {{0, 0x90, 60, 64, 59}, {60, 0x90, 62, 64, 59}},
                  {{0, 0x90, 60, 64, 78}, {80, 0x90, 62, 64, 39}}},
        // Without durations the first note now overlaps the second.
        SwingCase{"DurationsOff",
                  {67, 120, false},
                  {{0, 0x90, 60, 64, 59}, {60, 0x90, 62, 64, 59}},
                  {{0, 0x90, 60, 64, 59}, {80, 0x90, 62, 64, 59}}},
        SwingCase{"FiftyPercentKeepsTimes",
                  {50, 120, true},
                  {{0, 0x90, 60, 64, 30}, {45, 0x90, 62, 64, 30}, {97, 0x90, 64, 64, 10}},
                  {{0, 0x90, 60, 64, 30}, {45, 0x90, 62, 64, 30}, {97, 0x90, 64, 64, 10}}},
        // Triplet eighths on a quarter-note grid: the first half stretches, the rest shrinks.
        SwingCase{"Triplets",
                  {75, 120, false},
                  {{0, 0x90, 1}, {40, 0x90, 2}, {80, 0x90, 3}, {120, 0x90, 4}},
                  {{0, 0x90, 1}, {60, 0x90, 2}, {100, 0x90, 3}, {120, 0x90, 4}}},
        SwingCase{"OneTickGrid", {75, 1, true}, {{7, 0x90, 1, 1, 5}}, {{7, 0x90, 1, 1, 5}}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(OpTest, SwingAlwaysSortsAndKeepsTheOrderOfEqualTimes) {
    // Only 59 lies in the region; it swings to 88, past the two untouched events at 70.
    const int t = AddTrack({{59, 0xB0, 1}, {70, 0xB0, 2}, {70, 0xB0, 3}});
    song->fromTime = 0;
    song->toTime = 60;
    Swing(*song, {t}, Region::InsideFromTo, {75, 120, false});
    // 59 * 90 / 60 is 88.5 and is cut to 88. Controllers 2 and 3 share time 70, so a sort that is
    // not stable could swap them.
    EXPECT_EQ(Events(t), (std::vector<E>{{70, 0xB0, 2}, {70, 0xB0, 3}, {88, 0xB0, 1}}));
}

// A default-constructed generator must repeat this sequence. The Humanize tests below rely on 41
// being its first draw.
TEST(HumanizeRandomTest, StartsWhereTheProgramStarts) {
    HumanizeRandom random;
    EXPECT_EQ(random.Draw(), 41);
    EXPECT_EQ(random.Draw(), 18467);
    EXPECT_EQ(random.Draw(), 6334);
    EXPECT_EQ(random.Draw(), 26500);
}

// Seven draws are expected: one per event for the start time, then one per note for velocity, then
// one per note for length. The controller takes part in the first pass only.
TEST_F(OpTest, HumanizeDrawsPerEventInPassOrderAndKeepsLimits) {
    const int t = AddTrack({{0, 0x90, 60, 127, 1}, {5, 0x90, 62, 1, 1}, {10, 0xB0, 7, 5, 9}});
    HumanizeRandom random;
    Humanize(*song, {t}, Region::EntireTracks, {10, 20, 30}, random);
    // The same draws by hand: three for the start times, two each for velocity and length.
    HumanizeRandom replay;
    // Maps a draw onto -v to v: a draw of 0 gives -v and one of 32767 gives v. For v = 10 the
    // first draw, 41, scales to 0 and yields -10.
    auto r = [&](int64_t v) {
        return int64_t{MulDivUnsigned(uint32_t(replay.Draw()), uint32_t(2 * v), 32767)} - v;
    };
    // The declarators are evaluated from left to right, which keeps the draws in event order. The
    // second draw, 18467, scales to 11 of 20 and yields +1, so t1 is 6.
    const int64_t t0 = std::max<int64_t>(0 + r(10), 0), t1 = 5 + r(10),
                  t2 = std::max<int64_t>(10 + r(10), 0);
    ASSERT_EQ(t0, 0);  // 41 draws -10: piled up at the song start
    std::vector<E> expected{{uint32_t(t0), 0x90, 60, 127, 1},
                            {uint32_t(t1), 0x90, 62, 1, 1},
                            {uint32_t(t2), 0xB0, 7, 5, 9}};
    // The third draw puts the controller at 3 or 4, ahead of the second note at 6, so the expected
    // list has to be sorted before it can match the track.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const E& a, const E& b) { return a.time < b.time; });
    // The notes start at the limits, velocities 127 and 1, so the clamp to 1 to 127 matters. Other
    // events are skipped before r is called, since an extra draw would shift the ones that follow.
    for (E& e : expected) {
        if (e.status != 0x90) continue;
        e.data2 = uint8_t(std::clamp<int64_t>(e.data2 + r(20), 1, 127));
    }
    // A note keeps at least one tick. The sum is 64-bit and signed, so a negative result reaches
    // the max instead of wrapping around.
    for (E& e : expected) {
        if (e.status != 0x90) continue;
        e.value = uint32_t(std::max<int64_t>(e.value + r(30), 1));
    }
    EXPECT_EQ(Events(t), expected);
}

// Empty parameters must not use up a draw, so the next one is still 41. The meter runs through its
// one track even though the report lists no changed track.
TEST_F(OpTest, HumanizeWithNoVariationStillRunsItsFrame) {
    const int t = AddTrack({{0, 0x90, 60, 64, 10}});
    HumanizeRandom random;
    const OpReport report = Humanize(*song, {t}, Region::EntireTracks, {}, random);
    EXPECT_TRUE(report.tracks.empty());
    EXPECT_EQ(random.Draw(), 41);
    EXPECT_EQ(host.meter,
              (std::vector<std::string>{"range 1", "pos 0", "pos 1", "range 0", "pos 0"}));
}

// At 120 ticks per beat 60 matches a listed note value and 61 matches none, hence -1. At 96 the
// default interval of 48 is half a beat and the maximum of 384 is four beats.
TEST_F(OpTest, NoteValuesFollowTheTimebase) {
    EXPECT_EQ(NoteValueTicks(120, kNoteValues[0].divisor), 480);
    EXPECT_EQ(NoteValueIndex(120, 60), 3);
    EXPECT_EQ(NoteValueIndex(120, 61), -1);
    EXPECT_EQ(QuantizeDefaults(96).interval, 48);
    EXPECT_EQ(QuantizeIntervalRange(96).max, 384);
}

}  // namespace
}  // namespace cx::op_test
