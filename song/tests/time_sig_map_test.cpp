// Building the time-signature map from track 0 and installing it.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "options/settings.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "song/testing/notice_log.h"
#include "song/testing/test_host.h"

namespace cx {

// Stands outside the unnamed namespace so that gtest finds it by argument-dependent lookup. The
// denominator is stored as a power of two, so 4/4 prints as 4/2^2.
void PrintTo(const TimeSigEntry& e, std::ostream* os) {
    *os << "{" << e.time << ", m" << e.measure << ", " << int{e.numerator} << "/2^"
        << int{e.denominator} << "}";
}

namespace {

using Entries = std::vector<TimeSigEntry>;

// Parses into a buffer of 4096 bytes, the most a test stream may take, then cuts it to the number
// of bytes ParseHexBytes returns.
std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> bytes(4096);
    bytes.resize(ParseHexBytes(text, bytes.data(), bytes.size()));
    return bytes;
}

class TimeSigMapTest : public ::testing::Test {
  protected:
    void SetUp() override { UseTimeFmt(3); }

    // A new song at this time format, with nothing recorded yet.
    void UseTimeFmt(uint16_t timeFmt) {
        // The options are reset in place, so the pointer a song holds to them stays good. The new
        // song is attached to them before NewSong sets it up.
        options = Settings{};
        options.timeFmt = timeFmt;
        notices.reset();  // leaves the old song first
        song = std::make_unique<Song>();
        notices = std::make_unique<NoticeLog>(*song);
        song->options = &options;
        NewSong(*song);
        song->trackCount = 1;
        // Drops what the setup itself caused, so that a test sees only its own notices and
        // messages.
        host.Clear();
        notices->Clear();
        song->messages.Take();
    }
    // Gives track 0 a packed stream. The second argument is the number of signatures the song
    // believes it has, which the walk checks against those it finds.
    void SetStream(const char* hex, uint32_t counted) {
        song->tracks[0].packed = Hex(hex);
        song->timeSigEventCount = counted;
    }
    // Gives track 0 an event array of which only the first `used` belong to the track. The array
    // may be longer.
    void SetNotes(std::vector<Event> events, uint32_t used, uint32_t counted) {
        song->tracks[0].noteCount = used;
        song->tracks[0].notes = std::move(events);
        song->timeSigEventCount = counted;
    }
    size_t Redraws() const { return notices->Of(ChangeKind::RedrawAll).size(); }

    TestHost host;
    // The options this fixture's song is read and written under.
    Settings options;
    std::unique_ptr<Song> song;
    // Declared last so that it is destroyed before the song it listens to.
    std::unique_ptr<NoticeLog> notices;
};

TEST_F(TimeSigMapTest, ResetGivesOneSignatureWithTheBasesOfTheTimeFormat) {
    struct Case {
        uint16_t timeFmt;
        TimeSigEntry entry;
        uint16_t measureBase, beatBase;
    };
    // The first entry takes the measure base as its number, so it is 1 only in formats 2 and 3.
    // Format 0 has no measures and gets 1/4, one beat to a measure.
    const Case cases[] = {
        {0, {0, 0, 1, 2}, 0, 0}, {1, {0, 0, 4, 2}, 0, 0}, {2, {0, 1, 4, 2}, 1, 0},
        {3, {0, 1, 4, 2}, 1, 1}, {4, {0, 0, 4, 2}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeFmt);
        UseTimeFmt(c.timeFmt);
        // A value other than 0, so that the reset of the cursor shows.
        song->timeSigMap.cursor = 7;
        ResetTimeSigMap(*song);
        EXPECT_EQ(song->timeSigMap.entries, Entries{c.entry});
        EXPECT_EQ(song->timeSigMap.cursor, 0u);
        EXPECT_EQ(song->timeSigMap.measureBase, c.measureBase);
        EXPECT_EQ(song->timeSigMap.beatBase, c.beatBase);
        EXPECT_EQ(Redraws(), 0u);
    }
}

TEST_F(TimeSigMapTest, BuildsFromTheStreamOfTrackZero) {
    struct Case {
        const char* name;
        uint16_t timeFmt;
        const char* stream;
        uint32_t counted;
        Entries entries;
        std::vector<std::string> texts;
        // Whether the built map differs from the one NewSong installed; an equal map is not
        // announced.
        bool redraw;
    };
    // Each event follows a delta time of seven bits per byte: 87 40 is 7 * 128 + 64 = 960, the
    // start of measure 3 in 4/4. 87 68 is 1000, 40 ticks into that measure, so the signature opens
    // measure 4 and is reported. FF 58 holds the numerator, then the power of two of the
    // denominator. A wrong count is reported, but the signatures found are still used.
    const Case cases[] = {
        {"3/4 on the third measure",
         3,
         "87 40 FF 58 04 03 02 18 08  00 FF 2F 00",
         1,
         {{0, 1, 4, 2}, {960, 3, 3, 2}},
         {},
         true},
        {"3/4 inside the third measure",
         3,
         "87 68 FF 58 04 03 02 18 08  00 FF 2F 00",
         1,
         {{0, 1, 4, 2}, {1000, 4, 3, 2}},
         {kMsgMisplacedTimeSig},
         true},
        {"a signature at 0 replaces the first",
         3,
         "00 FF 58 04 06 03 18 08",
         1,
         {{0, 1, 6, 3}},
         {},
         true},
        {"a repeated signature is dropped",
         3,
         "00 FF 58 04 03 02 18 08  82 68 FF 58 04 03 02 18 08",
         2,
         {{0, 1, 3, 2}},
         {},
         true},
        {"0/4 later in the song",
         3,
         "87 40 FF 58 04 00 02 18 08",
         1,
         {{0, 1, 4, 2}, {960, 3, 4, 2}},
         {"Invalid time signature: 0/4 changed to 4/4."},
         true},
        {"0/4 at 0 leaves the map as it was",
         3,
         "00 FF 58 04 00 02 18 08",
         1,
         {{0, 1, 4, 2}},
         {"Invalid time signature: 0/4 changed to 4/4."},
         false},
        {"a signature without bytes reads as 0/1",
         3,
         "00 FF 58 00",
         1,
         {{0, 1, 4, 2}},
         {"Invalid time signature: 0/1 changed to 4/4."},
         false},
        {"times run on through channel events",
         3,
         "00 90 3C 40  83 60 3C 00  00 FF 58 04 03 02 18 08  00 FF 2F 00",
         1,
         {{0, 1, 4, 2}, {480, 2, 3, 2}},
         {},
         true},
        {"measures from 0",
         1,
         "87 40 FF 58 04 03 02 18 08",
         1,
         {{0, 0, 4, 2}, {960, 2, 3, 2}},
         {},
         true},
        {"no measures: one 1/4 signature",
         0,
         "00 FF 58 04 03 02 18 08  87 40 FF 58 04 06 03 18 08",
         2,
         {{0, 0, 1, 2}},
         {},
         false},
        {"nothing after the end of the track",
         3,
         "00 FF 2F 00  00 FF 58 04 03 02 18 08",
         0,
         {{0, 1, 4, 2}},
         {},
         false},
        {"a cut-off stream ends the walk",
         3,
         "00 FF 58 04 03 02 18 08  87",
         1,
         {{0, 1, 3, 2}},
         {},
         true},
        {"a system byte is passed over quietly",
         3,
         "00 FF 58 04 03 02 18 08  00 F4  82 68 FF 58 04 06 03 18 08",
         2,
         {{0, 1, 3, 2}, {360, 2, 6, 3}},
         {},
         true},
        {"a data byte without status ends the walk quietly",
         3,
         "00 FF 58 04 03 02 18 08  00 40  00 FF 58 04 06 03 18 08",
         1,
         {{0, 1, 3, 2}},
         {},
         true},
        {"fewer signatures than counted",
         3,
         "00 FF 58 04 03 02 18 08",
         2,
         {{0, 1, 3, 2}},
         {kMsgTrackTimeSigCount},
         true},
        {"more signatures than counted",
         3,
         "00 FF 58 04 03 02 18 08  82 68 FF 58 04 02 02 18 08",
         1,
         {{0, 1, 3, 2}, {360, 2, 2, 2}},
         {kMsgTrackTimeSigCount},
         true},
        {"no stream at all", 3, "", 0, {{0, 1, 4, 2}}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseTimeFmt(c.timeFmt);
        SetStream(c.stream, c.counted);
        // An empty text would leave an empty stream; the last case wants a track that has none.
        if (c.stream[0] == '\0') song->tracks[0].packed.reset();
        TrackTimeSigMap(*song);
        EXPECT_EQ(song->timeSigMap.entries, c.entries);
        EXPECT_EQ(song->messages.Texts(), c.texts);
        EXPECT_EQ(Redraws(), c.redraw ? 1u : 0u);
    }
}

// The event at 1000 is a signature too, but it lies behind the three used ones and must not be
// read. The 6/8 at 720 follows two 3/4 measures of 360 ticks, hence measure 3.
TEST_F(TimeSigMapTest, BuildsFromTheUsedEventsOfTheNoteArray) {
    const Event sig34{0, kTypeTimeSig, 3, 2, 0, 0};
    const Event note{0, 0x90, 60, 100, 0, 120};
    const Event sig68{720, kTypeTimeSig, 6, 3, 0, 0};
    const Event unused{1000, kTypeTimeSig, 5, 2, 0, 0};
    std::vector<Event> events(100, Event{});
    events[0] = sig34;
    events[1] = note;
    events[2] = sig68;
    events[3] = unused;
    SetNotes(events, 3, 2);
    UpdateTimeSigMap(*song);
    EXPECT_EQ(song->timeSigMap.entries, (Entries{{0, 1, 3, 2}, {720, 3, 6, 3}}));
    EXPECT_TRUE(song->messages.Texts().empty());
    EXPECT_EQ(Redraws(), 1u);

    host.Clear();

    notices->Clear();
    song->messages.Take();
    // Only the count differs from before: the mismatch is reported, but the map comes out equal
    // and nothing is redrawn.
    SetNotes(events, 3, 3);
    UpdateTimeSigMap(*song);
    EXPECT_EQ(song->messages.Texts(), std::vector<std::string>{kMsgUpdateTimeSigCount});
    EXPECT_EQ(song->timeSigMap.entries, (Entries{{0, 1, 3, 2}, {720, 3, 6, 3}}));
    EXPECT_EQ(Redraws(), 0u);
}

TEST_F(TimeSigMapTest, AnnouncesOnlyAChangedMap) {
    SetStream("87 40 FF 58 04 03 02 18 08", 1);
    TrackTimeSigMap(*song);
    // Moved off 0 to tell a map that was kept from one installed again, which would set it back to
    // 0.
    song->timeSigMap.cursor = 1;
    TrackTimeSigMap(*song);
    EXPECT_EQ(Redraws(), 1u);
    EXPECT_EQ(song->timeSigMap.cursor, 1u) << "a dropped map leaves the installed one alone";

    // The bases follow the time format even when the entries stay the same.
    options.timeFmt = 2;
    TrackTimeSigMap(*song);
    EXPECT_EQ(Redraws(), 1u);
    EXPECT_EQ(song->timeSigMap.beatBase, 0u);
    EXPECT_EQ(song->timeSigMap.measureBase, 1u);

    SetStream("87 40 FF 58 04 06 03 18 08", 1);
    TrackTimeSigMap(*song);
    EXPECT_EQ(Redraws(), 2u);
    // A newly installed map starts its cursor at 0, since an old index need not fit the new
    // entries.
    EXPECT_EQ(song->timeSigMap.cursor, 0u);
}

TEST_F(TimeSigMapTest, FinishKeepsEntryZeroAtZeroAndTimesIncreasing) {
    // The first entry is moved from 5 to 0 and its measure 9 is overwritten. An entry no later
    // than the one before it replaces that signature and keeps its time, so 2/4 and then 6/8 take
    // over the place at 960.
    FinishTimeSigMap(*song, {{5, 9, 4, 2}, {960, 0, 3, 2}, {960, 0, 2, 2}, {500, 0, 6, 3}});
    EXPECT_EQ(song->timeSigMap.entries, (Entries{{0, 1, 4, 2}, {960, 3, 6, 3}}));
    EXPECT_TRUE(song->messages.Texts().empty());

    FinishTimeSigMap(*song, {});
    EXPECT_EQ(song->timeSigMap.entries, (Entries{{0, 1, 4, 2}}));
}

TEST_F(TimeSigMapTest, ReportsEveryMisplacedAndInvalidSignature) {
    // Messages come in entry order, and at 1100 the misplacement is reported before the invalid
    // numerator. That entry counts as 4/4 from then on, so 1580, 480 ticks later, falls on a
    // measure start and gives no message.
    FinishTimeSigMap(*song, {{0, 0, 0, 3}, {1000, 0, 3, 2}, {1100, 0, 0, 2}, {1580, 0, 2, 2}});
    EXPECT_EQ(song->messages.Texts(), (std::vector<std::string>{
                                          "Invalid time signature: 0/8 changed to 4/4.",
                                          kMsgMisplacedTimeSig,
                                          kMsgMisplacedTimeSig,
                                          "Invalid time signature: 0/4 changed to 4/4.",
                                      }));
    EXPECT_EQ(song->timeSigMap.entries,
              (Entries{{0, 1, 4, 2}, {1000, 4, 3, 2}, {1100, 5, 4, 2}, {1580, 6, 2, 2}}));
}

TEST_F(TimeSigMapTest, NumbersFarMeasuresWithoutWrapping) {
    // 3999999840 / 480 is 8333333 whole measures, far beyond 16 bits, so the number stays at
    // 65535. The next entry is one 3/4 measure later and must stay there too, not wrap to 0.
    FinishTimeSigMap(*song, {{0, 0, 4, 2}, {3999999840u, 0, 3, 2}, {4000000200u, 0, 2, 2}});
    EXPECT_TRUE(song->messages.Texts().empty());
    EXPECT_EQ(song->timeSigMap.entries[1].measure, UINT16_MAX);
    EXPECT_EQ(song->timeSigMap.entries[2].measure, UINT16_MAX);
}

TEST_F(TimeSigMapTest, HugeDenominatorPowersNeverDivideByZero) {
    // Such powers would divide a beat down to nothing, so it is held at one tick. The 3/2^200
    // measure then lasts 3 ticks: 10 is three measures and one tick in, so it is misplaced and
    // opens measure 5. Two-tick measures then put 14 at measure 7.
    FinishTimeSigMap(*song, {{0, 0, 3, 200}, {10, 0, 2, 31}, {14, 0, 5, 0}});
    EXPECT_EQ(EntryTicksPerBeat(*song, song->timeSigMap.entries[0]), 1u);
    EXPECT_EQ(EntryTicksPerMeasure(*song, song->timeSigMap.entries[0]), 3u);
    EXPECT_EQ(song->messages.Texts(), std::vector<std::string>{kMsgMisplacedTimeSig});
    EXPECT_EQ(song->timeSigMap.entries, (Entries{{0, 1, 3, 200}, {10, 5, 2, 31}, {14, 7, 5, 0}}));

    song->ticksPerBeat = 0;
    EXPECT_EQ(EntryTicksPerBeat(*song, TimeSigEntry{}), 1u);
    // With beats of one tick a 4/4 measure lasts 4, so tick 8 starts measure 3.
    FinishTimeSigMap(*song, {{0, 0, 4, 2}, {8, 0, 3, 2}});
    EXPECT_EQ(song->timeSigMap.entries[1].measure, 3u);
}

}  // namespace
}  // namespace cx
