// The Track List's record edits as operations: what they do to the tracks and their events, the
// one undo bracket around each, and the marks that undo does not keep.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "options/settings.h"
#include "patches/patch_names.h"
#include "song/song.h"
#include "song/testing/notice_log.h"
#include "song/testing/test_host.h"
#include "song/undo.h"
#include "trackops/track_patch.h"
#include "trackops/track_settings.h"

namespace cx {
namespace {

// Runs edits of track records against a song of three small tracks and checks the record, the
// event bytes, the returned report, the change notices and Undo. SetUp builds the song afresh and
// then clears host and notices, so a test sees just what its own edits caused. Edits name their
// tracks by index from 0, in a list, except solo, which takes a single one. Members are destroyed
// in reverse order, so the notice log goes before the song it was built on.
class TrackSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        notices.reset();  // leaves the old song first
        song = std::make_unique<Song>();
        notices = std::make_unique<NoticeLog>(*song);
        // Track i: a program change and a note on channel i, named "T<i>", outside Undo's reach.
        UndoBegin(*song, true);
        for (int i = 0; i < 3; ++i) {
            // Room for two events is reserved before the lock, and noteCount is set by hand, since
            // writing through the pointer does not change it.
            ASSERT_EQ(ReserveNotes(*song, i, 2), 0);
            Event* notes = LockNotes(*song, i, true);
            notes[0] = Event{0, static_cast<uint8_t>(0xC0 | i), 7, 255, 0, 0};
            notes[1] = Event{10, static_cast<uint8_t>(0x90 | i), 60, 100, 0, 60};
            song->tracks[i].noteCount = 2;
            song->tracks[i].name = "T" + std::to_string(i);
            UnlockNotes(*song, i, true);
        }
        UndoEnd(*song);
        host.Clear();
        notices->Clear();
    }

    // Gives the raw status byte: the kind in the high four bits, the channel from 0 in the low
    // four, so 0x99 is a note on channel 9.
    uint8_t Status(int track, int event) const {
        return song->tracks[track].noteData()[event].status;
    }

    TestHost host;
    std::unique_ptr<Song> song;
    std::unique_ptr<NoticeLog> notices;
};

// Only the low four bits change: 0xC0 becomes 0xC9 and 0x92 becomes 0x99. Track 1 is not in the
// list and keeps 0x91.
TEST_F(TrackSettingsTest, ChannelMovesEveryChannelEventOfEachTrackInOneUndo) {
    const OpReport report = SetTrackChannel(*song, {0, 2}, 9);
    EXPECT_EQ(report.tracks, (std::vector<int>{0, 2}));
    EXPECT_EQ(Status(0, 0), 0xC9);
    EXPECT_EQ(Status(0, 1), 0x99);
    EXPECT_EQ(Status(2, 1), 0x99);
    EXPECT_EQ(Status(1, 1), 0x91);
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(Status(0, 1), 0x90);
    EXPECT_EQ(Status(2, 1), 0x92);  // the one bracket took both tracks back
}

TEST_F(TrackSettingsTest, ChannelAndPortAreClampedToWhatThereIs) {
    struct Case {
        const char* name;
        OpReport (*run)(Song&);
        int channel;
        int port;
    };
    // Each case starts from channel 1 and port 2, and the value its edit does not touch is
    // expected unchanged. The last argument of SetTrackPort is the number of ports: 9 with 4 ports
    // ends at 3, and 40 with 30 ports ends at 15.
    const Case cases[] = {
        {"channel below 0", [](Song& s) { return SetTrackChannel(s, {1}, -1); }, 0, 2},
        {"channel past 15", [](Song& s) { return SetTrackChannel(s, {1}, 39); }, 15, 2},
        {"port past the ports there are", [](Song& s) { return SetTrackPort(s, {1}, 9, 4); }, 1, 3},
        {"port past 16 ports", [](Song& s) { return SetTrackPort(s, {1}, 40, 30); }, 1, 15},
        {"port below 0", [](Song& s) { return SetTrackPort(s, {1}, -3, 4); }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new song for each case, as the one before left its channel or port changed.
        SetUp();
        song->tracks[1].port = 2;
        c.run(*song);
        EXPECT_EQ(song->tracks[1].channel, c.channel);
        EXPECT_EQ(song->tracks[1].port, c.port);
    }
}

TEST_F(TrackSettingsTest, AnEditThatChangesNothingKeepsTheLastUndo) {
    RenameTrack(*song, {1}, "Bass");
    ASSERT_TRUE(UndoAvailable(*song));
    // Drops what the first rename caused, so the empty notice list below speaks for the two
    // repeated edits alone.
    host.Clear();
    notices->Clear();
    const OpReport again = RenameTrack(*song, {1}, "Bass");
    const OpReport channel = SetTrackChannel(*song, {1}, 1);
    EXPECT_FALSE(again.Changed());
    EXPECT_FALSE(channel.Changed());
    EXPECT_TRUE(notices->Of(ChangeKind::TrackChanged).empty());
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->tracks[1].name, "T1");  // the rename is what Undo still takes back
}

TEST_F(TrackSettingsTest, NamesAreCutToWhatTheRecordHolds) {
    // The 40 characters must stay above kMaxTrackName, or the test would no longer show a cut.
    SetTrackInstrument(*song, {0}, std::string(40, 'x'));
    EXPECT_EQ(song->tracks[0].instrument, std::string(kMaxTrackName, 'x'));
}

TEST_F(TrackSettingsTest, MuteTogglesAndSoloMutesTheOthersThenUnmutesAll) {
    EXPECT_EQ(MuteTrack(*song, {1, 5}).tracks, std::vector<int>{1});  // 5 is no track
    EXPECT_EQ(song->tracks[1].muted, 1);
    EXPECT_EQ(notices->Of(ChangeKind::TrackChanged).size(), 1u);
    // Track 1 is muted at this point, and solo unmutes it while muting 0 and 2. The second call
    // finds it soloed already and clears all three marks.
    SoloTrack(*song, 1);
    EXPECT_EQ(
        (std::vector<int>{song->tracks[0].muted, song->tracks[1].muted, song->tracks[2].muted}),
        (std::vector<int>{1, 0, 1}));
    SoloTrack(*song, 1);
    EXPECT_EQ(
        (std::vector<int>{song->tracks[0].muted, song->tracks[1].muted, song->tracks[2].muted}),
        (std::vector<int>{0, 0, 0}));
    PunchTrack(*song, {2});
    EXPECT_EQ(song->tracks[2].punch, 1);
}

TEST_F(TrackSettingsTest, PatchTakesTheFirstProgramChangeAndDropsTheLater) {
    // A second program change later in track 0, and track 1 without any.
    {
        ASSERT_EQ(ReserveNotes(*song, 0, 3), 0);
        Event* notes = LockNotes(*song, 0, true);
        notes[2] = Event{20, 0xC0, 9, 255, 0, 0};
        song->tracks[0].noteCount = 3;
        UnlockNotes(*song, 0, true);
        notes = LockNotes(*song, 1, true);
        // Overwrites the program change with the note, which leaves track 1 with one event at time
        // 10.
        notes[0] = notes[1];
        song->tracks[1].noteCount = 1;
        UnlockNotes(*song, 1, true);
    }
    EXPECT_EQ(PatchAssignmentRefusal(*song, {}, NumbersOnly()), kMsgSelectPatchNoTrack);
    EXPECT_EQ(PatchAssignmentRefusal(*song, {0, 1}, NumbersOnly()), 0u);
    const OpReport report = SetTrackPatch(*song, {0, 1}, 42, 3);
    EXPECT_FALSE(report.Failed());
    const Track& t0 = song->tracks[0];
    ASSERT_EQ(t0.noteCount, 2u);
    EXPECT_EQ(t0.noteData()[0].data1, 42);
    EXPECT_EQ(t0.noteData()[0].data2, 3);
    EXPECT_EQ(t0.noteData()[1].Type(), 0x90);
    const Track& t1 = song->tracks[1];
    ASSERT_EQ(t1.noteCount, 2u);
    EXPECT_EQ(t1.noteData()[0].status, 0xC1);  // a new one at time 0 on the track's channel
    EXPECT_EQ(t1.noteData()[0].data1, 42);
}

}  // namespace
}  // namespace cx
