// Split, Merge, Replicate, Clear Section and Controller Fill on small tracks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "trackops/tests/op_test_support.h"
#include "trackops/track_structure.h"

namespace cx::op_test {
namespace {

// One row of the split table. An E lists time, status, data1, data2, value and the selected mark;
// fields left out at the end take their defaults. The value is the length for a note and
// hundredths of a beat per minute for a tempo, so 12000 is 120. The list in after has one entry
// per track the song must end with, so a single entry means that no track was added.
struct SplitCase {
    const char* name;
    SplitKind kind;
    uint8_t note;
    std::vector<E> before;
    std::vector<std::vector<E>> after;  // the source, then each new track
};

class SplitTest : public OpTest, public ::testing::WithParamInterface<SplitCase> {};

// The song holds just the track added here, so index i in after is also the track number: the
// source at 0 and the new tracks behind it in order. The port set on the source must reach each
// new track. One Undo has to remove all the new tracks and put the events back into the source.
TEST_P(SplitTest, MovesEachGroupToANewTrack) {
    const SplitCase& c = GetParam();
    const int t = AddTrack(c.before);
    song->tracks[t].port = 3;
    SplitCurrentTrack(*song, c.kind, c.note, t);
    // Stops here on a wrong count, since the loop below would otherwise read tracks that do not
    // exist.
    ASSERT_EQ(song->trackCount, static_cast<int>(c.after.size()));
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(Events(static_cast<int>(i)), c.after[i]);
    for (int i = 1; i < song->trackCount; ++i) EXPECT_EQ(song->tracks[i].port, 3);
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->trackCount, 1);
    EXPECT_EQ(Events(t), c.before);
}

// Where all events belong to some group, the highest one stays in the source: channel 1 over 0,
// program changes over notes, note 62 over 60. The tempo event has no channel and holds the source
// itself, so both channels move out. AtNote moves what lies below 60, with the key pressure of
// those notes; 60 itself stays. The last argument makes the row's name the test's name, so names
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    ::testing::Values(
        SplitCase{"OneChannelStays",
                  SplitKind::Channel,
                  60,
                  {{0, 0x90, 60, 1, 5}, {5, 0xB0, 7, 1}},
                  {{{0, 0x90, 60, 1, 5}, {5, 0xB0, 7, 1}}}},
        SplitCase{"SecondChannelStays",
                  SplitKind::Channel,
                  60,
                  {{0, 0x90, 60, 1, 5}, {1, 0x91, 61, 1, 5}, {2, 0x90, 62, 1, 5}},
                  {{{1, 0x91, 61, 1, 5}}, {{0, 0x90, 60, 1, 5}, {2, 0x90, 62, 1, 5}}}},
        SplitCase{"TempoKeepsBothChannelsOut",
                  SplitKind::Channel,
                  60,
                  {{0, 0x00, 0, 0, 12000}, {0, 0x90, 60, 1, 5}, {1, 0x91, 61, 1, 5}},
                  {{{0, 0x00, 0, 0, 12000}}, {{0, 0x90, 60, 1, 5}}, {{1, 0x91, 61, 1, 5}}}},
        SplitCase{"AtNoteTakesKeyPressureAlong",
                  SplitKind::AtNote,
                  60,
                  {{0, 0x90, 59, 1, 5}, {1, 0xA0, 59, 9}, {2, 0x90, 60, 1, 5}},
                  {{{2, 0x90, 60, 1, 5}}, {{0, 0x90, 59, 1, 5}, {1, 0xA0, 59, 9}}}},
        SplitCase{"ByType",
                  SplitKind::EventType,
                  60,
                  {{0, 0xC0, 1}, {0, 0x90, 60, 1, 5}, {3, 0xC0, 2}},
                  {{{0, 0xC0, 1}, {3, 0xC0, 2}}, {{0, 0x90, 60, 1, 5}}}},
        SplitCase{"ByNote",
                  SplitKind::IndividualNote,
                  60,
                  {{0, 0x90, 62, 1, 5}, {1, 0x90, 60, 1, 5}, {2, 0x90, 62, 1, 5}},
                  {{{0, 0x90, 62, 1, 5}, {2, 0x90, 62, 1, 5}}, {{1, 0x90, 60, 1, 5}}}}),
    [](const auto& param) { return std::string(param.param.name); });

// With kMaxTracks - 2 fillers and the source, one free track is left. Channel 0 takes it, channels
// 1 and 2 stay together in the source, and the report carries no message about it.
TEST_F(OpTest, SplitIntoAFullSongLeavesTheRestInTheSource) {
    for (int i = 0; i < kMaxTracks - 2; ++i) AddTrack({{0, 0xC0, 1}});
    const int t = AddTrack({{0, 0x90, 1, 1, 1}, {0, 0x91, 1, 1, 1}, {0, 0x92, 1, 1, 1}});
    const OpReport report = SplitCurrentTrack(*song, SplitKind::Channel, 60, t);
    EXPECT_EQ(song->trackCount, kMaxTracks);
    EXPECT_EQ(Events(t), (std::vector<E>{{0, 0x91, 1, 1, 1}, {0, 0x92, 1, 1, 1}}));
    EXPECT_TRUE(report.messages.Empty());
}

TEST_F(OpTest, MergeAllIntoANewTrackAndDeleteTheSourcesLeavesOneTrack) {
    AddTrack({{0, 0x90, 60, 1, 5}, {20, 0x90, 60, 1, 5}});
    AddTrack({{10, 0xC1, 3}});
    AddTrack({{5, 0xB2, 7, 1}, {30, 0xB2, 7, 2}});
    song->tracks[2].name = "strings";
    // A target equal to trackCount, here 3, asks for a new track. With the three sources deleted,
    // the merged one ends up at index 0, in time order and without a name.
    MergeTracks(*song, {0, 1, 2}, song->trackCount, true);
    ASSERT_EQ(song->trackCount, 1);
    EXPECT_EQ(Events(0), (std::vector<E>{{0, 0x90, 60, 1, 5},
                                         {5, 0xB2, 7, 1},
                                         {10, 0xC1, 3},
                                         {20, 0x90, 60, 1, 5},
                                         {30, 0xB2, 7, 2}}));
    EXPECT_TRUE(song->tracks[0].name.empty());
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->trackCount, 3);
    EXPECT_EQ(Events(1), (std::vector<E>{{10, 0xC1, 3}}));
    EXPECT_EQ(Events(2), (std::vector<E>{{5, 0xB2, 7, 1}, {30, 0xB2, 7, 2}}));
    EXPECT_EQ(song->tracks[2].name, "strings");
}

// What Undo must bring back of each track: its events (with the text of long data), name and
// playback settings.
struct TrackState {
    // Long data is recorded here with value 0, because the value is then a handle into the track's
    // pool and not content. The content is compared through texts.
    std::vector<E> events;
    // One entry per event whose handle the pool still holds, in event order. A lost block makes
    // the list shorter, and the comparison fails.
    std::vector<std::string> texts;
    std::string name;
    uint8_t port;
    uint16_t loops;
    bool operator==(const TrackState&) const = default;
};

// Copies the whole song into plain values, so that a snapshot stays as it was while later edits,
// Undo and redo change the tracks.
std::vector<TrackState> States(const Song& song) {
    std::vector<TrackState> out;
    for (int i = 0; i < song.trackCount; ++i) {
        const Track& t = song.tracks[i];
        TrackState s{{}, {}, t.name, t.port, t.loops};
        for (uint32_t k = 0; k < t.noteCount; ++k) {
            const Event& e = t.noteData()[k];
            s.events.push_back(
                {e.time, e.status, e.data1, e.data2, e.HasLongData() ? 0u : e.value, e.Selected()});
            if (e.HasLongData() && t.subHeap && t.subHeap->Holds(e.value)) {
                const auto* bytes = reinterpret_cast<const char*>(t.subHeap->Data(e.value));
                // The size comes from the pool, as the bytes need not end in a zero; the
                // six-letter texts of the merge test do not.
                s.texts.emplace_back(bytes, t.subHeap->Size(e.value));
            }
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Sources with other tracks between and after them: the merged track goes to the end, and one
// Undo gives back the song as it was, a second the merge again.
TEST_F(OpTest, MergeIntoANewTrackPastOtherTracksIsUndoneWhole) {
    AddTrack({{0, 0xC0, 1}});
    AddTrack({{0, 0xC0, 2}, {7, 0x90, 60, 1, 5}});
    AddTrack({{0, 0xC0, 3}});
    AddTrack({{3, 0xB3, 7, 9}});
    AddTrack({{0, 0xC0, 5}});
    // Name, port and loops differ from track to track, so a track put back in the wrong place or
    // with another's settings shows up in the comparison.
    for (int i = 0; i < 5; ++i) {
        song->tracks[i].name = "track " + std::to_string(i);
        song->tracks[i].port = static_cast<uint8_t>(i);
        song->tracks[i].loops = static_cast<uint16_t>(i + 1);
    }
    // Text events hold long data in their tracks' pools, which move with the tracks.
    for (const int t : {1, 4}) {
        UndoBegin(*song, true);
        // Makes room for one more event first, because the append below writes at index noteCount.
        // Time 9 lies behind the last event of both tracks (7 and 0), so they stay in time order.
        ReserveNotes(*song, t, song->tracks[t].noteCount + 1);
        const LongHandle text = AllocLong(*song, t, 6);
        std::memcpy(LockLong(*song, t, text), t == 1 ? "verse!" : "chorus", 6);
        Event* notes = LockNotes(*song, t, true);
        notes[song->tracks[t].noteCount++] = Event{9, kTypeText, 1, 0, 0, text};
        UnlockNotes(*song, t, true);
        UndoEnd(*song);
    }
    const std::vector<TrackState> before = States(*song);
    // Five tracks, one more for the merge and two sources fewer make four. Old tracks 0, 2 and 4
    // move up to 0, 1 and 2, and the merged track follows at 3.
    MergeTracks(*song, {1, 3}, 5, true);
    ASSERT_EQ(song->trackCount, 4);
    std::vector<TrackState> merged = States(*song);
    EXPECT_EQ(merged[0], before[0]);
    EXPECT_EQ(merged[1], before[2]);
    EXPECT_EQ(merged[2], before[4]);
    EXPECT_EQ(
        merged[3].events,
        (std::vector<E>{{0, 0xC0, 2}, {3, 0xB3, 7, 9}, {7, 0x90, 60, 1, 5}, {9, kTypeText, 1}}));
    // Only track 1 of the two sources had a text. "chorus" belongs to old track 4 and is checked
    // with it above.
    EXPECT_EQ(merged[3].texts, std::vector<std::string>{"verse!"});
    EXPECT_EQ(merged[3].name, "");
    ASSERT_TRUE(UndoAvailable(*song));
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(States(*song), before);
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(States(*song), merged);
}

TEST_F(OpTest, MergeKeepsTheSourcesWithoutDeleteAndLeavesThemAlone) {
    const int a = AddTrack({{0, 0x90, 60, 1, 5}});
    const int b = AddTrack({{0, 0xC0, 1}});
    song->tracks[a].endOfTrack = 960;  // as a file had it: silence after the note
    // The target b is itself a source and an existing track, so the merge is written into it. Both
    // events lie at time 0, and the program change is expected ahead of the note.
    MergeTracks(*song, {a, b}, b, false);
    EXPECT_EQ(Events(b), (std::vector<E>{{0, 0xC0, 1}, {0, 0x90, 60, 1, 5}}));
    EXPECT_EQ(Events(a), (std::vector<E>{{0, 0x90, 60, 1, 5}}));
    // The merged track lasts as long as the longer one.
    EXPECT_EQ(song->tracks[b].endTime, 960u);
}

using RunOne = std::function<OpReport(Song&, int)>;
// One row for an operation on a single track. run gets the track number when the test runs, since
// AddTrack hands it out only then. A null message means that the report must carry none.
struct TrackCase {
    const char* name;
    RunOne run;
    std::vector<E> before, after;
    const char* message = nullptr;
};

class OneTrackTest : public OpTest, public ::testing::WithParamInterface<TrackCase> {};

// The whole list of messages is compared, so an unexpected extra one fails too. Undo is tried only
// where the events were meant to change; a refused operation has nothing to take back.
TEST_P(OneTrackTest, GivesTheExpectedEventsAndUndoRestoresThem) {
    const TrackCase& c = GetParam();
    const int t = AddTrack(c.before);
    const OpReport report = c.run(*song, t);
    EXPECT_EQ(Events(t), c.after);
    EXPECT_EQ(report.messages.Texts(),
              c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    if (c.before != c.after) {
        ASSERT_EQ(Undo(*song), 0);
        EXPECT_EQ(Events(t), c.before);
    }
}

// Copies the section from..to n times, the first copy at start. The lambda captures by value,
// because it runs long after the arguments are gone.
RunOne Rep(uint32_t from, uint32_t to, uint32_t start, int32_t n) {
    return [=](Song& s, int t) {
        return Replicate(s, {t}, OperationRegion::EntireTracks, {from, to, start, n});
    };
}
RunOne Clear(uint32_t from, uint32_t to) {
    return [=](Song& s, int t) { return ClearSection(s, {t}, from, to); };
}
// Binds a fill on channel 2, counted from 1, hence the low digit 1 in statuses such as 0xB1. Times
// run from t0 to t1 and values from v0 to v1; n = 0 leaves the number of events to the fill.
RunOne Fill(TransformKind kind, uint32_t t0, uint32_t t1, int32_t v0, int32_t v1, int32_t n = 0,
            int32_t number = 7) {
    return [=](Song& s, int t) {
        return ControllerFill(s, t, {kind, 2, number, t0, t1, v0, v1, n});
    };
}

// Section ends are inclusive: ReplicateTwice copies the events at both 0 and 480, moved by 480 and
// then by 960, and the copies are not selected. Clear from 100 to 200 takes both ends. A requested
// count of 2 gives three events, at 0, 50 and 100, so the first is not counted. Pitch wheel -8192
// is stored as 0, 0 and 8191 as 127, 127, low seven bits first. The velocity at 50 is 10 + 100 *
// 50 / 100 = 60, on the fill's channel alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneTrackTest,
    ::testing::Values(TrackCase{"ReplicateTwice",
                                Rep(0, 480, 480, 2),
                                {{0, 0x90, 60, 1, 5, true}, {480, 0xC0, 1}},
                                {{0, 0x90, 60, 1, 5, true},
                                 {480, 0xC0, 1},
                                 {480, 0x90, 60, 1, 5},
                                 {960, 0xC0, 1},
                                 {960, 0x90, 60, 1, 5},
                                 {1440, 0xC0, 1}}},
                      TrackCase{"ReplicateNothing",
                                Rep(100, 200, 300, 1),
                                {{0, 0xC0, 1}},
                                {{0, 0xC0, 1}},
                                kMsgNothingToReplicate},
                      TrackCase{"ReplicatePastTheTimeLimit",
                                Rep(0, 10, 32768u * 120 - 5, 1),
                                {{0, 0xC0, 1}},
                                {{0, 0xC0, 1}},
                                "The copies would lie beyond the latest time a track can hold.  "
                                "Track 0 was left as it was."},
                      TrackCase{"ClearKeepsOneTickOutside",
                                Clear(100, 200),
                                {{99, 0xC0, 1}, {100, 0xC0, 2}, {200, 0xC0, 3}, {201, 0xC0, 4}},
                                {{99, 0xC0, 1}, {201, 0xC0, 4}}},
                      TrackCase{"FillReplacesTheControllerOnly",
                                Fill(TransformKind::ControlChange, 0, 4, 0, 4),
                                {{2, 0xB1, 7, 9}, {2, 0xB1, 8, 9}, {3, 0xB0, 7, 9}},
                                {{0, 0xB1, 7, 0},
                                 {1, 0xB1, 7, 1},
                                 {2, 0xB1, 8, 9},
                                 {2, 0xB1, 7, 2},
                                 {3, 0xB0, 7, 9},
                                 {3, 0xB1, 7, 3},
                                 {4, 0xB1, 7, 4}}},
                      TrackCase{"FillEqualValuesInsertsOne",
                                Fill(TransformKind::ChannelPressure, 10, 50, 9, 9),
                                {},
                                {{10, 0xD1, 9}}},
                      TrackCase{"FillRequestedCount",
                                Fill(TransformKind::ControlChange, 0, 100, 0, 100, 2),
                                {},
                                {{0, 0xB1, 7, 0}, {50, 0xB1, 7, 50}, {100, 0xB1, 7, 100}}},
                      TrackCase{"FillPitchWheelEnds",
                                Fill(TransformKind::PitchWheel, 0, 1, -8192, 8191),
                                {},
                                {{0, 0xE1, 0, 0}, {1, 0xE1, 127, 127}}},
                      TrackCase{"FillTempo",
                                Fill(TransformKind::SongTempo, 0, 100, 120, 121),
                                {{50, 0x00, 0, 0, 9000}},
                                {{0, 0x00, 0, 0, 12000}, {100, 0x00, 0, 0, 12100}}},
                      TrackCase{"FillVelocityRamps",
                                Fill(TransformKind::NoteVelocity, 0, 100, 10, 110),
                                {{0, 0x91, 60, 1, 5},
                                 {50, 0x91, 60, 1, 5},
                                 {50, 0x90, 60, 1, 5},
                                 {101, 0x91, 60, 1, 5}},
                                {{0, 0x91, 60, 10, 5},
                                 {50, 0x91, 60, 60, 5},
                                 {50, 0x90, 60, 1, 5},
                                 {101, 0x91, 60, 1, 5}}}),
    [](const auto& param) { return std::string(param.param.name); });

// Without a requested count, the smaller of the time and value distances decides. Over 1000 ticks,
// 127 value steps give 128 events, ending exactly at 1000 with 127. Over 50 ticks there is room
// for one event per tick, so 51.
TEST_F(OpTest, FillCountsFollowTheSmallerDistance) {
    const int t = AddTrack({});
    ControllerFill(*song, t, {TransformKind::ControlChange, 1, 7, 0, 1000, 0, 127, 0});
    EXPECT_EQ(song->tracks[t].noteCount, 128u);
    EXPECT_EQ(Events(t).back(), (E{1000, 0xB0, 7, 127}));
    const int u = AddTrack({});
    ControllerFill(*song, u, {TransformKind::ControlChange, 1, 7, 0, 50, 0, 127, 0});
    EXPECT_EQ(song->tracks[u].noteCount, 51u);
}

// A null result means there is nothing to ask. Tempo belongs in track 0 and MIDI events in the
// others, so each kind is tried in both places.
TEST_F(OpTest, FillAsksWhereTempoAndMidiEventsDoNotBelong) {
    AddTrack({{0, 0x00, 0, 0, 12000}});
    AddTrack({{0, 0x90, 60, 1, 5}});
    EXPECT_STREQ(FillQuestion(*song, 1, TransformKind::SongTempo), kMsgFillTempoOutsideTrackZero);
    EXPECT_EQ(FillQuestion(*song, 0, TransformKind::SongTempo), nullptr);
    EXPECT_STREQ(FillQuestion(*song, 0, TransformKind::ControlChange), kMsgFillMidiInTrackZero);
    EXPECT_EQ(FillQuestion(*song, 1, TransformKind::ControlChange), nullptr);
}

}  // namespace
}  // namespace cx::op_test
