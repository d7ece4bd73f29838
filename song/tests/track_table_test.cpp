/*
 * Exercises the model's operations on a song's track table: filling slots, opening gaps, choosing
 * the current track, sizing note arrays and pools, and giving events a type. Each test starts from
 * a fresh song with a log subscribed to its notices, both emptied after setup so that counts start
 * at zero. Events are stored in the order reserve, lock, write, unlock, and the tests read the
 * outcome from the song's fields and the logged notices. Memory failures are provoked through an
 * allocation gate that lives outside the song.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>

#include "options/settings.h"
#include "song/memory.h"
#include "song/song.h"
#include "song/testing/notice_log.h"
#include "song/testing/test_host.h"

namespace cx {
namespace {

class TrackTable : public ::testing::Test {
  protected:
    void SetUp() override {
        notices.reset();  // leaves the old song first
        song = std::make_unique<Song>();
        notices = std::make_unique<NoticeLog>(*song);
        // The song holds only a pointer to the fixture's settings, so a test that changes an
        // option afterwards affects the next call.
        song->options = &options;
        host.Clear();
        notices->Clear();
    }
    // The gate is not part of the song, so a refusing one left in place would starve the tests
    // that follow.
    void TearDown() override { SetAllocationGate(nullptr); }

    // Stores one event in a track the way an edit does, through the model's operations.
    void StoreEvent(int track, Event e) {
        // ReserveNotes takes the total wanted, not the increase. It comes before the lock because
        // growing a vector can move its elements and leave an earlier pointer dangling.
        ASSERT_EQ(ReserveNotes(*song, track, song->tracks[track].noteCount + 1), 0);
        Event* notes = LockNotes(*song, track, true);
        // The event goes in at the old count and the count rises before the unlock, so the commit
        // sees the new event.
        notes[song->tracks[track].noteCount++] = e;
        UnlockNotes(*song, track, true);
    }

    TestHost host;
    // The options this fixture's song is read and written under.
    Settings options;
    std::unique_ptr<Song> song;
    // Declared after the song so that it is destroyed first, while the song it was built on still
    // exists.
    std::unique_ptr<NoticeLog> notices;
};

TEST_F(TrackTable, NewSongHasOnlyTheNewTrackSlot) {
    EXPECT_EQ(song->trackCount, 0);
    EXPECT_EQ(song->currentTrack, 0);
    EXPECT_TRUE(song->IsNewTrackSlot(0));
    EXPECT_EQ(song->ticksPerBeat, 120);
    EXPECT_EQ(song->toTime, kOpenEnd);
    EXPECT_EQ(song->wavePrepTime, 240u);
    EXPECT_EQ(song->smpteStart, (std::array<uint8_t, 4>{0x60, 0, 3, 0}));
    EXPECT_EQ(song->tracks[5].bank, kNoBank);
    EXPECT_EQ(song->tracks[5].loops, 1);

    // Slot 3 lies beyond the track count of 0, so NewSong has to reset unused slots as well as the
    // tracks in use.
    song->tracks[3].name = "x";
    song->songChanged = true;
    NewSong(*song);
    EXPECT_TRUE(song->tracks[3].name.empty());
    EXPECT_FALSE(song->songChanged);
    EXPECT_EQ(notices->Of(ChangeKind::FromTo).size(), 1u);
}

TEST_F(TrackTable, StoringInTheNewTrackSlotMakesARealTrack) {
    StoreEvent(0, Event{0, 0x90, 60, 64, 0, 10});
    EXPECT_EQ(song->trackCount, 1);
    EXPECT_TRUE(song->IsNewTrackSlot(1));
    EXPECT_TRUE(song->songChanged);
    // One message for the track, one for the fresh NewTrackSlot.
    EXPECT_EQ(notices->Of(ChangeKind::TrackChanged),
              (std::vector<SongChange>{SongChange::ForTrack(ChangeKind::TrackChanged, 0),
                                       SongChange::ForTrack(ChangeKind::TrackChanged, 1)}));
}

TEST_F(TrackTable, TheSixtyFourthTrackLeavesNoNewTrackSlot) {
    // Setting the count by hand turns slot 63, the last one, into the NewTrackSlot without storing
    // 63 tracks first.
    song->trackCount = 63;
    StoreEvent(63, Event{0, 0x90, 60, 64, 0, 10});
    EXPECT_EQ(song->trackCount, 64);
    EXPECT_FALSE(song->IsNewTrackSlot(64));
    // Only track 63 is announced: with 64 tracks there is no fresh slot to send a second message
    // for.
    EXPECT_EQ(notices->Of(ChangeKind::TrackChanged).size(), 1u);
}

// An insert must leave room for the NewTrackSlot, so the count may reach 63 but not 64: 62 + 1
// passes, while 63 + 1 and 60 + 4 are refused. Index 6 with 5 tracks lies past the NewTrackSlot
// and is refused too. A refusal returns 1 and leaves the count alone.
TEST_F(TrackTable, InsertTrackSlotsRefusesTheSixtyFourthTrack) {
    struct Case {
        int tracks, index, count, result, after;
    } cases[] = {{62, 0, 1, 0, 63},
                 {63, 0, 1, 1, 63},
                 {10, 3, 2, 0, 12},
                 {60, 1, 4, 1, 60},
                 {5, 6, 1, 1, 5}};
    for (const Case& c : cases) {
        NewSong(*song);
        song->trackCount = c.tracks;
        // The names carry the old index, so a track's move can be read from its name afterwards.
        for (int i = 0; i < c.tracks; ++i) song->tracks[i].name = "t" + std::to_string(i);
        EXPECT_EQ(InsertTrackSlots(*song, c.index, c.count), c.result);
        EXPECT_EQ(song->trackCount, c.after);
        if (c.result == 0) {
            for (int i = c.index; i < c.index + c.count; ++i)
                EXPECT_TRUE(song->tracks[i].name.empty());
            // For 10 tracks with 2 inserted at 3, slots 3 and 4 are empty, slot 5 holds "t3", slot
            // 11 holds "t9" and slot 12 is the NewTrackSlot.
            EXPECT_EQ(song->tracks[c.index + c.count].name, "t" + std::to_string(c.index));
            EXPECT_EQ(song->tracks[c.after - 1].name, "t" + std::to_string(c.tracks - 1));
            EXPECT_TRUE(song->tracks[c.after].name.empty());  // the NewTrackSlot moved up too
        }
    }
}

// A request is held between 0 and the track count, because the NewTrackSlot may be current too:
// with 5 tracks, 70 becomes 5 and -3 becomes 0.
TEST_F(TrackTable, SetCurrentTrackClampsAndClearsTheSelections) {
    song->trackCount = 5;
    struct Case {
        int request, current;
    } cases[] = {{70, 5}, {-3, 0}, {2, 2}, {5, 5}};
    for (const Case& c : cases) {
        SetCurrentTrack(*song, c.request);
        EXPECT_EQ(song->currentTrack, c.current) << c.request;
    }
    // A full table has no NewTrackSlot, so the highest current track is 63 rather than 64.
    song->trackCount = 64;
    SetCurrentTrack(*song, 64);
    EXPECT_EQ(song->currentTrack, 63);

    song->trackCount = 3;
    SetCurrentTrack(*song, 0);
    StoreEvent(0, Event{0, 0x90, 60, 64, 0, 10});
    SelectEvent(*song, 0);
    // Leaving track 0 has to clear the flag in its event as well as the song's count of selected
    // events.
    SetCurrentTrack(*song, 1);
    EXPECT_FALSE(song->tracks[0].notes->at(0).Selected());
    EXPECT_EQ(SelectionCount(*song), 0u);
}

TEST_F(TrackTable, NoteArraysAreSizedAsAsked) {
    struct Case {
        int64_t n;
        size_t capacity;
    } cases[] = {{0, 100}, {99, 100}, {100, 100}, {250, 250}, {-7, 7}};
    for (const Case& c : cases) {
        std::vector<Event> notes;
        ASSERT_TRUE(AllocNoteArray(notes, c.n));
        EXPECT_EQ(notes.size(), c.capacity) << c.n;
        EXPECT_EQ(notes[0].time, 0u);
    }

    // ReserveNotes does not apply the minimum of 100 seen above: asking for 10 gives 10.
    EXPECT_EQ(ReserveNotes(*song, 0, 10), 0);
    EXPECT_EQ(song->tracks[0].noteCapacity(), 10u);
    EXPECT_EQ(ReserveNotes(*song, 0, 5), 0);  // already room: unchanged
    EXPECT_EQ(song->tracks[0].noteCapacity(), 10u);
    EXPECT_EQ(ReserveNotes(*song, 0, -4), 0);  // negative: exactly
    EXPECT_EQ(song->tracks[0].noteCapacity(), 4u);

    SetAllocationGate([](size_t) { return false; });
    // A failed growth returns 1 and keeps the old array, so the capacity stays at 4.
    EXPECT_EQ(ReserveNotes(*song, 0, 1000), 1);
    EXPECT_EQ(song->tracks[0].noteCapacity(), 4u);
    std::vector<Event> notes;
    EXPECT_FALSE(AllocNoteArray(notes, 10));
    std::vector<uint8_t> stream;
    EXPECT_FALSE(AllocStreamBuffer(stream));
}

TEST_F(TrackTable, StreamBufferShrinksItsRequestUntilOneFits) {
    std::vector<uint8_t> stream;
    ASSERT_TRUE(AllocStreamBuffer(stream));
    EXPECT_EQ(stream.size(), 65024u);
    // The vector still has its 65024 bytes here, yet it ends up at the smaller size. 19968 is 39 *
    // 512, and the next multiple, 20480, would exceed the gate's 20000.
    SetAllocationGate([](size_t bytes) { return bytes <= 20000; });
    ASSERT_TRUE(AllocStreamBuffer(stream));
    EXPECT_EQ(stream.size(), 19968u);
}

TEST_F(TrackTable, LongDataLivesInTheTracksPool) {
    const LongHandle h = AllocLong(*song, 2, 5);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(LongSize(*song, 2, h), 5u);
    std::memcpy(LockLong(*song, 2, h), "hello", 5);
    auto other = std::make_unique<SubHeap>();
    const LongHandle copy = CopyLong(*other, *song->tracks[2].subHeap, h);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(other->Data(copy)), 5), "hello");
    // FreeLong returns the handle it freed and 0 when there was nothing to free, so a repeated
    // call can be told from the first.
    EXPECT_EQ(FreeLong(*song, 2, h), h);
    EXPECT_EQ(FreeLong(*song, 2, h), 0u);
    EXPECT_EQ(LockLong(*song, 2, h), nullptr);
    EXPECT_EQ(CopyLong(*other, *song->tracks[2].subHeap, 0), 0u);

    const LongHandle empty = AllocLong(*song, 2, 0);  // a block without bytes is still a block
    EXPECT_NE(empty, 0u);
    EXPECT_EQ(LongSize(*song, 2, empty), 0u);

    // A refused allocation returns 0, which no real block uses, not even the empty one above.
    SetAllocationGate([](size_t) { return false; });
    EXPECT_EQ(AllocLong(*song, 2, 10), 0u);
}

TEST_F(TrackTable, SetEventTypeAppliesEachTypesDefaults) {
    // Without a source the event starts from zero (keeping its channel); with a source of
    // another type it starts from a copy of the source, whose data bytes are then masked.
    struct Case {
        const char* what;
        Event start;
        // When set, start is passed as the source and a separate text event is changed; otherwise
        // start is itself the event to change.
        bool asSource;
        uint8_t type;
        bool useBank;
        Event expected;
    };
    // In "note from source" the status keeps channel 3 (0xB3 becomes 0x93), data1 0x87 is masked
    // to 7, and data2 still ends at the default 64 instead of the source's 100. The two program
    // rows differ in data2, 255 or 0, through useBank alone.
    const Case cases[] = {
        {"new note", {0, 0x00, 200, 0, 0x80, 0}, false, 0x90, true, {0, 0x90, 0, 64, 0, 119}},
        {"note keeps channel",
         {5, 0xB3, 7, 100, 0, 0},
         false,
         0x90,
         true,
         {0, 0x93, 0, 64, 0, 119}},
        {"note from source",
         {5, 0xB3, 0x87, 100, 0x80, 0},
         true,
         0x90,
         true,
         {5, 0x93, 7, 64, 0, 119}},
        {"tempo", {5, 0x90, 60, 64, 0, 10}, false, 0x00, true, {0, 0x00, 0, 0, 0, 12000}},
        {"time signature", {}, false, 0x10, true, {0, 0x10, 4, 2, 0, 0}},
        {"text", {}, false, 0x20, true, {0, 0x20, 1, 0, 0, 0}},
        {"mci", {}, false, 0x30, true, {0, 0x30, 0, 0, 0, 0}},
        {"pitch wheel", {0, 0x95, 1, 2, 0, 0}, true, 0xE0, true, {0, 0xE5, 0, 64, 0, 0}},
        {"sysex", {}, false, 0xF0, true, {0, 0xF0, 0xF0, 0, 0, 0}},
        {"program, no bank select",
         {0, 0x92, 0x85, 9, 0, 0},
         true,
         0xC0,
         false,
         {0, 0xC2, 5, 255, 0, 0}},
        {"program, bank select", {0, 0x92, 0x85, 9, 0, 0}, true, 0xC0, true, {0, 0xC2, 5, 0, 0, 0}},
        {"control masks",
         {0, 0x91, 0xFF, 0xFF, 0, 3},
         true,
         0xB0,
         true,
         {0, 0xB1, 0x7F, 0x7F, 0, 0}},
        {"same type: tempo 0",
         {7, 0x00, 0, 0, 0x80, 0},
         false,
         0x00,
         true,
         {7, 0x00, 0, 0, 0, 12000}},
        {"same type: text drops data",
         {7, 0x20, 3, 0, 0x80, 9},
         false,
         0x20,
         true,
         {7, 0x20, 3, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        options.useBank = c.useBank;
        Event e = c.start;
        if (c.asSource) {
            // Type 0x20 differs from the type requested in each row that passes a source, so the
            // source is copied and not just its time.
            e = Event{0, 0x20, 0, 0, 0, 0};
            SetEventType(*song, e, c.type, &c.start);
        } else {
            SetEventType(*song, e, c.type, nullptr);
        }
        EXPECT_EQ(std::tie(e.time, e.status, e.data1, e.data2, e.flags, e.value),
                  std::tie(c.expected.time, c.expected.status, c.expected.data1, c.expected.data2,
                           c.expected.flags, c.expected.value))
            << c.what;
    }
}

TEST_F(TrackTable, SetEventTypeWithASource) {
    // Same type: only the time comes from the source; program and bank stay.
    Event e{10, 0xC1, 5, 3, 0x80, 0};
    const Event source{480, 0xC1, 9, 7, 0, 0};
    SetEventType(*song, e, 0xC0, &source);
    EXPECT_EQ(e.time, 480u);
    EXPECT_EQ(e.data1, 5);
    EXPECT_EQ(e.data2, 3);
    EXPECT_FALSE(e.Selected());

    // Another type: the source is copied; when it already has the requested type it stays whole.
    Event f{10, 0x90, 60, 64, 0, 100};
    const Event ctrl{240, 0xB4, 7, 99, 0x80, 0};
    // The result has status 0xB4, so the channel comes from the source and not from the event or
    // the type argument. The source's selected flag 0x80 is not carried over.
    SetEventType(*song, f, 0xB0, &ctrl);
    EXPECT_EQ(f.time, 240u);
    EXPECT_EQ(f.status, 0xB4);
    EXPECT_EQ(f.data2, 99);
    EXPECT_FALSE(f.Selected());
}

TEST_F(TrackTable, LockNotesExpandsOrEndsTheProgram) {
    song->tracks[1].packed.emplace();  // an empty body expands to an empty track
    Event* notes = LockNotes(*song, 1, false);
    EXPECT_NE(notes, nullptr);
    EXPECT_EQ(song->tracks[1].noteCount, 0u);

    song->tracks[2].packed.emplace(std::vector<uint8_t>{0x00, 0x90, 0x3C, 0x40});
    // Refusing every allocation makes the expansion of the packed track fail, and LockNotes has no
    // error result: it raises the fatal error.
    SetAllocationGate([](size_t) { return false; });
    EXPECT_THROW(
        {
            try {
                LockNotes(*song, 2, false);
            } catch (const FatalErrorRaised& e) {
                EXPECT_STREQ(e.what(),
                             "Internal Error: LockNotes called and couldn't create track");
                // The exception is caught only to check its text. Without the rethrow EXPECT_THROW
                // would see a normal exit and fail.
                throw;
            }
        },
        FatalErrorRaised);
}

}  // namespace
}  // namespace cx
