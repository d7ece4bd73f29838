/*
 * Checks how events of the current track are marked and unmarked, singly, by range, by toggling
 * and by matching values. A mark is a flag on the event itself, while the song also keeps a count
 * and the first and last marked index, so the two must agree after each operation. The fixture
 * fills track 0 with 20 events, the tests change the selection, and ExpectState compares the flags
 * with the kept numbers. A log subscribed to the song shows which operations announce their
 * changes and which stay silent.
 */
#include <gtest/gtest.h>

#include <memory>

#include "options/settings.h"
#include "song/song.h"
#include "song/testing/notice_log.h"
#include "song/testing/test_host.h"

namespace cx {
namespace {

// The current track holds `n` events at times 0, 10, 20, ...
class Selection : public ::testing::Test {
  protected:
    void SetUp() override {
        notices.reset();  // leaves the old song first
        song = std::make_unique<Song>();
        notices = std::make_unique<NoticeLog>(*song);
        Track& t = song->tracks[0];
        // The array and noteCount are set separately; only the first noteCount events belong to
        // the track.
        t.notes.emplace(20);
        t.noteCount = 20;
        for (uint32_t i = 0; i < 20; ++i)
            (*t.notes)[i] = Event{i * 10, 0x90, uint8_t(40 + i), 64, 0, 5};
        song->trackCount = 1;
        host.Clear();
        notices->Clear();
    }

    std::vector<uint32_t> Marked() const {
        std::vector<uint32_t> out;
        const Track& t = song->tracks[0];
        for (uint32_t i = 0; i < t.noteCount; ++i)
            if ((*t.notes)[i].Selected()) out.push_back(i);
        return out;
    }
    // Finds the marks by scanning the flags, so a kept count or range that has drifted from them
    // is caught. With nothing marked, first and last are both 0.
    void ExpectState(std::vector<uint32_t> marked, uint32_t first, uint32_t last) {
        EXPECT_EQ(Marked(), marked);
        EXPECT_EQ(song->selection.count, marked.size());
        EXPECT_EQ(song->selection.first, first);
        EXPECT_EQ(song->selection.last, last);
    }

    TestHost host;
    std::unique_ptr<Song> song;
    // Declared after the song so that it is destroyed before it.
    std::unique_ptr<NoticeLog> notices;
};

TEST_F(Selection, SelectEventWidensAndAnnouncesEachChange) {
    // Four calls give two notices: marking event 7 again changes nothing, and index 20 equals
    // noteCount, so it is no event.
    SelectEvent(*song, 7);
    SelectEvent(*song, 3);
    SelectEvent(*song, 7);   // already marked
    SelectEvent(*song, 20);  // outside
    ExpectState({3, 7}, 3, 7);
    EXPECT_EQ(notices->Of(ChangeKind::EventSelection),
              (std::vector<SongChange>{SongChange::ForEvent(ChangeKind::EventSelection, 0, 7),
                                       SongChange::ForEvent(ChangeKind::EventSelection, 0, 3)}));
}

// The first index is the anchor and keeps its state; the second is included, in either direction.
// From 10 to 5 that marks 5 to 9. A range that leaves the array is ignored as a whole, not cut to
// fit.
TEST_F(Selection, SelectRangeExcludesTheAnchor) {
    SelectRange(*song, 10, 10, true);
    ExpectState({}, 0, 0);
    SelectRange(*song, 10, 5, true);
    ExpectState({5, 6, 7, 8, 9}, 5, 9);
    SelectRange(*song, 5, 7, false);  // unmarks 6 and 7
    ExpectState({5, 8, 9}, 5, 9);
    SelectRange(*song, 4, 8, false);  // unmarks 5 and 8: first moves to 9
    ExpectState({9}, 9, 9);
    SelectRange(*song, 2, 30, true);  // outside the array
    ExpectState({9}, 9, 9);
}

// The range itself is valid, but without marks there is nothing to change or announce.
TEST_F(Selection, DeselectionWithNothingSelectedDoesNothing) {
    SelectRange(*song, 0, 5, false);
    ExpectState({}, 0, 0);
    EXPECT_TRUE(notices->all.empty());
}

// Removing an end moves that bound to the nearest mark left: without 2, first becomes 5.
TEST_F(Selection, ToggleShrinksTheRangeFromBothEnds) {
    for (uint32_t i : {2u, 5u, 9u}) ToggleSelect(*song, i);
    ExpectState({2, 5, 9}, 2, 9);
    ToggleSelect(*song, 2);
    ExpectState({5, 9}, 5, 9);
    ToggleSelect(*song, 9);
    ExpectState({5}, 5, 5);
    ToggleSelect(*song, 5);
    ExpectState({}, 0, 0);
    EXPECT_EQ(notices->Of(ChangeKind::EventSelection).size(), 6u);
}

TEST_F(Selection, DeselectAllSweepsAStaleRange) {
    SelectEvent(*song, 4);
    SelectEvent(*song, 6);
    (*song->tracks[0].notes)[15].flags |= kSelectedFlag;  // a mark outside the kept range
    // The count now says 3 while the range 4 to 6 holds two marks, so DeselectAll has to look
    // beyond the range to reach event 15.
    ++song->selection.count;
    host.Clear();
    notices->Clear();
    DeselectAll(*song);
    ExpectState({}, 0, 0);
    EXPECT_EQ(notices->Of(ChangeKind::EventSelection).size(), 3u);
}

TEST_F(Selection, ClearSelectionIsSilentAndRecountRebuilds) {
    (*song->tracks[0].notes)[3].flags |= kSelectedFlag;
    (*song->tracks[0].notes)[11].flags |= kSelectedFlag;
    RecountSelection(*song);
    ExpectState({3, 11}, 3, 11);
    EXPECT_EQ(FirstSelected(*song), 3u);
    ClearSelection(*song);
    ExpectState({}, 0, 0);
    // The log was not emptied in between, so this covers RecountSelection as well as
    // ClearSelection.
    EXPECT_TRUE(notices->all.empty());
}

TEST_F(Selection, SelectMatchingTestsEachTypesValues) {
    Track& t = song->tracks[0];
    const Event events[] = {
        {0, 0x00, 0, 0, 0, 12000},  {0, 0x00, 0, 0, 0, 12099}, {0, 0x00, 0, 0, 0, 12100},
        {10, 0x93, 60, 100, 0, 50}, {20, 0x93, 60, 20, 0, 50}, {30, 0x94, 60, 100, 0, 50},
        {40, 0xB3, 7, 100, 0, 0},   {50, 0xE3, 0, 64, 0, 0},   {60, 0xE3, 1, 64, 0, 0},
        {70, 0x20, 1, 0, 0x80, 0},
    };
    // The array still has 20 elements; the lower count keeps the old ones behind these out of the
    // match.
    t.noteCount = std::size(events);
    std::copy(std::begin(events), std::end(events), t.notes->begin());
    RecountSelection(*song);

    struct Case {
        const char* what;
        MatchRanges ranges;
        std::vector<uint32_t> marked;
    } cases[] = {
        {"tempo 120..120", {0x00, 0, kOpenEnd, 0, 15, 120, 120}, {0, 1}},
        {"notes ch 4 loud", {0x90, 0, kOpenEnd, 3, 3, 60, 60, 0, 100, 50, 127}, {3}},
        {"notes any channel", {0x90, 0, kOpenEnd, 0, 15, 0, 127, 0, 100, 0, 127}, {3, 4, 5}},
        {"notes too short", {0x90, 0, kOpenEnd, 0, 15, 0, 127, 51, 100, 0, 127}, {}},
        {"control 7", {0xB0, 0, kOpenEnd, 0, 15, 7, 7, 0, 0, 0, 127}, {6}},
        {"pitch wheel centre", {0xE0, 0, kOpenEnd, 0, 15, 8192, 8192}, {7}},
        {"time range", {0x90, 15, 35, 0, 15, 0, 127, 0, kOpenEnd, 0, 127}, {4, 5}},
        {"text, already marked", {0x20, 0, kOpenEnd, 0, 15, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        // Each case begins with only event 9 marked, to show that matching adds to a selection and
        // counts an earlier mark once.
        ClearSelection(*song);
        (*t.notes)[9].flags |= kSelectedFlag;
        RecountSelection(*song);
        SelectMatching(*song, c.ranges);
        std::vector<uint32_t> expected = c.marked;
        expected.push_back(9);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Marked(), expected) << c.what;
        EXPECT_EQ(song->selection.count, expected.size()) << c.what;
        EXPECT_EQ(song->selection.first, expected.front()) << c.what;
    }
}

}  // namespace
}  // namespace cx
