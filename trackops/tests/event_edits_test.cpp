// The four primitive event edits as a table of tracks before and after, with the program
// messages each sends and the one Undo that takes it back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/testing/notice_log.h"
#include "song/testing/test_host.h"
#include "song/undo.h"
#include "trackops/event_edits.h"
#include "trackops/testing/hex_track.h"

namespace cx {
namespace {

using testing::HexTrackOf;
using testing::LoadHexTrack;
using testing::ParseHexTrack;

// The event notices a primitive sent, in order, as "changed|deleted|inserted first [only]
// [current n]".
std::string EventMessages(const NoticeLog& notices) {
    // TrackChanged is skipped because the table is about event notices: the re-sort that does not
    // notify must come out as an empty string. A kind outside the three event kinds becomes
    // "other", so an unexpected notice makes the comparison fail instead of going unseen.
    std::string out;
    for (const SongChange& c : notices.all) {
        if (c.kind == ChangeKind::TrackChanged) continue;
        if (!out.empty()) out += ", ";
        out += c.kind == ChangeKind::EventsChanged   ? "changed "
               : c.kind == ChangeKind::EventDeleted  ? "deleted "
               : c.kind == ChangeKind::EventInserted ? "inserted "
                                                     : "other ";
        out += std::to_string(c.events.first);
        if (c.events.onlyFirst) out += " only";
        if (c.currentEvent >= 0) out += " current " + std::to_string(c.currentEvent);
    }
    return out;
}

// `before` serves twice, as the track loaded before the edit and as what one Undo must give back.
// An empty `messages` means that no event notice may be sent.
struct Case {
    const char* name;
    const char* before;
    std::function<void(Song&)> edit;
    const char* after;
    const char* messages;
};

TEST(EventEdits, PrimitivesChangeTheTrackNotifyAndUndo) {
    // Times and data are hexadecimal, so 78 is tick 120 and F0 is tick 240. Two notes share 78 on
    // purpose: the place an event takes among equal times is what several cases decide.
    const char* kChord = "0/90 3C 40 77, 78/90 40 40 77, 78/90 43 40 77, F0/B0 7 64 0";
    // Writes the time and leaves the event where it is, so the track may be out of order until the
    // primitive under test puts it right. It writes to the current track while the results are
    // read from track 1, so the cases hold only with track 1 current.
    auto setTime = [](Song& s, uint32_t i, uint32_t t) {
        LockNotes(s, s.currentTrack, true)[i].time = t;
    };
    // In the messages the first number is the lowest index affected, "only" says that no other
    // event changed, and "current" is where the edited event ended up. For inserts the hint
    // decides ties: at 78, hint 1 names an event of the same time and the new event takes index 1,
    // while hint 0 names one at time 0 and the new event goes behind both 78s, at index 3.
    const Case cases[] = {
        {"re-sort later past a neighbour goes after the equal times", kChord,
         [&](Song& s) {
             // 80 lies past both events at 78, so event 0 ends at index 2. The notice still starts
             // at 0, because the events it passed moved down from there.
             setTime(s, 0, 0x80);
             ResortEvent(s, 0, true);
         },
         "78/90 40 40 77, 78/90 43 40 77, 80/90 3C 40 77, F0/B0 7 64 0", "changed 0 current 2"},
        {"re-sort onto a neighbour's time moves nothing", kChord,
         [&](Song& s) {
             // A tie with the next event is already in order, so the index stays 0 and the notice
             // covers this event alone.
             setTime(s, 0, 0x78);
             ResortEvent(s, 0, true);
         },
         "78/90 3C 40 77, 78/90 40 40 77, 78/90 43 40 77, F0/B0 7 64 0",
         "changed 0 only current 0"},
        {"re-sort earlier goes after the events not later than it", kChord,
         [&](Song& s) {
             // Moving back to 78 ties with event 2, which is not later, so the event stays at
             // index 3.
             setTime(s, 3, 0x78);
             ResortEvent(s, 3, true);
         },
         "0/90 3C 40 77, 78/90 40 40 77, 78/90 43 40 77, 78/B0 7 64 0", "changed 3 only current 3"},
        {"re-sort of an event that passed no neighbour leaves it", kChord,
         [&](Song& s) { ResortEvent(s, 1, true); }, kChord, "changed 1 only current 1"},
        {"re-sort to the front", kChord,
         [&](Song& s) {
             // Event 0 is also at time 0 and keeps its place, so the moved event takes index 1 and
             // the change starts there.
             setTime(s, 2, 0);
             ResortEvent(s, 2, true);
         },
         "0/90 3C 40 77, 0/90 43 40 77, 78/90 40 40 77, F0/B0 7 64 0", "changed 1 current 1"},
        {"re-sort without notifying", kChord,
         [&](Song& s) {
             setTime(s, 0, 0x100);
             ResortEvent(s, 0, false);
         },
         "78/90 40 40 77, 78/90 43 40 77, F0/B0 7 64 0, 100/90 3C 40 77", ""},
        {"delete closes the gap", kChord, [](Song& s) { DeleteEvent(s, 1, true); },
         "0/90 3C 40 77, 78/90 43 40 77, F0/B0 7 64 0", "deleted 1"},
        {"delete the last event", kChord, [](Song& s) { DeleteEvent(s, 3, true); },
         "0/90 3C 40 77, 78/90 40 40 77, 78/90 43 40 77", "deleted 3"},
        {"delete past the end does nothing", kChord, [](Song& s) { DeleteEvent(s, 4, true); },
         kChord, ""},
        {"insert at a hint of the same time goes before that event", kChord,
         [](Song& s) { InsertEvent(s, ParseHexTrack("78/C0 5 FF 0")[0], 1, true); },
         "0/90 3C 40 77, 78/C0 5 FF 0, 78/90 40 40 77, 78/90 43 40 77, F0/B0 7 64 0", "inserted 1"},
        {"insert with a hint of another time goes after the equal times", kChord,
         [](Song& s) { InsertEvent(s, ParseHexTrack("78/C0 5 FF 0")[0], 0, true); },
         "0/90 3C 40 77, 78/90 40 40 77, 78/90 43 40 77, 78/C0 5 FF 0, F0/B0 7 64 0", "inserted 3"},
        {"insert without a hint past the end appends", kChord,
         [](Song& s) { InsertEvent(s, ParseHexTrack("200/C0 5 FF 0")[0], -1, true); },
         "0/90 3C 40 77, 78/90 40 40 77, 78/90 43 40 77, F0/B0 7 64 0, 200/C0 5 FF 0",
         "inserted 4"},
        {"an inserted event is not selected", kChord,
         [](Song& s) { InsertEvent(s, ParseHexTrack("0/C0* 5 FF 0")[0], 0, true); },
         "0/C0 5 FF 0, 0/90 3C 40 77, 78/90 40 40 77, 78/90 43 40 77, F0/B0 7 64 0", "inserted 0"},
        {"shift later moves every later event", kChord,
         [&](Song& s) {
             // The shift leaves event 1 at the 80 set here and adds 8 to those behind it: 78
             // becomes 80 and F0 becomes F8.
             setTime(s, 1, 0x80);
             ShiftFollowingEvents(s, 1, 8, true);
         },
         "0/90 3C 40 77, 80/90 40 40 77, 80/90 43 40 77, F8/B0 7 64 0", "changed 1 current 1"},
        {"shift back past earlier events puts the track in order", kChord,
         [&](Song& s) {
             // Only event 3 lies behind event 2, so F0 - 78 gives 78. Event 2, now at 0, then has
             // to pass the event at 78 and ends at index 1.
             setTime(s, 2, 0);
             ShiftFollowingEvents(s, 2, -0x78, true);
         },
         "0/90 3C 40 77, 0/90 43 40 77, 78/90 40 40 77, 78/B0 7 64 0", "changed 1 current 1"},
        {"shift by nothing is a change in place", kChord,
         [](Song& s) { ShiftFollowingEvents(s, 0, 0, true); }, kChord, "changed 0 only current 0"},
        {"shift never moves an event before 0", "A/90 3C 40 77, 14/90 40 40 77",
         [&](Song& s) {
             // 14 - 20 would be negative. The time is unsigned, so without the clamp to 0 it would
             // wrap round to a huge value.
             setTime(s, 0, 0);
             ShiftFollowingEvents(s, 0, -0x20, true);
         },
         "0/90 3C 40 77, 0/90 40 40 77", "changed 0 current 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        auto song = std::make_unique<Song>();
        song->trackCount = 2;
        LoadHexTrack(*song, 1, c.before);
        // Attached after the track is loaded, so the log holds what the edit and its bracket send
        // and nothing from the set-up.
        NoticeLog notices(*song);
        UndoBegin(*song, false);
        c.edit(*song);
        UndoEnd(*song);
        EXPECT_EQ(HexTrackOf(*song, 1), c.after);
        EXPECT_EQ(EventMessages(notices), c.messages);
        // Where the track text did not change, finding `before` again would prove nothing. For the
        // others a single Undo must take back both the time set by hand and the primitive's own
        // work, as they share one bracket.
        if (std::string(c.before) != c.after) {
            ASSERT_EQ(Undo(*song), 0);
            EXPECT_EQ(HexTrackOf(*song, 1), c.before);
        }
    }
}

TEST(EventEdits, ANotifyingEditSendsOneNoticeInPlaceOfItsTrackChange) {
    TestHost host;
    Song song;
    song.trackCount = 1;
    LoadHexTrack(song, 0, "0/90 3C 40 77");
    NoticeLog notices(song);
    UndoBegin(song, false);
    DeleteEvent(song, 0, false);
    // Without its own notice the edit leaves the track change, which makes the editors reload.
    EXPECT_EQ(notices.all,
              std::vector<SongChange>{SongChange::ForTrack(ChangeKind::TrackChanged, 0)});
    // The deletion's track change must go first, since the next check compares the whole list: a
    // TrackChanged sent beside the EventInserted would fail it.
    notices.Clear();
    InsertEvent(song, ParseHexTrack("0/90 3C 40 77")[0], -1, true);
    EXPECT_EQ(notices.all,
              std::vector<SongChange>{SongChange::ForEvent(ChangeKind::EventInserted, 0, 0)});
    UndoEnd(song);
}

TEST(EventEdits, DeletingAnEventFreesItsLongData) {
    TestHost host;
    Song song;
    song.trackCount = 1;
    LoadHexTrack(song, 0, "0/20 1 0 0, 10/90 3C 40 77");
    // The text is attached in a bracket of its own, closed before the deletion's, so the Undo at
    // the end takes back the deletion and not this set-up.
    UndoBegin(song, true);
    const LongHandle text = AllocLong(song, 0, 3);
    LockNotes(song, 0, true)[0].value = text;
    UnlockNotes(song, 0, true);
    UndoEnd(song);
    ASSERT_EQ(song.tracks[0].subHeap->BlockCount(), 1u);

    UndoBegin(song, false);
    DeleteEvent(song, 0, true);
    UndoEnd(song);
    EXPECT_EQ(song.tracks[0].subHeap->BlockCount(), 0u);
    ASSERT_EQ(Undo(song), 0);
    // The handle is read from the restored event, which shows that the event and its three bytes
    // of long data came back together and still belong to each other.
    EXPECT_EQ(LongSize(song, 0, song.tracks[0].noteData()[0].value), 3u);
}

TEST(EventEdits, TheFirstEventOfTheEmptySlotMakesATrackThatUndoTakesAway) {
    TestHost host;
    Song song;
    song.trackCount = 1;
    LoadHexTrack(song, 0, "0/90 3C 40 77");
    song.currentTrack = 1;  // the empty slot after the last track
    NoticeLog notices(song);
    UndoBegin(song, false);
    // The current track equals trackCount here, so the insert must first turn the slot into a
    // track. That is why one SongChanged is expected beside the EventInserted, and why Undo has to
    // lower the count again.
    EXPECT_EQ(InsertEvent(song, ParseHexTrack("0/C0 1 FF 0")[0], -1, true), 0);
    UndoEnd(song);
    EXPECT_EQ(song.trackCount, 2);
    EXPECT_EQ(notices.Of(ChangeKind::SongChanged).size(), 1u);
    EXPECT_EQ(notices.Of(ChangeKind::EventInserted).size(), 1u);
    ASSERT_EQ(Undo(song), 0);
    EXPECT_EQ(song.trackCount, 1);
}

TEST(EventEdits, AFullArrayGrowsByMoreThanOneEvent) {
    TestHost host;
    Song song;
    song.trackCount = 1;
    std::string many;
    // The decimal digits are read as hexadecimal, so 10 becomes tick 16. The times still rise,
    // which keeps the track in order.
    for (int i = 0; i < 80; ++i) many += std::to_string(i) + "/90 3C 40 0,";
    LoadHexTrack(song, 0, many);
    ReserveNotes(song, 0, -80);  // exactly full
    ASSERT_TRUE(MakeRoomForEvent(song));
    // Room for one event would need a capacity of 81. Asking for 90 checks that growth comes in
    // larger steps, so a run of inserts does not have to grow the array each time.
    EXPECT_GE(song.tracks[0].noteCapacity(), 90u);
}

}  // namespace
}  // namespace cx
