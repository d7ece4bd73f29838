// Clear Track, Delete Track and New Track on the tracks selected in the Track List.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "options/settings.h"
#include "song/song.h"
#include "song/testing/notice_log.h"
#include "song/testing/test_host.h"
#include "trackops/track_commands.h"

namespace cx {
namespace {

// Deletes, clears, inserts and moves tracks, and checks the tracks left, the notices sent and what
// one Undo restores. AddTracks fills the song and then clears the recorded notices, so a test sees
// only those of its own command. Table turns each track into a row with its lyric, which is read
// through the track's own pool; a track whose record and pool were separated would therefore show
// up. Commands get their tracks as a list built from the selected flags.
class TrackCommandsTest : public ::testing::Test {
  protected:
    // CommandsWithNothingToDoKeepTheLastUndo calls this again for each case. The old log has to go
    // before the song it refers to is replaced.
    void SetUp() override {
        notices.reset();  // leaves the old song first
        song = std::make_unique<Song>();
        notices = std::make_unique<NoticeLog>(*song);
    }

    // Tracks "T0".."Tn-1", each with one note and a lyric, made outside anything Undo could
    // take back.
    void AddTracks(int count) {
        UndoBegin(*song, true);
        for (int i = 0; i < count; ++i) {
            const int t = song->trackCount;
            ASSERT_EQ(ReserveNotes(*song, t, 2), 0);
            Event* notes = LockNotes(*song, t, true);
            notes[0] = Event{0, 0x90, uint8_t(40 + i), 100, 0, 60};
            const std::string lyric = "words " + std::to_string(i);
            // One byte more than the text for the terminating zero: "words 0" takes 8 bytes. Table
            // later reads the lyric as a C string.
            const LongHandle h = AllocLong(*song, t, uint32_t(lyric.size() + 1));
            std::memcpy(LockLong(*song, t, h), lyric.c_str(), lyric.size() + 1);
            // The event carries only the handle of the text in its value. It lies at 10, after the
            // note at 0, which keeps the track in time order.
            notes[1] = Event{10, kTypeText, 5, 0, 0, h};
            song->tracks[t].noteCount = 2;
            song->tracks[t].name = "T" + std::to_string(i);
            // Any port but 0 would do here, as Clear Track has to bring it back to 0 and Undo to
            // 3.
            song->tracks[t].port = 3;
            UnlockNotes(*song, t, true);
        }
        UndoEnd(*song);
        host.Clear();
        notices->Clear();
    }

    // Only adds to the selection; flags set earlier stay.
    void Select(std::initializer_list<int> tracks) {
        for (int t : tracks) song->tracks[t].selected = 1;
    }

    // Each track as "name:events:first key:lyric".
    std::vector<std::string> Table() const {
        std::vector<std::string> rows;
        for (int i = 0; i < song->trackCount; ++i) {
            const Track& t = song->tracks[i];
            std::string row = t.name + ":" + std::to_string(t.noteCount);
            // Two events mean a track made by AddTracks, with its lyric second. Others end after
            // the count, so a cleared track without a name reads ":0".
            if (t.noteCount == 2) {
                const Event* e = t.noteData();
                row += ":" + std::to_string(e[0].data1) + ":" +
                       reinterpret_cast<const char*>(LockLong(*song, i, e[1].value));
            }
            rows.push_back(row);
        }
        return rows;
    }

    // The log is destroyed before the song and the song before the host, the reverse of this
    // order.
    TestHost host;
    std::unique_ptr<Song> song;
    std::unique_ptr<NoticeLog> notices;
};

TEST_F(TrackCommandsTest, DeleteRemovesTheSelectedTracksAndUndoBringsThemBack) {
    AddTracks(7);
    const std::vector<std::string> before = Table();
    Select({2, 5});
    DeleteTracks(*song, TracksWithSelectedFlag(*song));

    EXPECT_EQ(Table(),
              (std::vector<std::string>{"T0:2:40:words 0", "T1:2:41:words 1", "T3:2:43:words 3",
                                        "T4:2:44:words 4", "T6:2:46:words 6"}));
    // Seven tracks less two leave 0 to 4, so index 5, where T5 used to be, has to be empty.
    EXPECT_TRUE(song->tracks[5].name.empty());  // the new empty slot after the last track
    // One notice for the whole command, not one for each deleted track.
    EXPECT_EQ(notices->Of(ChangeKind::SongChanged),
              (std::vector<SongChange>{SongChange::Song(false)}));
    ASSERT_TRUE(UndoAvailable(*song));
    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(Table(), before);
}

TEST_F(TrackCommandsTest, ClearEmptiesTheSelectedTracksAndResetsTheirRecords) {
    AddTracks(3);
    const std::vector<std::string> before = Table();
    // Table does not show muted or transpose, so these fields are checked one by one below.
    song->tracks[1].muted = 1;
    song->tracks[1].transpose = 5;
    Select({1, 2});
    ClearTracks(*song, TracksWithSelectedFlag(*song));

    EXPECT_EQ(Table(), (std::vector<std::string>{"T0:2:40:words 0", ":0", ":0"}));
    EXPECT_EQ(song->trackCount, 3);  // cleared tracks stay tracks of the song
    const Track& cleared = song->tracks[1];
    EXPECT_EQ(cleared.port, 0);
    EXPECT_EQ(cleared.muted, 0);
    EXPECT_EQ(cleared.transpose, 0);
    EXPECT_EQ(cleared.selected, 1);  // still selected in the Track List
    // The number of tracks stays the same, so each cleared track is announced by itself, in
    // ascending order.
    EXPECT_EQ(notices->Of(ChangeKind::TrackChanged),
              (std::vector<SongChange>{SongChange::ForTrack(ChangeKind::TrackChanged, 1),
                                       SongChange::ForTrack(ChangeKind::TrackChanged, 2)}));
    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(Table(), before);
    EXPECT_EQ(song->tracks[1].transpose, 5);
    EXPECT_EQ(song->tracks[1].port, 3);
}

// The new track takes index 3 and the tracks from there on move up by one, T3 to 4.
TEST_F(TrackCommandsTest, NewTrackInsertsAnEmptyTrackUndoTakesItOut) {
    AddTracks(5);
    const std::vector<std::string> before = Table();
    EXPECT_FALSE(NewTrack(*song, 3).Failed());
    ASSERT_EQ(song->trackCount, 6);
    EXPECT_EQ(Table()[3], ":0");
    EXPECT_EQ(Table()[4], "T3:2:43:words 3");
    EXPECT_EQ(notices->Of(ChangeKind::SongChanged).size(), 1u);
    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(Table(), before);
}

// A command that has nothing to do must not take away the Undo of the command before it.
TEST_F(TrackCommandsTest, CommandsWithNothingToDoKeepTheLastUndo) {
    struct Case {
        const char* name;
        int tracks;
        void (*run)(Song&);
    };
    // One track is deleted before the command runs, so 64 tracks become the 63 at which NewTrack
    // refuses. With 4 tracks, 3 remain and the empty slot is 3, which puts 6 beyond it.
    const Case cases[] = {
        {"delete without a selected track", 4,
         [](Song& s) { DeleteTracks(s, TracksWithSelectedFlag(s)); }},
        {"clear without a selected track", 4,
         [](Song& s) { ClearTracks(s, TracksWithSelectedFlag(s)); }},
        {"new track in a table of 63", 64, [](Song& s) { EXPECT_TRUE(NewTrack(s, 5).Failed()); }},
        {"new track past the empty slot", 4, [](Song& s) { EXPECT_TRUE(NewTrack(s, 6).Failed()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        AddTracks(c.tracks);
        Select({1});
        DeleteTracks(*song, TracksWithSelectedFlag(*song));  // the command to keep undoable
        // Without a flag left, the first two cases really have no track to work on.
        for (Track& t : song->tracks) t.selected = 0;
        const std::vector<std::string> before = Table();
        // The deletion above has sent a SongChanged notice of its own, which must not be counted
        // against the command.
        host.Clear();
        notices->Clear();

        c.run(*song);
        EXPECT_EQ(Table(), before);
        EXPECT_TRUE(notices->Of(ChangeKind::SongChanged).empty());
        EXPECT_TRUE(UndoAvailable(*song));
    }
}

// Takes two tracks starting at index 4 and puts them before index 1, so T4 and T5 come to lie
// between T0 and T1.
TEST_F(TrackCommandsTest, MoveTracksBeforeKeepsTheirOrder) {
    AddTracks(6);
    MoveTracksBefore(*song, 4, 2, 1);
    const std::vector<std::string> names = [&] {
        std::vector<std::string> n;
        for (int i = 0; i < song->trackCount; ++i) n.push_back(song->tracks[i].name);
        return n;
    }();
    EXPECT_EQ(names, (std::vector<std::string>{"T0", "T4", "T5", "T1", "T2", "T3"}));
    // The records moved whole: each track still reads its own lyric from its own pool.
    EXPECT_EQ(Table()[1], "T4:2:44:words 4");
}

}  // namespace
}  // namespace cx
