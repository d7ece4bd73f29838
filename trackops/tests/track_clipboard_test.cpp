// Copy Track and Paste Track through the program's clipboard.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "options/settings.h"
#include "song/clipboard.h"
#include "song/song.h"
#include "song/testing/notice_log.h"
#include "song/testing/test_host.h"
#include "trackops/track_clipboard.h"
#include "trackops/track_commands.h"

namespace cx {
namespace {

// Copies selected tracks to the clipboard and pastes them back, checking the resulting order of
// tracks, their event counts and the notices sent. A test fills the song with AddTracks, marks
// tracks with SelectOnly, calls CopyTracks, and then picks the place for PasteTracks through the
// current track. Table reduces the song to names and first keys for comparison. The clipboard is
// shared by the tests and outlives each song, so SetUp empties it first.
class TrackClipboardTest : public ::testing::Test {
  protected:
    // Also called by hand in AFailedPasteLeavesTheSongAsItWas to start each case afresh, so it
    // must cope with members left from an earlier run.
    void SetUp() override {
        Clipboard().Empty();
        notices.reset();  // leaves the old song first
        song = std::make_unique<Song>();
        notices = std::make_unique<NoticeLog>(*song);
    }

    // Tracks "T0".."Tn-1", track i with one note of key 40 + i.
    void AddTracks(int count) {
        UndoBegin(*song, true);
        for (int i = 0; i < count; ++i) {
            // Read anew on each pass, because filling the empty slot after the last track makes
            // the song one track longer.
            const int t = song->trackCount;
            // A failed ASSERT leaves only this helper; the calling test goes on.
            ASSERT_EQ(ReserveNotes(*song, t, 1), 0);
            Event* notes = LockNotes(*song, t, true);
            notes[0] = Event{uint32_t(120 * i), 0x90, uint8_t(40 + i), 100, 0, 60};
            song->tracks[t].noteCount = 1;
            song->tracks[t].name = "T" + std::to_string(i);
            UnlockNotes(*song, t, true);
        }
        UndoEnd(*song);
    }

    // Clears the flag on each entry of the table first, so an empty list means that nothing is
    // selected.
    void SelectOnly(std::initializer_list<int> tracks) {
        for (Track& t : song->tracks) t.selected = 0;
        for (int t : tracks) song->tracks[t].selected = 1;
    }

    // Each track as "name/first key".
    std::vector<std::string> Table() {
        std::vector<std::string> rows;
        for (int i = 0; i < song->trackCount; ++i) {
            const Event* e = LockNotes(*song, i, false);
            const Track& t = song->tracks[i];
            // The dash keeps an empty track from having its first event read.
            rows.push_back(t.name + "/" + (t.noteCount ? std::to_string(e[0].data1) : "-"));
        }
        return rows;
    }

    // Members are destroyed in reverse order, so the log goes before the song it listens to, and
    // the host goes last.
    TestHost host;
    std::unique_ptr<Song> song;
    std::unique_ptr<NoticeLog> notices;
};

TEST_F(TrackClipboardTest, PastedTracksGoBeforeTheCurrentTrackInTheirCopiedOrder) {
    AddTracks(5);
    SelectOnly({1, 3});
    ASSERT_EQ(CopyTracks(*song).result, 0);
    SetCurrentTrack(*song, 2);
    // Drops what the setup has reported, so that the notices counted below come from the paste
    // alone.
    host.Clear();
    notices->Clear();

    const OpReport pasted = PasteTracks(*song);
    ASSERT_EQ(pasted.result, 0);
    EXPECT_EQ(Table(), (std::vector<std::string>{"T0/40", "T1/41", "T1/41", "T3/43", "T2/42",
                                                 "T3/43", "T4/44"}));
    // The index stays 2, which now belongs to the pasted T1; T2 has moved on to 4.
    EXPECT_EQ(song->currentTrack, 2);
    // A paste leaves nothing for Undo, unlike Delete Track and New Track.
    EXPECT_FALSE(UndoAvailable(*song));
    EXPECT_TRUE(song->songChanged);
    EXPECT_EQ(notices->Of(ChangeKind::SongChanged),
              (std::vector<SongChange>{SongChange::Song(false)}));
    EXPECT_TRUE(pasted.messages.Empty());
}

// A program change with a bank is one event of the track, however many messages it is written
// as: copying the track (which writes it) changes no count, nor does pasting it.
TEST_F(TrackClipboardTest, CopyKeepsTheEventCountOfABankedProgramChange) {
    AddTracks(1);
    ASSERT_EQ(ReserveNotes(*song, 0, 5), 0);
    Event* notes = LockNotes(*song, 0, true);
    // Program 10, with bank 5 in the second data byte.
    notes[0] = Event{0, 0xC0, 10, 5, 0, 0};
    for (uint32_t i = 1; i < 5; ++i) notes[i] = Event{i * 120, 0x90, 60, 100, 0, 60};
    song->tracks[0].noteCount = 5;
    UnlockNotes(*song, 0, true);
    // Only noteCount was set by hand, so this confirms the event count before the copy is tested
    // against it.
    ASSERT_EQ(song->tracks[0].eventCount, 5u);
    SelectOnly({0});
    ASSERT_EQ(CopyTracks(*song).result, 0);
    EXPECT_EQ(song->tracks[0].eventCount, 5u);
    // Index 1 is the empty slot behind the only track, so the copy is appended there.
    SetCurrentTrack(*song, 1);
    ASSERT_EQ(PasteTracks(*song).result, 0);
    EXPECT_EQ(song->tracks[1].eventCount, 5u);
    EXPECT_EQ(song->tracks[1].noteCount, 5u);
}

TEST_F(TrackClipboardTest, PastingWithTheEmptySlotCurrentAppendsAndCanBeRepeated) {
    AddTracks(2);
    SelectOnly({0});
    ASSERT_EQ(CopyTracks(*song).result, 0);
    SetCurrentTrack(*song, 2);  // the empty slot after the last track
    ASSERT_EQ(PasteTracks(*song).result, 0);
    ASSERT_EQ(PasteTracks(*song).result, 0);  // the clipboard still holds the track
    EXPECT_EQ(Table(), (std::vector<std::string>{"T0/40", "T1/41", "T0/40", "T0/40"}));
    // Four tracks now fill 0 to 3, and an empty slot must follow them again.
    EXPECT_TRUE(song->tracks[4].name.empty());
}

TEST_F(TrackClipboardTest, CutCopiesThenDeletesAndUndoBringsTheTracksBack) {
    AddTracks(4);
    const std::vector<std::string> before = Table();
    SelectOnly({1, 2});
    // The copy has to come first, since DeleteTracks removes the tracks it would read.
    ASSERT_EQ(CopyTracks(*song).result, 0);
    DeleteTracks(*song, TracksWithSelectedFlag(*song));
    EXPECT_EQ(Table(), (std::vector<std::string>{"T0/40", "T3/43"}));
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(Table(), before);

    // The cut tracks are still on the clipboard.
    SelectOnly({});
    // Pasting before track 0 puts the two tracks in the first two rows.
    SetCurrentTrack(*song, 0);
    ASSERT_EQ(PasteTracks(*song).result, 0);
    EXPECT_EQ(Table()[0], "T1/41");
    EXPECT_EQ(Table()[1], "T2/42");
}

// Each case must fail with result 1, its own last message, the same tracks and no SongChanged
// notice.
TEST_F(TrackClipboardTest, AFailedPasteLeavesTheSongAsItWas) {
    struct Case {
        const char* name;
        std::vector<uint8_t> block;  // empty: the clipboard holds no track image
        const char* message;
    };
    const Case cases[] = {
        {"no track image", {}, kMsgClipboardNoData},
        {"not a MIDI file", {'n', 'o', 'p', 'e'}, kMsgClipboardReadError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        AddTracks(3);
        SetCurrentTrack(*song, 1);
        Clipboard().Empty();
        // Stored under the format name that PasteTracks looks for, so the four bytes are found and
        // then rejected as a MIDI file.
        if (!c.block.empty()) Clipboard().Store(RegisterClipboardFormat(kFormatNameSmf), c.block);
        const std::vector<std::string> before = Table();
        host.Clear();
        notices->Clear();
        song->messages.answers.push_back(false);  // declines the search for a header

        const OpReport pasted = PasteTracks(*song);
        EXPECT_EQ(pasted.result, 1);
        EXPECT_EQ(Table(), before);
        EXPECT_EQ(song->trackCount, 3);
        // The slot after the three tracks must hold no remains of a track begun by the paste.
        EXPECT_TRUE(song->tracks[3].name.empty());
        ASSERT_FALSE(pasted.messages.Empty());
        EXPECT_EQ(pasted.messages.Texts().back(), c.message);
        EXPECT_TRUE(notices->Of(ChangeKind::SongChanged).empty());
    }
}

}  // namespace
}  // namespace cx
