// Keeping a recorded take: decoding the engine's stream, trimming, new or existing destination,
// merge or replace, Undo, punch-in and system-exclusive takes.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/undo.h"
#include "song/vlq.h"
#include "trackops/commit_take.h"
#include "trackops/tests/op_test_support.h"

namespace cx {
namespace {

using op_test::E;

// One recorded event: its absolute tick and its bytes as the engine writes them.
struct Rec {
    uint32_t tick;
    std::vector<uint8_t> bytes;
};

// Appends one variable-length number. Seven bits go into each byte, so a 32-bit value needs at
// most the five bytes of the buffer; the inner call returns how many it used.
void PutVlq(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[5];
    out.insert(out.end(), bytes, bytes + cx::PutVlq(bytes, v));
}

// A take's stream as the engine writes it: deltas, events, the end of track.
std::vector<uint8_t> TakeStream(std::initializer_list<Rec> events) {
    std::vector<uint8_t> out;
    uint32_t last = 0;
    for (const Rec& r : events) {
        // Deltas are unsigned, so the events must be listed in rising order: a tick below the one
        // before would wrap to a huge delta.
        PutVlq(out, r.tick - last);
        last = r.tick;
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    }
    // The end of track has delta 0 and therefore falls on the tick of the last event.
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
    return out;
}

// Notes of 120 ticks on channel 1, key 60 + i.
std::vector<uint8_t> NotesAt(std::initializer_list<uint32_t> ticks) {
    std::vector<uint8_t> out;
    uint32_t last = 0;
    uint8_t key = 60;
    for (uint32_t t : ticks) {
        // Each note is closed before the next begins, so the ticks must lie at least 120 apart.
        // For 240 and 720 the deltas are 240, 120, 360 and 120, and the stream ends at 840.
        PutVlq(out, t - last);
        out.insert(out.end(), {0x90, key, 100});
        PutVlq(out, 120);
        out.insert(out.end(), {0x80, key, 0});
        last = t + 120;
        ++key;
    }
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
    return out;
}

class CommitTakeTest : public op_test::OpTest {
  protected:
    void SetUp() override {
        OpTest::SetUp();
        song->ticksPerBeat = 480;
        // Track 0 the conductor, track 1 the destination with notes on key 40 at every beat.
        AddTrack({{0, 0x00, 0, 0, 12000}});
        // Keys 40 to 43 rise with the beat and stay clear of the take's keys, which start at 60,
        // so a list of keys shows which events are the destination's own and which came from the
        // take.
        dest = AddTrack({{0, 0x91, 40, 90, 100},
                         {480, 0x91, 41, 90, 100},
                         {960, 0x91, 42, 90, 100},
                         {1440, 0x91, 43, 90, 100}});
    }

    // Decodes a stream that is expected to be valid. A function that returns a value cannot use
    // ASSERT, so a failed decode is recorded and the test goes on with an empty take.
    RecordedTake Take(const std::vector<uint8_t>& stream) {
        std::optional<RecordedTake> take = ExpandTake(*song, stream);
        EXPECT_TRUE(take.has_value());
        return take ? std::move(*take) : RecordedTake{};
    }

    std::vector<uint32_t> Times(int track) const {
        std::vector<uint32_t> out;
        for (const E& e : Events(track)) out.push_back(e.time);
        return out;
    }

    int dest = 0;
};

TEST_F(CommitTakeTest, ExpandTakePairsNotesAndKeepsTheSongUntouched) {
    const RecordedTake take = Take(NotesAt({240, 720}));
    // Two note-ons and two note-offs become two events, since each pair is folded into one note.
    ASSERT_EQ(take.events.size(), 2u);
    EXPECT_EQ(take.events[0].time, 240u);
    EXPECT_EQ(take.events[0].status, 0x90);
    EXPECT_EQ(take.events[0].data1, 60);
    EXPECT_EQ(take.events[1].time, 720u);
    // The take ends with the last note's release, 720 + 120, and not with its start.
    EXPECT_EQ(take.endTime, 840u);
    EXPECT_EQ(song->trackCount, 2);
    EXPECT_TRUE(notices->all.empty());
    EXPECT_EQ(TakeSummary(*song, take), "2 events were recorded, starting at " +
                                            FormatTime(*song, 240, true) + " and ending at " +
                                            FormatTime(*song, 840, true));
}

TEST_F(CommitTakeTest, TakesOfOnlyNoteOffsOrNothingAreEmpty) {
    // A note-on with velocity 0 counts as a note-off in MIDI, so neither event here starts a note.
    EXPECT_TRUE(Take(TakeStream({{0, {0x80, 60, 0}}, {10, {0x90, 61, 0}}})).Empty());
    EXPECT_TRUE(Take(TakeStream({})).Empty());
}

// The take holds notes at 240, 480, 720 and 960; the destination at 0, 480, 960 and 1440.
struct CommitCase {
    const char* name;
    // The first tick kept and the first tick no longer kept; empty braces keep the whole take.
    TakeTrim trim;
    bool newTrack;
    bool merge;
    std::vector<uint32_t> destTimes;  // the destination's (or new track's) event times after
    std::vector<uint8_t> destKeys;    // and their keys
};

// Joins the fixture's two-track song with the table of cases below, so every case starts from a
// newly built song.
class CommitCases : public CommitTakeTest, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(CommitCases, PutsTheTrimmedTakeWhereAskedAndUndoTakesItBack) {
    const CommitCase& c = GetParam();
    const std::vector<E> before = Events(dest);
    // The index one past the last track asks for a new track. Here that is 2, read before the
    // commit raises the track count.
    const int target = c.newTrack ? song->trackCount : dest;
    const OpReport report =
        CommitTake(*song, Take(NotesAt({240, 480, 720, 960})), {c.trim, target, c.merge});
    ASSERT_FALSE(report.Failed());
    EXPECT_EQ(report.tableChanged, c.newTrack);
    EXPECT_EQ(song->trackCount, c.newTrack ? 3 : 2);
    EXPECT_EQ(Times(target), c.destTimes);
    std::vector<uint8_t> keys;
    for (const E& e : Events(target)) keys.push_back(e.data1);
    EXPECT_EQ(keys, c.destKeys);
    // A new track changes the track table and gives one notice for the song; a commit into an
    // existing track must give none of that kind, only notices for the track.
    EXPECT_EQ(notices->Of(ChangeKind::SongChanged).size(), c.newTrack ? 1u : 0u);
    EXPECT_FALSE(notices->Of(ChangeKind::TrackChanged).empty());

    // One Undo has to take back the whole commit: the added track as well as the cleared and
    // inserted events.
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->trackCount, 2);
    EXPECT_EQ(Events(dest), before);
}

// The take has key 60 at 240, 61 at 480, 62 at 720 and 63 at 960. A trim of 480 to 960 takes in
// its start and leaves out its end, so keys 61 and 62 remain and 63 is dropped.
INSTANTIATE_TEST_SUITE_P(
    Commit, CommitCases,
    ::testing::Values(
        CommitCase{"NewTrackWhole", {}, true, false, {240, 480, 720, 960}, {60, 61, 62, 63}},
        CommitCase{"NewTrackTrimmed", {480, 960}, true, false, {480, 720}, {61, 62}},
        // Merging keeps the destination's events in the range; at equal times its own first.
        CommitCase{"MergeTrimmed",
                   {480, 960},
                   false,
                   true,
                   {0, 480, 480, 720, 960, 1440},
                   {40, 41, 61, 62, 42, 43}},
        // Replacing clears [480, 960): the destination's note at the punch-out stays.
        CommitCase{"ReplaceTrimmed",
                   {480, 960},
                   false,
                   false,
                   {0, 480, 720, 960, 1440},
                   {40, 61, 62, 42, 43}},
        CommitCase{"ReplaceWhole", {}, false, false, {240, 480, 720, 960}, {60, 61, 62, 63}},
        // Before = After keeps nothing of the take; replacing an empty range clears nothing.
        CommitCase{
            "ReplaceEqualTrim", {480, 480}, false, false, {0, 480, 960, 1440}, {40, 41, 42, 43}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(CommitTakeTest, TrimThatEndsBeforeItStartsIsRefusedAndChangesNothing) {
    const std::vector<E> before = Events(dest);
    // Only a start after the end is an error. Equal times are accepted, as the equal-trim case
    // above shows.
    const OpReport report = CommitTake(*song, Take(NotesAt({240})), {{960, 480}, dest, false});
    EXPECT_TRUE(report.Failed());
    EXPECT_EQ(report.messages.Texts(),
              std::vector<std::string>{
                  "The entered trim times are invalid.  Please correct and try again."});
    EXPECT_EQ(Events(dest), before);
}

TEST_F(CommitTakeTest, ADestinationThatIsNoTrackIsRefused) {
    // With tracks 0 and 1 in the song, 2 would mean a new track, so 3 is the first index too high.
    for (const int bad : {-1, 3, kMaxTracks})
        EXPECT_TRUE(CommitTake(*song, Take(NotesAt({240})), {{}, bad, false}).Failed()) << bad;
    EXPECT_EQ(song->trackCount, 2);
}

TEST_F(CommitTakeTest, PunchInTakeReplacesTheDestinationBetweenFromAndTo) {
    song->fromTime = 480;
    song->toTime = 1440;
    const TakeTrim trim = TakeTrimDefaults(*song);
    EXPECT_EQ(trim.before, 480u);
    EXPECT_EQ(trim.after, 1440u);
    // Played a little early and through the punch-out: only what falls inside is kept.
    ASSERT_FALSE(
        CommitTake(*song, Take(NotesAt({470, 600, 1200, 1440})), {trim, dest, false}).Failed());
    // The notes at 470 and 1440 fall outside the range and are dropped. The destination loses its
    // own events at 480 and 960 and keeps those at 0 and 1440, so the last time in the list is its
    // own note and not the take's.
    EXPECT_EQ(Times(dest), (std::vector<uint32_t>{0, 600, 1200, 1440}));

    // Equal From and To times mark no range, so the defaults go back to keeping the whole take.
    song->fromTime = song->toTime = 960;
    EXPECT_EQ(TakeTrimDefaults(*song).before, 0u);
    EXPECT_EQ(TakeTrimDefaults(*song).after, kOpenEnd);
}

TEST_F(CommitTakeTest, SystemExclusiveTakeCarriesItsBytesIntoTheDestinationsPool) {
    // The destination's own system exclusive inside the range goes when replaced.
    const std::vector<uint8_t> old = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
    UndoBegin(*song, true);
    Event* notes = LockNotes(*song, dest, true);
    const LongHandle oldHandle = AllocLong(*song, dest, 4 + uint32_t(old.size()));
    // The events are moved up from the back, since the other order would overwrite one before it
    // is copied. The new event at 600 then lies between those at 480 and 960 and the track stays
    // in time order.
    notes[4] = notes[3];
    notes[3] = notes[2];
    notes[2] = Event{600, kTypeSysEx, 0, 0, 0, oldHandle};
    song->tracks[dest].noteCount = 5;
    UnlockNotes(*song, dest, true);
    UndoEnd(*song);

    const std::vector<uint8_t> dump = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    // In a MIDI file the status F0 is followed by the length of the data, closing F7 included.
    // Eight bytes are below 128, so one length byte is enough.
    std::vector<uint8_t> sysex = {0xF0, static_cast<uint8_t>(dump.size())};
    sysex.insert(sysex.end(), dump.begin(), dump.end());
    RecordedTake take =
        Take(TakeStream({{500, sysex}, {700, {0x90, 60, 100}}, {800, {0x80, 60, 0}}}));
    ASSERT_EQ(take.events.size(), 2u);
    ASSERT_EQ(take.events[0].Type(), kTypeSysEx);
    // Read before the commit, because the take and its pool are moved away there.
    const uint32_t takeBytes = take.pool->Size(take.events[0].value);

    ASSERT_FALSE(CommitTake(*song, std::move(take), {{480, 960}, dest, false}).Failed());
    const Track& t = song->tracks[dest];
    // The destination's events at 480 and 600 are cleared and the take's at 500 and 700 come in.
    // The note at 960 stands on the excluded end and stays.
    ASSERT_EQ(Times(dest), (std::vector<uint32_t>{0, 500, 700, 960, 1440}));
    const Event& e = t.noteData()[1];
    ASSERT_EQ(e.Type(), kTypeSysEx);
    ASSERT_TRUE(t.subHeap->Holds(e.value));
    EXPECT_EQ(LongSize(*song, dest, e.value), takeBytes);
    const uint8_t* bytes = LockLong(*song, dest, e.value);
    // The message fills the end of the block, so the comparison counts back from there and leaves
    // out what stands before it.
    EXPECT_EQ(std::vector<uint8_t>(bytes + takeBytes - dump.size(), bytes + takeBytes), dump);
    EXPECT_FALSE(t.subHeap->Holds(oldHandle));

    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(Times(dest), (std::vector<uint32_t>{0, 480, 600, 960, 1440}));
    // Undo must bring back the stored bytes along with the event: the restored event refers to its
    // block by this handle.
    EXPECT_TRUE(song->tracks[dest].subHeap->Holds(oldHandle));
}

TEST_F(CommitTakeTest, AnEmptyTrimmedTakeIntoANewTrackChangesNothingAndKeepsUndo) {
    // This commit succeeds only to leave something to undo. The second one trims its single note
    // at 240 away, so it must neither add a track nor use up or discard that Undo step.
    ASSERT_FALSE(CommitTake(*song, Take(NotesAt({240})), {{}, dest, false}).Failed());
    ASSERT_FALSE(
        CommitTake(*song, Take(NotesAt({240})), {{960, 1440}, song->trackCount, false}).Failed());
    EXPECT_EQ(song->trackCount, 2);
    EXPECT_TRUE(UndoAvailable(*song));
}

}  // namespace
}  // namespace cx
