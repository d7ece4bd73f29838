// The scoped edit and the undo bracket: every way out of a scope commits the track and closes
// the bracket exactly once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/testing/notice_log.h"
#include "song/testing/test_host.h"
#include "song/track_edit.h"
#include "song/undo.h"

namespace cx {
namespace {

Event Note(uint32_t time, uint8_t key) {
    return Event{time, 0x90, key, 100, 0, 59};
}

// Appends a note to the open edit's track (the array has room for it).
void AddNote(TrackEdit& edit, uint32_t time) {
    edit.notes()[edit.track().noteCount++] = Note(time, 64);
}

class TrackEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        notices.reset();  // leaves the old song first
        song = std::make_unique<Song>();
        notices = std::make_unique<NoticeLog>(*song);
        for (int t = 0; t < 2; ++t) {
            UndoBracket nothingToUndo(*song, true);
            ASSERT_EQ(ReserveNotes(*song, t, 10), 0);
            TrackEdit edit(*song, t);
            AddNote(edit, 0);
            AddNote(edit, 120);
        }
        for (Track& t : song->tracks) t.changed = 0;
        host.Clear();
        notices->Clear();
    }

    const Track& track(int t) const { return song->tracks[t]; }
    size_t TrackChangedMessages() const { return notices->Of(ChangeKind::TrackChanged).size(); }

    TestHost host;
    std::unique_ptr<Song> song;
    std::unique_ptr<NoticeLog> notices;
};

struct Exit {
    const char* name;
    // Opens a bracket and an edit of track 0 that adds a note at 240, and leaves them its way.
    std::function<void(Song&)> run;
    bool committed;
};

TEST_F(TrackEditTest, EveryWayOutOfTheScopeClosesTheBracketAndCommitsUnlessToldNot) {
    const Exit exits[] = {
        {"the end of the scope",
         [](Song& s) {
             UndoBracket bracket(s);
             TrackEdit edit(s, 0);
             AddNote(edit, 240);
         },
         true},
        {"an early return",
         [](Song& s) {
             UndoBracket bracket(s);
             TrackEdit edit(s, 0);
             AddNote(edit, 240);
             if (edit.track().noteCount > 0) return;
             ADD_FAILURE() << "not reached";
         },
         true},
        {"an exception",
         [](Song& s) {
             try {
                 UndoBracket bracket(s);
                 TrackEdit edit(s, 0);
                 AddNote(edit, 240);
                 throw std::runtime_error("given up half-way");
             } catch (const std::runtime_error&) {
             }
         },
         true},
        {"an explicit commit before more work",
         [](Song& s) {
             UndoBracket bracket(s);
             TrackEdit edit(s, 0);
             AddNote(edit, 240);
             edit.Commit();
             EXPECT_EQ(edit.notes(), nullptr);
             edit.Commit();  // a second close does nothing
         },
         true},
        {"closing without a commit",
         [](Song& s) {
             UndoBracket bracket(s);
             TrackEdit edit(s, 0);
             AddNote(edit, 240);
             edit.CloseWithoutCommit();
         },
         false},
    };
    for (const Exit& exit : exits) {
        SCOPED_TRACE(exit.name);
        SetUp();
        exit.run(*song);
        EXPECT_FALSE(song->undo.active);
        EXPECT_EQ(track(0).noteCount, 3u);
        EXPECT_EQ(track(0).changed != 0, exit.committed);
        // The summary follows the events only through a commit.
        EXPECT_EQ(track(0).eventCount, exit.committed ? 3u : 2u);
        EXPECT_EQ(TrackChangedMessages(), exit.committed ? 1u : 0u);
        // The events were saved when the edit opened, whatever way it closed.
        ASSERT_TRUE(UndoAvailable(*song));
        ASSERT_EQ(Undo(*song), 0);
        EXPECT_EQ(track(0).noteCount, 2u);
    }
}

TEST_F(TrackEditTest, NestedEditsOfOneTrackSaveItOnceAndCommitEach) {
    {
        UndoBracket bracket(*song);
        TrackEdit outer(*song, 0);
        AddNote(outer, 240);
        {
            TrackEdit inner(*song, 0);
            AddNote(inner, 360);
        }
        EXPECT_EQ(track(0).eventCount, 4u);
        TrackEdit other(*song, 1);
        AddNote(other, 480);
        EXPECT_EQ(TrackChangedMessages(), 1u);
    }
    EXPECT_EQ(TrackChangedMessages(), 3u);
    ASSERT_EQ(Undo(*song), 0);
    // The state from before the outer edit comes back, not the one between the two.
    EXPECT_EQ(track(0).noteCount, 2u);
    EXPECT_EQ(track(1).noteCount, 2u);
}

TEST_F(TrackEditTest, SortOnCloseRestoresTimeOrder) {
    {
        UndoBracket bracket(*song);
        TrackEdit edit(*song, 0);
        edit.notes()[0].time = 500;
        edit.SortOnClose();
    }
    EXPECT_EQ(track(0).noteData()[0].time, 120u);
    EXPECT_EQ(track(0).noteData()[1].time, 500u);
}

TEST_F(TrackEditTest, TheFirstEventCommittedToTheEmptySlotMakesItATrack) {
    song->trackCount = 2;
    ASSERT_EQ(ReserveNotes(*song, 2, 1), 0);
    {
        UndoBracket bracket(*song);
        TrackEdit edit(*song, 2);
        AddNote(edit, 0);
    }
    EXPECT_EQ(song->trackCount, 3);
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->trackCount, 2);
}

TEST_F(TrackEditTest, OutsideABracketTheEditRecordsNothing) {
    {
        TrackEdit edit(*song, 0);
        AddNote(edit, 240);
    }
    EXPECT_EQ(track(0).eventCount, 3u);
    EXPECT_FALSE(UndoAvailable(*song));
}

TEST_F(TrackEditTest, NewLongHoldsTheBytesInTheTracksPool) {
    const std::vector<uint8_t> bytes{0x43, 0x10, 0x7F};
    UndoBracket bracket(*song);
    TrackEdit edit(*song, 0);
    const LongHandle handle = edit.NewLong(bytes);
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(LongSize(*song, 0, handle), 3u);
    EXPECT_EQ(std::vector<uint8_t>(LockLong(*song, 0, handle), LockLong(*song, 0, handle) + 3),
              bytes);
}

// A subscriber that fails on every track change, to make the commit itself throw.
class FailingFrame final : public ChangeListener {
  public:
    explicit FailingFrame(Song& song) : song_(song) { song_.notices.Subscribe(this); }
    ~FailingFrame() override { song_.notices.Unsubscribe(this); }
    void SongChanged(const SongChange& change) override {
        if (change.kind == ChangeKind::TrackChanged) throw std::logic_error("frame failed");
    }

  private:
    Song& song_;
};

TEST_F(TrackEditTest, AFailingCommitIsReportedButNeverHidesTheFirstFailure) {
    FailingFrame frame(*song);
    // On a plain exit the commit's failure comes out of the scope...
    EXPECT_THROW(
        {
            UndoBracket bracket(*song);
            TrackEdit edit(*song, 0);
            AddNote(edit, 240);
        },
        std::logic_error);
    EXPECT_FALSE(song->undo.active);
    // ...while an exception already unwinding is the one that arrives.
    EXPECT_THROW(
        {
            UndoBracket bracket(*song);
            TrackEdit edit(*song, 1);
            AddNote(edit, 240);
            throw std::runtime_error("first");
        },
        std::runtime_error);
    EXPECT_FALSE(song->undo.active);
    EXPECT_EQ(track(1).changed, 1);
}

TEST_F(TrackEditTest, UndoBracketClosesOnceAndDiscardLeavesNothingToUndo) {
    {
        UndoBracket bracket(*song);
        TrackEdit(*song, 0).notes()[0].data1 = 70;
        bracket.Close();
        EXPECT_TRUE(UndoAvailable(*song));
        // The scope's end must not close a later bracket.
        UndoBegin(*song, false);
    }
    EXPECT_TRUE(song->undo.active);
    UndoEnd(*song);
    {
        UndoBracket bracket(*song);
        TrackEdit(*song, 0).notes()[0].data1 = 71;
        bracket.Discard();
    }
    EXPECT_FALSE(song->undo.active);
    EXPECT_FALSE(UndoAvailable(*song));
    EXPECT_EQ(track(0).noteData()[0].data1, 71);
}

}  // namespace
}  // namespace cx
