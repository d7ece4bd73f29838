/*
 * Runs commands inside undo brackets and checks Undo by comparing snapshots of the track table.
 * UndoBegin opens a bracket, the model's write locks, pool changes and slot inserts save what they
 * are about to change, and UndoEnd closes it; deleting or clearing a track needs an explicit
 * UndoDelTrk or UndoClrTrk before the slot is touched. Undo exchanges the saved and current
 * states, so a second Undo brings the edit back and many tests check both directions. Later tests
 * make saving fail through the allocation gate, and the parametrised suite at the end breaks the
 * savers' calling rules and expects a fatal error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "options/settings.h"
#include "song/codec.h"
#include "song/memory.h"
#include "song/song.h"
#include "song/testing/test_host.h"

namespace cx {
namespace {

Event Note(uint32_t time, uint8_t key) {
    return Event{time, 0x90, key, 100, 0, 60};
}

// What a track holds as the user sees it: long data by its text, not by its handle.
struct TrackView {
    std::string name;
    std::string instrument;
    int8_t transpose = 0;
    uint8_t port = 0;
    std::vector<std::string> events;
    // Compares every field, so comparing two tables covers track order, attributes and events at
    // once.
    bool operator==(const TrackView&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print mismatches readably. The
// int casts matter because int8_t and uint8_t would be streamed as characters.
void PrintTo(const TrackView& v, std::ostream* os) {
    *os << "{" << v.name << "/" << v.instrument << " t" << int(v.transpose) << " p" << int(v.port);
    for (const std::string& e : v.events) *os << " " << e;
    *os << "}";
}

class UndoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        song = std::make_unique<Song>();
        host.Clear();
    }
    // The gate outlives the song, so it is removed even when a test stops while it is refusing
    // memory.
    void TearDown() override { SetAllocationGate(nullptr); }

    // Appends a track in the NewTrackSlot, outside anything Undo could take back.
    void AddTrack(const std::string& name, const std::vector<Event>& events) {
        // Taken before Store, which turns the NewTrackSlot into a track and raises trackCount; the
        // lines after it would otherwise name the wrong slot.
        const int t = song->trackCount;
        // With true the bracket records nothing and drops any earlier undo state, so the setup
        // can't be undone by a test.
        UndoBegin(*song, true);
        Store(t, events);
        song->tracks[t].name = name;
        song->tracks[t].instrument = name + " inst";
        UndoEnd(*song);
    }

    // Track i is named "Ti" and has keys 40 + i and 41 + i, so no two tracks look alike. Even 64
    // tracks stay within MIDI's range: the last keys are 103 and 104.
    void AddTracks(int count) {
        for (int i = 0; i < count; ++i)
            AddTrack("T" + std::to_string(i),
                     {Note(0, uint8_t(40 + i)), Note(120, uint8_t(41 + i))});
    }

    // Appends events to a track the way an edit does, through the model's operations.
    void Store(int track, const std::vector<Event>& events) {
        const uint32_t n = song->tracks[track].noteCount;
        ASSERT_EQ(ReserveNotes(*song, track, n + events.size()), 0);
        Event* notes = LockNotes(*song, track, true);
        std::copy(events.begin(), events.end(), notes + n);
        // The count must rise before the unlock, because that commit is what turns a filled
        // NewTrackSlot into a real track.
        song->tracks[track].noteCount = n + static_cast<uint32_t>(events.size());
        UnlockNotes(*song, track, true);
    }

    void AddText(int track, uint32_t time, const std::string& text) {
        const uint32_t n = song->tracks[track].noteCount;
        ASSERT_EQ(ReserveNotes(*song, track, n + 1), 0);
        Event* notes = LockNotes(*song, track, true);
        // The write lock above has to come first: inside a bracket, allocating in the pool of a
        // track not yet saved is a fatal error, as ChgSubHeapNotLocked shows. The extra byte holds
        // the terminating zero that View relies on.
        const LongHandle h = AllocLong(*song, track, static_cast<uint32_t>(text.size() + 1));
        ASSERT_NE(h, 0u);
        std::memcpy(LockLong(*song, track, h), text.c_str(), text.size() + 1);
        notes[n] = Event{time, kTypeText, 1, 0, 0, h};
        song->tracks[track].noteCount = n + 1;
        UnlockNotes(*song, track, true);
    }

    // An edit dialog's commit of a new text: the old block goes, a new one comes.
    void ReplaceText(int track, uint32_t index, const std::string& text) {
        Event* notes = LockNotes(*song, track, true);
        ASSERT_NE(FreeLong(*song, track, notes[index].value), 0u);
        const LongHandle h = AllocLong(*song, track, static_cast<uint32_t>(text.size() + 1));
        ASSERT_NE(h, 0u);
        std::memcpy(LockLong(*song, track, h), text.c_str(), text.size() + 1);
        // The event has to be given the new handle, since its old one went with the freed block.
        notes[index].value = h;
        UnlockNotes(*song, track, true);
    }

    void Transpose(int track, int semitones) {
        // The write lock is what saves the track in an open bracket, so it has to be taken before
        // the first key changes.
        Event* notes = LockNotes(*song, track, true);
        for (uint32_t i = 0; i < song->tracks[track].noteCount; ++i)
            if (notes[i].Type() == kTypeNote) notes[i].data1 = uint8_t(notes[i].data1 + semitones);
        UnlockNotes(*song, track, true);
    }

    // The Delete Track command on the given tracks, in one bracket.
    void DeleteTracks(std::vector<int> tracks) {
        UndoBegin(*song, false);
        // One mark per slot, kept in step with the table as tracks leave it. For {2, 5}, removing
        // slot 2 moves the mark for 5 down to 4, which is where that track now is.
        std::vector<bool> marked(kMaxTracks);
        for (int t : tracks) marked[t] = true;
        for (int slot = 0; slot < song->trackCount;) {
            if (!marked[slot]) {
                ++slot;
                continue;
            }
            // UndoDelTrk needs the track still in its slot, so it runs before RemoveSlot clears
            // it. The slot index then stays put, because the next track has moved down into it.
            UndoDelTrk(*song, slot);
            RemoveSlot(slot);
            marked.erase(marked.begin() + slot);
            marked.push_back(false);
        }
        UndoEnd(*song);
    }

    void RemoveSlot(int slot) {
        ClearTrackSlot(*song, slot, true);
        std::move(song->tracks.begin() + slot + 1, song->tracks.end(), song->tracks.begin() + slot);
        // The move leaves the last slot in a moved-from state, so it is cleared to be a proper
        // empty slot again.
        ClearTrackSlot(*song, kMaxTracks - 1, false);
        --song->trackCount;
    }

    // The Clear Track command's work on one track, inside an open bracket.
    void ClearTrack(int track) {
        // The track has to be saved before ClearTrackSlot throws its events, name and pool away.
        UndoClrTrk(*song, track);
        ClearTrackSlot(*song, track, true);
        // A write lock and unlock with nothing in between commits the emptied track the way an
        // ordinary edit ends.
        LockNotes(*song, track, true);
        UnlockNotes(*song, track, true);
    }

    // Events are reduced to time, status, data1 and any text. Differences in data2, flags or the
    // value of an event without long data do not show in a comparison.
    TrackView View(int track) const {
        const Track& t = song->tracks[track];
        TrackView v{t.name, t.instrument, t.transpose, t.port, {}};
        for (uint32_t i = 0; i < t.noteCount; ++i) {
            const Event& e = (*t.notes)[i];
            std::string s = std::to_string(e.time) + ":" + std::to_string(e.status) + "/" +
                            std::to_string(e.data1);
            if (e.HasLongData()) {
                const uint8_t* bytes = LockLong(*song, track, e.value);
                // A lost block appears as "?", so a bad handle gives a readable mismatch instead
                // of a read through null.
                s += "'" + (bytes ? std::string(reinterpret_cast<const char*>(bytes)) : "?") + "'";
            }
            v.events.push_back(s);
        }
        return v;
    }

    std::vector<TrackView> Table() const {
        std::vector<TrackView> views;
        for (int i = 0; i < song->trackCount; ++i) views.push_back(View(i));
        return views;
    }

    void ExpectNewTrackSlotCleared() const {
        // A full table has no NewTrackSlot, and reading tracks[64] would run past the end.
        if (song->trackCount >= kMaxTracks) return;
        const Track& t = song->tracks[song->trackCount];
        EXPECT_FALSE(t.notes.has_value());
        EXPECT_FALSE(t.subHeap);
        EXPECT_TRUE(t.name.empty());
    }

    TestHost host;
    std::unique_ptr<Song> song;
};

TEST_F(UndoTest, TransposeTwoTracksUndoAndUndoAgain) {
    AddTracks(4);
    const std::vector<TrackView> before = Table();

    UndoBegin(*song, false);
    Transpose(1, 2);
    Transpose(2, 2);
    UndoEnd(*song);
    ASSERT_TRUE(UndoAvailable(*song));
    const std::vector<TrackView> after = Table();
    ASSERT_NE(after, before);

    // The flags and the host's log are reset so that what is checked next can only come from Undo
    // itself.
    song->songChanged = false;
    song->tracks[1].changed = 0;
    host.Clear();
    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(Table(), before);
    EXPECT_TRUE(song->songChanged);
    EXPECT_EQ(song->tracks[1].changed, 1);
    EXPECT_EQ(host.waitCursorOn, 1);
    EXPECT_FALSE(host.waitCursorShown);
    // Guards the indexing from the end below as well as the meter's use.
    ASSERT_GE(host.meter.size(), 4u);
    EXPECT_EQ(host.meter.front(), "range 64");
    EXPECT_NE(std::find(host.meter.begin(), host.meter.end(), "pos 64"), host.meter.end());
    // The meter goes back to the song position.
    EXPECT_EQ(host.meter[host.meter.size() - 2], "range 0");
    EXPECT_EQ(host.meter.back(), "pos 0");
    EXPECT_TRUE(UndoAvailable(*song));

    // The first Undo kept the state it replaced, so this one works as a redo and the third undoes
    // again.
    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(Table(), after);
    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(Table(), before);
}

TEST_F(UndoTest, UndoRestoresTrackAttributes) {
    AddTracks(2);
    const std::vector<TrackView> before = Table();
    UndoBegin(*song, false);
    // The returned pointer isn't needed: the lock is there to save the track's attributes before
    // they are assigned. Changed any earlier, they would be saved with their new values.
    LockNotes(*song, 1, true);
    song->tracks[1].name = "Renamed";
    song->tracks[1].transpose = -5;
    song->tracks[1].port = 3;
    UnlockNotes(*song, 1, true);
    UndoEnd(*song);
    const std::vector<TrackView> after = Table();

    Undo(*song);
    EXPECT_EQ(Table(), before);
    Undo(*song);
    EXPECT_EQ(Table(), after);
}

TEST_F(UndoTest, InsertTrackBeforeTrackThree) {
    AddTracks(5);
    const std::vector<TrackView> before = Table();

    UndoBegin(*song, false);
    // InsertTrackSlots records the insertion in the open bracket by itself, unlike a deletion,
    // which has to be announced with UndoDelTrk.
    ASSERT_EQ(InsertTrackSlots(*song, 3, 1), 0);
    UndoEnd(*song);
    ASSERT_TRUE(UndoAvailable(*song));
    const std::vector<TrackView> after = Table();
    ASSERT_EQ(after.size(), 6u);

    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->trackCount, 5);
    EXPECT_EQ(Table(), before);
    ExpectNewTrackSlotCleared();

    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->trackCount, 6);
    EXPECT_EQ(Table(), after);
    // The redo has to open the gap in the same place: slot 3 is empty again and "T3" is back in
    // slot 4.
    EXPECT_TRUE(View(3).events.empty());
    EXPECT_EQ(View(4).name, "T3");

    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(Table(), before);
}

TEST_F(UndoTest, DeleteTwoTracksInOneCommand) {
    AddTracks(7);
    AddText(2, 200, "words of two");
    const std::vector<TrackView> before = Table();

    // Track 5 sits in slot 4 by the time it is deleted, because track 2 has already gone. Undo
    // must still put it back in slot 5.
    DeleteTracks({2, 5});
    ASSERT_TRUE(UndoAvailable(*song));
    const std::vector<TrackView> after = Table();
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[2].name, "T3");

    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->trackCount, 7);
    EXPECT_EQ(Table(), before);
    EXPECT_EQ(View(2).name, "T2");
    EXPECT_EQ(View(5).name, "T5");
    ExpectNewTrackSlotCleared();

    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(Table(), after);
    ExpectNewTrackSlotCleared();

    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(Table(), before);
}

TEST_F(UndoTest, DeleteAdjacentTracksAndTheLastOne) {
    AddTracks(6);
    const std::vector<TrackView> before = Table();
    // The deletions happen in slots 1, 1 and 3: track 2 drops into slot 1 after the first, and
    // track 5 is in slot 3 by the end.
    DeleteTracks({1, 2, 5});
    const std::vector<TrackView> after = Table();
    ASSERT_EQ(after.size(), 3u);

    // Each Undo builds the state that the next one uses, so damage done by one exchange may only
    // show in the second round.
    for (int round = 0; round < 2; ++round) {
        Undo(*song);
        EXPECT_EQ(Table(), before);
        Undo(*song);
        EXPECT_EQ(Table(), after);
    }
}

TEST_F(UndoTest, ClearTrackRestoresEventsNameAndPool) {
    AddTracks(3);
    AddText(1, 200, "lyric one");
    AddText(1, 210, "lyric two");
    const std::vector<TrackView> before = Table();

    UndoBegin(*song, false);
    ClearTrack(1);
    UndoEnd(*song);
    ASSERT_TRUE(UndoAvailable(*song));
    const std::vector<TrackView> after = Table();
    EXPECT_TRUE(after[1].events.empty());
    EXPECT_TRUE(after[1].name.empty());

    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(Table(), before);
    // Exactly the two lyrics are in the pool: none is lost and no extra copy is left behind.
    EXPECT_EQ(song->tracks[1].subHeap->BlockCount(), 2u);
    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(Table(), after);
}

// An operation that changes a track and then clears it still gets the track back as it was
// before the operation.
TEST_F(UndoTest, ClearAfterChangeInOneBracketRestoresTheOriginal) {
    AddTracks(2);
    AddText(1, 200, "original");
    const std::vector<TrackView> before = Table();

    UndoBegin(*song, false);
    // This already saves track 1 with keys 41 and 42. When ClearTrack runs they are 48 and 49, and
    // its saver must not replace the first copy with those.
    Transpose(1, 7);
    ClearTrack(1);
    UndoEnd(*song);

    Undo(*song);
    EXPECT_EQ(Table(), before);
}

TEST_F(UndoTest, EditedTextComesBackAfterThePoolChanged) {
    AddTracks(2);
    AddText(1, 190, "deleted before");
    AddText(1, 200, "old text");
    // The first text goes, so the pool's handles no longer start at the first block: the
    // saved copy's handles then differ from the track's.
    UndoBegin(*song, true);
    Event* notes = LockNotes(*song, 1, true);
    // The track has two notes and two texts, so index is 2, the text to be removed; "old text" is
    // at 3 and moves down to 2.
    const uint32_t index = song->tracks[1].noteCount - 2;
    ASSERT_NE(FreeLong(*song, 1, notes[index].value), 0u);
    notes[index] = notes[index + 1];
    --song->tracks[1].noteCount;
    UnlockNotes(*song, 1, true);
    UndoEnd(*song);
    const std::vector<TrackView> before = Table();

    UndoBegin(*song, false);
    // Undo must bring back "old text" although its block was freed and the handles in the saved
    // copy are numbered differently. The views compare the text itself, so a wrongly translated
    // handle would show.
    ReplaceText(1, index, "a rather longer new text");
    UndoEnd(*song);
    const std::vector<TrackView> after = Table();
    ASSERT_NE(after, before);

    Undo(*song);
    EXPECT_EQ(Table(), before);
    Undo(*song);
    EXPECT_EQ(Table(), after);
}

TEST_F(UndoTest, NoUndoBracketLeavesUndoUnavailable) {
    AddTracks(2);
    UndoBegin(*song, false);
    Transpose(0, 1);
    UndoEnd(*song);
    ASSERT_TRUE(UndoAvailable(*song));

    // As when a file is opened.
    UndoBegin(*song, true);
    Transpose(1, 1);
    UndoEnd(*song);
    EXPECT_FALSE(UndoAvailable(*song));
    const std::vector<TrackView> now = Table();
    host.Clear();
    // With nothing saved, Undo returns 1 before it touches a track or shows the wait cursor.
    EXPECT_EQ(Undo(*song), 1);
    EXPECT_EQ(Table(), now);
    EXPECT_EQ(host.waitCursorOn, 0);
}

TEST_F(UndoTest, BracketThatSavesNothingLeavesUndoUnavailable) {
    AddTracks(1);
    UndoBegin(*song, false);
    // A lock with false is for reading and saves nothing, so the bracket closes empty.
    LockNotes(*song, 0, false);
    UndoEnd(*song);
    EXPECT_FALSE(UndoAvailable(*song));
}

TEST_F(UndoTest, SaverOutsideABracketDiscardsTheUndoState) {
    AddTracks(2);
    UndoBegin(*song, false);
    Transpose(0, 1);
    UndoEnd(*song);
    ASSERT_TRUE(UndoAvailable(*song));

    // This change is saved nowhere, so the state kept from the earlier bracket no longer fits the
    // song and has to go. The stray UndoEnd afterwards must not bring it back.
    Transpose(1, 1);
    EXPECT_FALSE(UndoAvailable(*song));
    UndoEnd(*song);
    EXPECT_FALSE(UndoAvailable(*song));
}

TEST_F(UndoTest, NewSongMakesUndoUnavailable) {
    AddTracks(2);
    UndoBegin(*song, false);
    Transpose(0, 1);
    UndoEnd(*song);
    // The saved state belongs to tracks that no longer exist, so Undo must refuse rather than put
    // them into the new song.
    NewSong(*song);
    EXPECT_FALSE(UndoAvailable(*song));
    EXPECT_EQ(Undo(*song), 1);
    EXPECT_EQ(song->trackCount, 0);
}

TEST_F(UndoTest, FirstEventInTheNewTrackSlotCountsAsInsertedTrack) {
    AddTracks(2);
    const std::vector<TrackView> before = Table();

    UndoBegin(*song, false);
    // This commit raises the count from 2 to 3, which makes slot 3 the NewTrackSlot for the next
    // Store. Undo has to take both tracks out again.
    Store(2, {Note(0, 70)});
    Store(3, {Note(0, 71)});  // the next NewTrackSlot, in the same command
    UndoEnd(*song);
    ASSERT_EQ(song->trackCount, 4);
    const std::vector<TrackView> after = Table();
    SetCurrentTrack(*song, 3);

    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->trackCount, 2);
    EXPECT_EQ(song->currentTrack, 2);  // the current track went; the NewTrackSlot is current
    EXPECT_EQ(Table(), before);
    ExpectNewTrackSlotCleared();

    EXPECT_EQ(Undo(*song), 0);
    EXPECT_EQ(Table(), after);
    ExpectNewTrackSlotCleared();
}

// With 63 tracks the new one fills the table; Undo must keep taking it out and bringing it
// back.
TEST_F(UndoTest, NewTrackThatFillsTheTable) {
    AddTracks(63);
    const std::vector<TrackView> before = Table();
    UndoBegin(*song, false);
    // The count goes from 63 to 64, so no NewTrackSlot is left until Undo takes the track out
    // again.
    Store(63, {Note(5, 90)});
    UndoEnd(*song);
    ASSERT_EQ(song->trackCount, kMaxTracks);
    const std::vector<TrackView> after = Table();

    for (int round = 0; round < 2; ++round) {
        Undo(*song);
        EXPECT_EQ(song->trackCount, 63);
        EXPECT_EQ(Table(), before);
        Undo(*song);
        EXPECT_EQ(song->trackCount, kMaxTracks);
        EXPECT_EQ(Table(), after);
    }
}

TEST_F(UndoTest, DeletingTheLastOfAFullTable) {
    AddTracks(64);
    const std::vector<TrackView> before = Table();
    // Nothing lies above slot 63, so RemoveSlot moves no tracks and only clears the slot, which
    // becomes the NewTrackSlot.
    DeleteTracks({63});
    const std::vector<TrackView> after = Table();
    for (int round = 0; round < 2; ++round) {
        Undo(*song);
        EXPECT_EQ(Table(), before);
        Undo(*song);
        EXPECT_EQ(Table(), after);
    }
}

// Filling a freshly inserted track must not overwrite the saved state of the track that
// moved up to make room for it.
TEST_F(UndoTest, FillingAnInsertedTrackKeepsTheTrackAfterIt) {
    AddTracks(3);
    const std::vector<TrackView> before = Table();
    UndoBegin(*song, false);
    ASSERT_EQ(InsertTrackSlots(*song, 1, 1), 0);
    // Slot 1 now means the new track while "T1" is in slot 2, so the savers must tell a track's
    // present slot from the one it had before the command.
    Store(1, {Note(0, 80), Note(60, 81)});
    AddText(1, 90, "new track text");
    UndoEnd(*song);
    const std::vector<TrackView> after = Table();

    Undo(*song);
    EXPECT_EQ(Table(), before);
    Undo(*song);
    EXPECT_EQ(Table(), after);
}

// One bracket records either insertions or deletions, and whichever comes first decides. A later
// change of the other kind still happens but is not undone.
TEST_F(UndoTest, InsertedAndDeletedNeverMix) {
    AddTracks(5);
    {
        SCOPED_TRACE("deleted first");
        const std::vector<TrackView> before = Table();
        UndoBegin(*song, false);
        UndoDelTrk(*song, 1);
        RemoveSlot(1);
        ASSERT_EQ(InsertTrackSlots(*song, 0, 1), 0);
        UndoEnd(*song);
        EXPECT_TRUE(song->undo.tracksDeleted);
        EXPECT_FALSE(song->undo.tracksInserted);
        Undo(*song);
        // The deleted track is back; the inserted empty one was not recorded and stays.
        ASSERT_EQ(song->trackCount, 6);
        EXPECT_TRUE(View(0).events.empty());
        const std::vector<TrackView> now = Table();
        // The track is searched for by content, since the unrecorded insertion has shifted the
        // slots.
        EXPECT_NE(std::find(now.begin(), now.end(), before[1]), now.end());
    }
    {
        SCOPED_TRACE("inserted first");
        NewSong(*song);
        AddTracks(5);
        UndoBegin(*song, false);
        ASSERT_EQ(InsertTrackSlots(*song, 2, 1), 0);
        // An insertion is already on record, so this call is ignored.
        UndoDelTrk(*song, 4);
        EXPECT_FALSE(song->undo.tracksDeleted);
        EXPECT_TRUE(song->tracks[4].notes.has_value());  // the track kept its events
        UndoEnd(*song);
        EXPECT_TRUE(song->undo.tracksInserted);
    }
}

TEST_F(UndoTest, MemoryFailureWhileSavingIsSilent) {
    AddTracks(3);
    AddText(2, 200, "pool text");

    // The copy of the events cannot be made: LongData may still change afterwards.
    UndoBegin(*song, false);
    SetAllocationGate([](std::size_t) { return false; });
    // Only the saving done by this lock meets the refusing gate. The gate is lifted before
    // ReplaceText, which needs memory for the new text itself.
    LockNotes(*song, 2, true);
    SetAllocationGate(nullptr);
    ReplaceText(2, 2, "x");
    UndoEnd(*song);
    // A failed save costs the user the undo but not the edit, and neither the host nor the song
    // reports it.
    EXPECT_TRUE(host.Texts().empty() && song->messages.Texts().empty());
    EXPECT_FALSE(UndoAvailable(*song));

    // The pool cannot be copied: that track is not restored, the others are.
    const std::vector<TrackView> before = Table();
    UndoBegin(*song, false);
    Transpose(0, 1);
    LockNotes(*song, 2, true);
    // The gate refuses only requests of exactly 2 bytes. Copying the old text "x" into the saved
    // pool therefore fails, while "replaced" asks for 9 bytes and succeeds.
    SetAllocationGate([](std::size_t bytes) { return bytes != 2; });  // "x" and its zero
    ReplaceText(2, 2, "replaced");
    SetAllocationGate(nullptr);
    UndoEnd(*song);
    ASSERT_TRUE(UndoAvailable(*song));
    const std::vector<TrackView> edited = Table();
    Undo(*song);
    EXPECT_EQ(View(0), before[0]);
    // Track 2 keeps its edited text, because events put back without their pool would hold handles
    // to missing blocks.
    EXPECT_EQ(View(2), edited[2]);
}

// A track read from a file that was never opened for editing exists only as its stream;
// deleting or clearing it must still be undoable.
TEST_F(UndoTest, TrackNeverExpandedComesBackWhole) {
    AddTracks(3);
    AddText(1, 150, "from the file");
    ASSERT_EQ(PackTrack(*song, 1), 0);
    ASSERT_TRUE(song->tracks[1].packed.has_value());
    const std::vector<TrackView> before = Table();
    // PackTrack left the events in place, which let the expected table be read first. Dropping
    // notes, pool and count now leaves the stream as the track's only content.
    song->tracks[1].notes.reset();
    song->tracks[1].subHeap.reset();
    song->tracks[1].noteCount = 0;

    DeleteTracks({1});
    Undo(*song);
    EXPECT_EQ(Table(), before);

    NewSong(*song);
    AddTracks(2);
    AddText(0, 200, "cleared text");
    ASSERT_EQ(PackTrack(*song, 0), 0);
    const std::vector<TrackView> beforeClear = Table();
    song->tracks[0].notes.reset();
    song->tracks[0].subHeap.reset();
    song->tracks[0].noteCount = 0;
    // The same check for clearing, which saves through UndoClrTrk instead of UndoDelTrk and leaves
    // the track in its slot.
    UndoBegin(*song, false);
    ClearTrack(0);
    UndoEnd(*song);
    Undo(*song);
    EXPECT_EQ(Table(), beforeClear);
}

struct ContractCase {
    const char* name;
    // Runs inside an open bracket on a song of three tracks and must not return normally.
    std::function<void(Song&)> breach;
    const char* text;
};

class UndoContract : public UndoTest, public ::testing::WithParamInterface<ContractCase> {};

TEST_P(UndoContract, EndsTheProgramWithTheInternalError) {
    AddTracks(3);
    UndoBegin(*song, false);
    try {
        GetParam().breach(*song);
        // Reached only when the breach raised nothing; without it such a case would pass
        // unnoticed.
        ADD_FAILURE() << "no fatal error";
    } catch (const FatalErrorRaised& e) {
        EXPECT_STREQ(e.what(), GetParam().text);
    }
}

// Two tracks marked deleted without leaving the table make the last slot map past the end.
void DeleteTwoInPlace(Song& song) {
    UndoDelTrk(song, 0);
    UndoDelTrk(song, 1);
}

// Each text names the saver that objects, even when the breach reaches it through another call, as
// AllocLong does with UndoChgSubHeap. UndoInsTrk is given slot 64, one past the last.
const ContractCase kContractCases[] = {
    {"LockTrkOffEnd",
     [](Song& s) {
         DeleteTwoInPlace(s);
         UndoLockTrk(s, 63);
     },
     "Internal Error: UndoLockTrk: fell off end of buffer!"},
    {"ChgSubHeapOffEnd",
     [](Song& s) {
         DeleteTwoInPlace(s);
         UndoChgSubHeap(s, 63);
     },
     "Internal Error: UndoChgSubHeap: fell off end of buffer!"},
    {"ChgSubHeapNotLocked", [](Song& s) { AllocLong(s, 1, 8); },
     "Internal Error: UndoChgSubHeap: called on a track we don't have yet!"},
    {"InsTrkOffEnd", [](Song& s) { UndoInsTrk(s, kMaxTracks, 1); },
     "Internal Error: UndoInsTrk: fell off end of buffer!"},
    {"DelTrkOffEnd",
     [](Song& s) {
         DeleteTwoInPlace(s);
         UndoDelTrk(s, 63);
     },
     "Internal Error: UndoDelTrk: fell off end of buffer!"},
    {"DelTrkChanged",
     [](Song& s) {
         // A write lock alone counts as a change, even though no event is altered before
         // UndoDelTrk.
         LockNotes(s, 2, true);
         UndoDelTrk(s, 2);
     },
     "Internal Error: UndoDelTrk: Can't delete a track that's been changed!"},
};

// The case names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(All, UndoContract, ::testing::ValuesIn(kContractCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace cx
