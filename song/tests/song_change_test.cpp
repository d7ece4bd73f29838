// The song's change notices: delivered at once, or held through an edit of several steps and
// then sent as one notice per change.
#include <gtest/gtest.h>

#include <vector>

#include "song/song.h"
#include "song/testing/notice_log.h"

namespace cx {
namespace {

using K = ChangeKind;

// Builds an expected notice that also names the event left current; -1 stands for none.
SongChange Edit(K kind, int track, uint32_t first, bool only, int64_t current) {
    SongChange c = SongChange::ForEvent(kind, track, first, only);
    c.currentEvent = current;
    return c;
}

struct HeldCase {
    const char* name;
    std::vector<SongChange> sent;
    std::vector<SongChange> delivered;
};

// Held notices about edits of one kind on one track merge into one, which takes in that track's
// plain change notice and the current event. Edits of different kinds stay apart, and notices
// equal to an earlier one are dropped.
TEST(SongChange, HeldNoticesComeOutAsOneNoticePerChange) {
    const SongChange changed1 = SongChange::ForTrack(K::TrackChanged, 1);
    const SongChange changed2 = SongChange::ForTrack(K::TrackChanged, 2);
    // In the two moves, events 5 and 2 both changed, so the merged notice starts at the lower
    // index, 2, and no longer claims that only one event changed. It names 2 as current because
    // that came last.
    const HeldCase cases[] = {
        {"an edit takes in its track change and names the event it leaves current",
         {changed1, SongChange::ForEvent(K::EventsChanged, 1, 3, true),
          SongChange::ForEvent(K::CurrentEvent, 1, 3)},
         {Edit(K::EventsChanged, 1, 3, true, 3)}},
        {"the track change of another track stays",
         {changed2, changed1, SongChange::ForEvent(K::EventDeleted, 1, 0)},
         {changed2, Edit(K::EventDeleted, 1, 0, false, -1)}},
        {"a track change after the edit adds nothing",
         {SongChange::ForEvent(K::EventInserted, 1, 4), changed1, changed1},
         {Edit(K::EventInserted, 1, 4, false, -1)}},
        {"two moves are one from the first event on",
         {SongChange::ForEvent(K::EventsChanged, 1, 5, true),
          SongChange::ForEvent(K::CurrentEvent, 1, 5),
          SongChange::ForEvent(K::EventsChanged, 1, 2, true),
          SongChange::ForEvent(K::CurrentEvent, 1, 2)},
         {Edit(K::EventsChanged, 1, 2, false, 2)}},
        {"the same event changed twice in place stays in place",
         {SongChange::ForEvent(K::EventsChanged, 1, 5, true),
          SongChange::ForEvent(K::EventsChanged, 1, 5, true)},
         {Edit(K::EventsChanged, 1, 5, true, -1)}},
        {"a deletion and an insertion stay two notices",
         {SongChange::ForEvent(K::EventDeleted, 1, 2),
          SongChange::ForEvent(K::EventInserted, 1, 2)},
         {Edit(K::EventDeleted, 1, 2, false, -1), Edit(K::EventInserted, 1, 2, false, -1)}},
        {"a repeated notice is sent once, others in their order",
         {SongChange::Song(false), SongChange::Song(false), SongChange::ForTime(K::Position, 480),
          changed2},
         {SongChange::Song(false), SongChange::ForTime(K::Position, 480), changed2}},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        // Declared outside the batches, so it is still listening when the outer one ends and
        // delivers.
        NoticeLog log(song);
        {
            NoticeBatch outer(song.notices);
            {
                // Ending this inner hold must not deliver anything, because the outer one is still
                // open.
                NoticeBatch inner(song.notices);
                for (const SongChange& change : c.sent) song.notices.Send(change);
            }
            EXPECT_TRUE(log.all.empty());  // only the outermost hold lets them go
        }
        EXPECT_EQ(log.all, c.delivered);
    }
}

TEST(SongChange, UnheldNoticesGoAtOnceToEachSubscriberOnce) {
    Song song;
    NoticeLog first(song);
    song.notices.Subscribe(&first);  // a second subscription changes nothing
    const SongChange changed = SongChange::ForTrack(K::TrackChanged, 1);
    song.notices.Send(changed);
    // Without a hold, equal notices are not merged: each Send is delivered.
    song.notices.Send(changed);
    EXPECT_EQ(first.all, (std::vector<SongChange>{changed, changed}));

    // A subscriber that leaves while it is told does not stop the others hearing of it.
    struct Leaving final : ChangeListener {
        Song* song = nullptr;
        int told = 0;
        // Leaves the list of subscribers while the notice is still being delivered through it.
        void SongChanged(const SongChange&) override {
            ++told;
            song->notices.Unsubscribe(this);
        }
    } leaving;
    leaving.song = &song;
    song.notices.Subscribe(&leaving);
    // Subscribed after the leaving one, where a removal in the middle of a delivery could make the
    // next subscriber be passed over.
    NoticeLog last(song);
    song.notices.Send(changed);
    song.notices.Send(changed);
    // The first notice reaches it, and the second finds it gone.
    EXPECT_EQ(leaving.told, 1);
    EXPECT_EQ(last.all.size(), 2u);
}

}  // namespace
}  // namespace cx
