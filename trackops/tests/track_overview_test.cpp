// Track Select, Track Adjustments and Track Information on small tracks.
#include <gtest/gtest.h>

#include "patches/patch_names.h"
#include "trackops/tests/op_test_support.h"
#include "trackops/track_overview.h"

namespace cx::op_test {
namespace {

// Checks the selection of events by criteria, the adjustments kept with each track, and the lines
// that describe a track. The selection cases start from the full ranges that ResetSelectRanges
// sets for an event type, narrow them where needed through small helpers, and compare one flag per
// event. Adjustments are first only stored with the tracks, then written into the events, and both
// can be undone.
TrackSelectParams Criteria(int type, uint16_t tpb = 120) {
    TrackSelectParams p;
    p.type = type;
    ResetSelectRanges(p, tpb);
    return p;
}

struct SelectCase {
    const char* name;
    TrackSelectParams params;
    std::vector<E> before;
    std::vector<bool> selected;
};

class SelectTest : public OpTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectTest, MarksTheEventsThatMeetTheCriteria) {
    const SelectCase& c = GetParam();
    const int t = AddTrack(c.before);
    // The current track is the one SelectTrackEvents works on, as it is given no track. The
    // recount follows because the case may bring events that are already selected.
    song->currentTrack = t;
    RecountSelection(*song);
    SelectTrackEvents(*song, c.params);
    std::vector<bool> got;
    for (const E& e : Events(t)) got.push_back(e.selected);
    EXPECT_EQ(got, c.selected);
    // Selecting events is not a change that Undo could take back.
    EXPECT_FALSE(UndoAvailable(*song));
}

// Bounds count from the centre of the wheel, so 0 is the rest position and 8191 the top.
TrackSelectParams Wheel(int32_t low, int32_t high) {
    TrackSelectParams p = Criteria(10);
    p.low = low;
    p.high = high;
    return p;
}
// Bounds are whole beats per minute, while the events hold hundredths of them.
TrackSelectParams Tempo(int32_t low, int32_t high) {
    TrackSelectParams p = Criteria(0);
    p.low = low;
    p.high = high;
    return p;
}
// Channels count from 1, so 2 matches the status byte 0x91.
TrackSelectParams NotesOn(int32_t lowChannel, int32_t highChannel, bool add) {
    TrackSelectParams p = Criteria(kSelectNoteEvents);
    p.lowChannel = lowChannel;
    p.highChannel = highChannel;
    p.addToExisting = add;
    return p;
}

// The wheel bytes 127, 63 make 63 * 128 + 127 = 8191, one below the centre of 8192, and fall
// outside; 0, 64 is the centre itself. A tempo of 12099 still counts as 120, and 12100 is 121.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectTest,
    ::testing::Values(
        SelectCase{"EveryNote",
                   Criteria(kSelectNoteEvents),
                   {{0, 0x90, 0, 1, 1}, {5, 0xC0, 1}, {9, 0x9F, 127, 127, 9999 * 120}},
                   {true, false, true}},
        SelectCase{"WheelAboveTheCentre",
                   Wheel(0, 8191),
                   {{0, 0xE0, 127, 63}, {1, 0xE0, 0, 64}, {2, 0xE0, 127, 127}},
                   {false, true, true}},
        SelectCase{"TempoByWholeBeats",
                   Tempo(120, 120),
                   {{0, 0x00, 0, 0, 11999},
                    {1, 0x00, 0, 0, 12000},
                    {2, 0x00, 0, 0, 12099},
                    {3, 0x00, 0, 0, 12100}},
                   {false, true, true, false}},
        SelectCase{"ReplacesTheSelection",
                   NotesOn(2, 2, false),
                   {{0, 0x90, 60, 1, 1, true}, {1, 0x91, 60, 1, 1}},
                   {false, true}},
        SelectCase{"AddsToTheSelection",
                   NotesOn(2, 2, true),
                   {{0, 0x90, 60, 1, 1, true}, {1, 0x91, 60, 1, 1}},
                   {true, true}}),
    [](const auto& param) { return std::string(param.param.name); });

// The longest length is 9999 beats in ticks. The second data range begins at 1 for notes but at 0
// for controllers, and a single reversed pair is enough to fail the check.
TEST(SelectRanges, ApplyNeedsEveryPairInOrder) {
    TrackSelectParams p = Criteria(kSelectNoteEvents);
    EXPECT_TRUE(SelectPairsInOrder(p));
    EXPECT_EQ(p.highLength, 9999u * 120);
    EXPECT_EQ(p.low2, 1);
    p.low2 = 100;
    p.high2 = 99;
    EXPECT_FALSE(SelectPairsInOrder(p));
    EXPECT_EQ(Criteria(7).low2, 0);  // data of controllers from 0
}

TEST_F(OpTest, AdjustmentsGoToEverySelectedTrackAndUndoTakesThemBack) {
    const int a = AddTrack({{0, 0xC0, 1}});
    const int b = AddTrack({{0, 0xC0, 2}});
    const int c = AddTrack({{0, 0xC0, 3}});
    song->tracks[b].loops = 4;
    song->currentTrack = b;
    // With the current track b in the list its 4 loops are shown; without it the value is 1, as a
    // and c have.
    EXPECT_EQ(AdjustmentsToShow(*song, {a, b, c}).loops, 4);
    EXPECT_EQ(AdjustmentsToShow(*song, {a, c}).loops, 1);
    const TrackAdjustments adj{-5, 12, 3, 240};
    SetAdjustments(*song, {a, b, c}, adj);
    for (const int t : {a, b, c}) EXPECT_EQ(AdjustmentsToShow(*song, {t}), adj);
    // One Undo covers the three tracks and gives b its own 4 loops back, not the default.
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(AdjustmentsToShow(*song, {b}), (TrackAdjustments{0, 0, 4, 0}));
    EXPECT_EQ(AdjustmentsToShow(*song, {a}), TrackAdjustments{});
}

TEST_F(OpTest, PermanentAdjustmentsGoIntoTheEventsAndReset) {
    const std::vector<E> events = {{0, 0x90, 60, 100, 480}, {479, 0xC0, 1}};
    const int t = AddTrack(events);
    ASSERT_EQ(song->tracks[t].endTime, 480u);
    // Velocity 100 + 27 reaches 127 and key 60 - 12 is 48. The second loop starts one track
    // length, 480, after the first, and the offset of 10 is added to each: 479 becomes 489 and
    // then 969.
    MakeAdjustmentsPermanent(*song, {t}, {27, -12, 2, 10});
    EXPECT_EQ(
        Events(t),
        (std::vector<E>{
            {10, 0x90, 48, 127, 480}, {489, 0xC0, 1}, {490, 0x90, 48, 127, 480}, {969, 0xC0, 1}}));
    // The stored values must return to their defaults, or they would apply on top of the events
    // that now contain them.
    EXPECT_EQ(AdjustmentsToShow(*song, {t}), TrackAdjustments{});
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(Events(t), events);
}

TEST_F(OpTest, InformationSumsUpTheTrack) {
    // The low digit 9 of the status is shown as channel 10. The notes at 0 and 60 last 120 ticks
    // and overlap, which gives two simultaneous notes; the one at 480 sounds alone.
    const int t = AddTrack({{0, 0xC9, 0, kNoBank},
                            {0, 0x99, 36, 100, 120},
                            {60, 0x99, 40, 100, 120},
                            {480, 0x99, 38, 100, 120}});
    const std::array<std::string, 6> lines = TrackInformation(*song, t, NumbersOnly(), 1);
    EXPECT_EQ(lines[0], "Events on MIDI Channel: 10");
    EXPECT_EQ(lines[2], std::to_string(song->tracks[t].eventCount) + " events and " +
                            std::to_string(song->tracks[t].packedSize()) + " bytes in track");
    EXPECT_GT(song->tracks[t].packedSize(), 0u);
    EXPECT_EQ(lines[3], "Polyphonic Track, 2 Simultaneous Notes");
    // Compares just the 17 characters of the fixed wording, not the note names after it.
    EXPECT_EQ(lines[4].substr(0, 17), "Notes range from ");
    EXPECT_EQ(lines[5], "Patch: 1");
    // A tempo event belongs to no channel, so this track has an event and still reports no
    // channel, notes or patches.
    const int empty = AddTrack({{0, 0x00, 0, 0, 12000}});
    const std::array<std::string, 6> none = TrackInformation(*song, empty, NumbersOnly(), 1);
    EXPECT_EQ(none[0], "No MIDI Channel Events");
    EXPECT_EQ(none[3], "No notes in track");
    EXPECT_EQ(none[4], "");
    EXPECT_EQ(none[5], "No Patches Selected");
}

}  // namespace
}  // namespace cx::op_test
