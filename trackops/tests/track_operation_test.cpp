// The frame of the whole-track operations: which tracks they visit, the undo bracket around
// them, the meter, and memory running out before anything changed.
#include <gtest/gtest.h>

#include <functional>

#include "song/memory.h"
#include "trackops/tests/op_test_support.h"
#include "trackops/timing_ops.h"
#include "trackops/value_ops.h"

namespace cx::op_test {
namespace {

using Region = OperationRegion;
using Op = std::function<OpReport(Song&, const std::vector<int>&, Region)>;

// Puts each whole-track operation through the same checks: one Undo restores the tracks, a second
// brings the change back, a selection confines the work to the current track, and a lack of memory
// leaves the song alone. kOps wraps the operations in one signature, with the parameters fixed
// inside, and FrameTest runs its tests once per entry. Busy supplies tracks with enough variety
// for each entry to have something to change. The last two tests use Transpose alone to check the
// meter and an empty list of tracks.
struct NamedOp {
    const char* name;
    Op run;
};

// The parameters must alter Busy tracks, both as a whole and in their selected events, because the
// tests expect the track to be reported as changed.
const NamedOp kOps[] = {
    {"Quantize",
     [](Song& s, const std::vector<int>& t, Region r) {
         return Quantize(s, t, r, {60, 100, LengthRule::Aligned});
     }},
    {"Swing",
     [](Song& s, const std::vector<int>& t, Region r) {
         return Swing(s, t, r, {67, 120, true});
     }},
    {"Humanize",
     [](Song& s, const std::vector<int>& t, Region r) {
         // Created anew for each call with a fixed seed, so runs do not depend on the order of the
         // tests.
         HumanizeRandom random(7);
         return Humanize(s, t, r, {30, 30, 30}, random);
     }},
    {"Transpose",
     [](Song& s, const std::vector<int>& t, Region r) {
         return Transpose(s, t, r, {TransposeMode::Semitones, 5, 0, 7});
     }},
    {"TransposeInKey",
     [](Song& s, const std::vector<int>& t, Region r) {
         return Transpose(s, t, r, {TransposeMode::InKey, 0, 2, 9});
     }},
    {"Transform",
     [](Song& s, const std::vector<int>& t, Region r) {
         return Transform(s, t, r, {TransformKind::EventStartingTime, 0, 7, 3, 2});
     }},
    {"ChangeChannel",
     [](Song& s, const std::vector<int>& t, Region r) {
         return ChangeChannel(s, t, r, {5, 1, 16});
     }},
    {"FilterChannel",
     [](Song& s, const std::vector<int>& t, Region r) { return FilterChannel(s, t, r, 1, 1); }},
    {"FilterEvents",
     [](Song& s, const std::vector<int>& t, Region r) {
         return FilterEvents(s, t, r, {kFilterNote | kFilterControl, kAnyNote, kAnyController});
     }},
};

// Notes, controllers and a program change on two channels, some of them selected.
std::vector<E> Busy(uint8_t first) {
    // Every third event is a controller and the channels alternate. The selected ones are 1, 5, 9
    // and so on, all odd, so they share the second channel and include notes as well as
    // controllers.
    std::vector<E> events;
    for (uint32_t i = 0; i < 24; ++i)
        events.push_back({i * 37, uint8_t((i % 3 == 0 ? 0xB0 : 0x90) | (i % 2)), uint8_t(first + i),
                          uint8_t(40 + i), 20 + i * 3, i % 4 == 1});
    // Goes between the events at 148 and 185, which keeps the list in time order.
    events.insert(events.begin() + 5, E{150, 0xC1, 9});
    return events;
}

class FrameTest : public OpTest, public ::testing::WithParamInterface<NamedOp> {};

TEST_P(FrameTest, OneUndoRestoresEveryTrackExactlyAndASecondRedoes) {
    const int a = AddTrack(Busy(30)), b = AddTrack(Busy(50)), c = AddTrack(Busy(70));
    const auto before = std::vector{Events(a), Events(b), Events(c)};
    // The list is given out of order and without b: the report must come back ascending, and b
    // must stay untouched.
    const OpReport report = GetParam().run(*song, {c, a}, Region::EntireTracks);
    EXPECT_EQ(report.tracks, (std::vector<int>{a, c}));
    const auto after = std::vector{Events(a), Events(b), Events(c)};
    EXPECT_NE(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ((std::vector{Events(a), Events(b), Events(c)}), before);
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ((std::vector{Events(a), Events(b), Events(c)}), after);
}

TEST_P(FrameTest, SelectedEventsWorkOnTheCurrentTrackOnly) {
    const int a = AddTrack(Busy(30)), b = AddTrack(Busy(50));
    SetCurrentTrack(*song, b);
    const std::vector<E> untouched = Events(a);
    // Compared as a list of their own, because the operation may move selected events past them or
    // remove some, but must leave their values and order alone.
    std::vector<E> unselected;
    for (const E& e : Events(b))
        if (!e.selected) unselected.push_back(e);
    const OpReport report = GetParam().run(*song, {a, b}, Region::SelectedEvents);
    EXPECT_EQ(report.tracks, std::vector<int>{b});
    EXPECT_EQ(Events(a), untouched);
    std::vector<E> stillUnselected;
    for (const E& e : Events(b))
        if (!e.selected) stillUnselected.push_back(e);
    EXPECT_EQ(stillUnselected, unselected);
}

TEST_P(FrameTest, NoMemoryForTheUndoCopyChangesNothing) {
    const int a = AddTrack(Busy(30)), b = AddTrack(Busy(50));
    const auto before = std::vector{Events(a), Events(b)};
    // Enough for the first track's copy, not the second's.
    int copies = 0;
    // Requests below 240 bytes pass uncounted, since the || stops there. Of the larger ones the
    // first is granted and later ones are refused.
    SetAllocationGate([&](size_t bytes) { return bytes < 12 * 20 || ++copies < 2; });
    const OpReport report = GetParam().run(*song, {a, b}, Region::EntireTracks);
    // Has to be lifted before the checks, which allocate for themselves; it also refers to the
    // local counter.
    SetAllocationGate(nullptr);
    EXPECT_TRUE(report.Failed());
    EXPECT_EQ((std::vector{Events(a), Events(b)}), before);
    EXPECT_EQ(report.messages.Texts(), std::vector<std::string>{kMsgNoMemoryForUndo});
    // The first track's copy was made, yet it must not remain as something to undo.
    EXPECT_FALSE(UndoAvailable(*song));
}

INSTANTIATE_TEST_SUITE_P(Operations, FrameTest, ::testing::ValuesIn(kOps),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(OpTest, TheFrameShowsProgressPerTrackAndTheWaitCursor) {
    const int a = AddTrack(Busy(30)), b = AddTrack(Busy(50));
    Transpose(*song, {a, b}, Region::EntireTracks, {TransposeMode::Semitones, 1, 0, 7});
    // The range is the number of tracks and the position rises after each one; the last two
    // entries put the meter back to zero.
    EXPECT_EQ(host.meter,
              (std::vector<std::string>{"range 2", "pos 0", "pos 1", "pos 2", "range 0", "pos 0"}));
    EXPECT_EQ(notices->Of(ChangeKind::TrackChanged).size(), 2u);
}

TEST_F(OpTest, NoSelectedTrackLeavesTheLastUndoAlone) {
    const int a = AddTrack(Busy(30));
    Transpose(*song, {a}, Region::EntireTracks, {TransposeMode::Semitones, 1, 0, 7});
    host.Clear();
    notices->Clear();
    // An empty list must return before the undo bracket opens, so the Undo of the first Transpose
    // survives and the meter never moves.
    const OpReport report =
        Transpose(*song, {}, Region::EntireTracks, {TransposeMode::Semitones, 1, 0, 7});
    EXPECT_FALSE(report.Changed());
    EXPECT_TRUE(UndoAvailable(*song));
    EXPECT_TRUE(host.meter.empty());
}

}  // namespace
}  // namespace cx::op_test
