// Conversions between ticks and measure.beat:tick, and the text forms of times and keys.
#include "song/musical_time.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "options/settings.h"
#include "song/song.h"
#include "song/testing/test_host.h"

namespace cx {

// gtest looks this up by argument-dependent lookup to print MBT values in a failed comparison. It
// stands in cx itself because that lookup does not see into the unnamed namespace below.
void PrintTo(const MBT& m, std::ostream* os) {
    *os << "{t" << m.time << " " << m.measure << "." << m.beat << ":" << m.tick << " beat "
        << m.ticksPerBeat << " measure " << m.ticksPerMeasure << "}";
}

namespace {

// 4/4, 3/4 on measure 3, 6/8 on 4, 5/16 on 6, 1/1 on 9 and 7/8 misplaced inside measure 10.
const std::vector<TimeSigEntry> kSeveralSignatures{
    {0, 0, 4, 2},    {960, 0, 3, 2},  {1320, 0, 6, 3},
    {2040, 0, 5, 4}, {2490, 0, 1, 0}, {3000, 0, 7, 3},
};

// Each test starts on a fresh song at time format 3: 4/4, 120 ticks to a beat, with measures and
// beats both counted from 1.
class MusicalTimeTest : public ::testing::Test {
  protected:
    void SetUp() override { UseTimeFmt(3); }

    // Replaces the whole song, so a map installed earlier is lost and UseMap has to come after
    // this call. The options are attached before NewSong so that the song is set up under the
    // wanted format.
    void UseTimeFmt(uint16_t timeFmt) {
        options = Settings{};
        options.timeFmt = timeFmt;
        song = std::make_unique<Song>();
        song->options = &options;
        NewSong(*song);
    }
    // The entries may leave their measure at 0, because FinishTimeSigMap numbers them from their
    // times.
    void UseMap(const std::vector<TimeSigEntry>& entries) {
        FinishTimeSigMap(*song, entries);
        host.Clear();
    }

    // Members are destroyed in reverse order: the song goes first, then the options it points to,
    // and the host last.
    TestHost host;
    // The options this fixture's song is read and written under.
    Settings options;
    std::unique_ptr<Song> song;
};

TEST_F(MusicalTimeTest, DefaultSongShowsMeasureBeatAndTick) {
    struct Case {
        int32_t ticks;
        // True asks for a position in measures, false for a length in beats and ticks.
        bool measures;
        const char* text;
    };
    // Position -130 falls in measure 0, which starts at -480: it lies 350 ticks in, which is two
    // beats of 120 and 110 more, hence beat 3. As a length the same value is a sign before one
    // beat and 10 ticks. Positions stop at the last tick of measure 9999, 9999 * 480 - 1 =
    // 4799519, and lengths at 9999 whole beats of either sign.
    const Case cases[] = {
        {0, true, "1.1:000"},
        {480, true, "2.1:000"},
        {130, true, "1.2:010"},
        {250, false, "2:010"},
        {-130, false, "-1:010"},
        {-130, true, "0.3:110"},
        {-480, true, "0.1:000"},
        {-481, true, "-1.4:119"},
        {static_cast<int32_t>(kOpenEnd), true, "9999.4:119"},
        {4799519, true, "9999.4:119"},
        {4799520, true, "9999.4:119"},
        {static_cast<int32_t>(kOpenEnd), false, "9999:000"},
        {INT32_MIN, false, "-9999:000"},
        {1199879, false, "9998:119"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTime(*song, c.ticks, c.measures), c.text) << c.ticks;

    EXPECT_EQ(TicksToMBT(*song, 130), (MBT{130, 120, 480, 1, 2, 10}));
    // The time is limited together with the measure, so the fields of the result still agree with
    // each other.
    EXPECT_EQ(TicksToMBT(*song, 4000000000u), (MBT{4799519, 120, 480, 9999, 4, 119}));
}

TEST_F(MusicalTimeTest, EachTimeFormatNamesItsFirstMeasureAndBeat) {
    struct Case {
        uint16_t timeFmt;
        const char* zero;
        const char* ticks250;
    };
    // 250 ticks are two beats and 10 ticks, so the beat reads 2 where beats count from 0 and 3
    // where they count from 1. Format 0 has no measures and shows plain beats even when a position
    // is asked for.
    const Case cases[] = {
        {0, "0:000", "2:010"},     {1, "0.0:000", "0.2:010"}, {2, "1.0:000", "1.2:010"},
        {3, "1.1:000", "1.3:010"}, {4, "0.1:000", "0.3:010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeFmt);
        UseTimeFmt(c.timeFmt);
        EXPECT_EQ(FormatTime(*song, 0, true), c.zero);
        EXPECT_EQ(FormatTime(*song, 250, true), c.ticks250);
    }
    // With both bases 0 the measure before the start is -1 instead of 0, and the beat 350 ticks
    // into it is 2.
    UseTimeFmt(1);
    EXPECT_EQ(FormatTime(*song, -130, true), "-1.2:110");
}

TEST_F(MusicalTimeTest, ConvertsAcrossSeveralSignatures) {
    UseMap(kSeveralSignatures);
    // Each number follows from the measures that fit before it: 6/8 lasts 360 ticks, so the 720
    // ticks from 1320 to 2040 hold two and 5/16 starts measure 6. The 7/8 comes 30 ticks into
    // measure 10, cuts it short and opens measure 11.
    const std::vector<uint16_t> measures{1, 3, 4, 6, 9, 11};
    for (size_t i = 0; i < measures.size(); ++i)
        EXPECT_EQ(song->timeSigMap.entries[i].measure, measures[i]) << i;
    struct Case {
        int32_t ticks;
        const char* text;
    };
    const Case cases[] = {
        {959, "2.4:119"},   {960, "3.1:000"},   {1319, "3.3:119"},  {1320, "4.1:000"},
        {1400, "4.2:020"},  {1680, "5.1:000"},  {2100, "6.3:000"},  {2500, "9.1:010"},
        {2980, "10.1:010"}, {3000, "11.1:000"}, {3100, "11.2:040"},
    };
    // The beat length follows the signature in force: 1400 is 80 ticks into the 6/8, whose beat is
    // 60 ticks, hence beat 2 and tick 20.
    for (const Case& c : cases) EXPECT_EQ(FormatTime(*song, c.ticks, true), c.text) << c.ticks;
    // Lengths are counted in beats of the first signature.
    EXPECT_EQ(FormatTime(*song, 3100, false), "25:100");
}

// The range of 6000 ticks passes the last signature at 3000, so times under all six are covered.
// ASSERT stops at the first mismatch instead of reporting thousands.
TEST_F(MusicalTimeTest, TicksAndMeasuresRoundTripInEveryTimeFormat) {
    for (uint16_t timeFmt = 0; timeFmt <= 4; ++timeFmt) {
        SCOPED_TRACE(timeFmt);
        UseTimeFmt(timeFmt);
        UseMap(kSeveralSignatures);
        for (uint32_t t = 0; t < 6000; ++t) {
            MBT mbt = TicksToMBT(*song, t);
            ASSERT_EQ(mbt.time, t);
            ASSERT_EQ(MBTToTicks(*song, mbt.measure, mbt.beat, static_cast<int32_t>(mbt.tick)), t);
            const auto position = FormatTime(*song, static_cast<int32_t>(t), true);
            ASSERT_EQ(ParseTime(*song, position, true), t) << position;
            const auto length = FormatTime(*song, static_cast<int32_t>(t), false);
            ASSERT_EQ(ParseTime(*song, length, false), t) << length;
        }
    }
}

// The cursor is state kept in the map between conversions. Results must not depend on where it
// stands, whether the times run forwards, backwards or start from a cursor that fits no entry.
TEST_F(MusicalTimeTest, TheCursorNeverChangesAResult) {
    UseMap(kSeveralSignatures);
    std::vector<uint32_t> times;
    for (uint32_t t = 0; t < 3300; t += 13) times.push_back(t);
    times.push_back(4000000000u);
    std::vector<MBT> forward;
    for (uint32_t t : times) forward.push_back(TicksToMBT(*song, t));

    for (size_t i = times.size(); i-- > 0;)
        ASSERT_EQ(TicksToMBT(*song, times[i]), forward[i]) << "backwards at " << times[i];
    // Two more than the number of entries, so that the last two cursors lie past the end of the
    // map.
    const uint32_t cursors = static_cast<uint32_t>(song->timeSigMap.entries.size()) + 2;
    for (uint32_t cursor = 0; cursor < cursors; ++cursor) {
        for (size_t i = 0; i < times.size(); ++i) {
            // Set again before each call, since the conversion before it may have moved the
            // cursor.
            song->timeSigMap.cursor = cursor;
            ASSERT_EQ(TicksToMBT(*song, times[i]), forward[i]) << cursor << " " << times[i];
            song->timeSigMap.cursor = cursor;
            const MBT& m = forward[i];
            // Compared with m.time and not times[i], because the last time, 4000000000, was
            // limited on its way into the MBT.
            ASSERT_EQ(MBTToTicks(*song, m.measure, m.beat, static_cast<int32_t>(m.tick)), m.time);
            song->timeSigMap.cursor = cursor;
            ASSERT_EQ(ParseTime(*song, "3:015", false), 375u);
        }
    }
}

TEST_F(MusicalTimeTest, MeasuresStopAt9999) {
    // Measure 10000 starts at 4/4 tick 4799520; a signature numbered past it is never reached.
    UseMap({{0, 0, 4, 2}, {3999999840u, 0, 3, 2}});
    // The 3/4 would start at measure 8333334, far past the limit, so the result keeps the 4/4 beat
    // and measure lengths.
    EXPECT_EQ(TicksToMBT(*song, 3999999845u), (MBT{4799519, 120, 480, 9999, 4, 119}));
    EXPECT_EQ(FormatTime(*song, static_cast<int32_t>(kOpenEnd), true), "9999.4:119");

    // A timebase at which the open end falls before measure 10000 still shows it as 9999.
    song->ticksPerBeat = 65535;
    // A 1/1 beat is now 4 * 65535 = 262140 ticks. The open end, 0x7FFFFFFF, lies 8192 such
    // measures and 32767 ticks in, so plain counting would give measure 8193.
    UseMap({{0, 0, 1, 0}});
    EXPECT_EQ(FormatTime(*song, static_cast<int32_t>(kOpenEnd), true), "9999.1:32767");
}

// Entries are written straight into the map here, because FinishTimeSigMap would replace a
// numerator of 0. Conversion has to cope by itself: a numerator of 0 counts as 4, a beat is at
// least one tick long, and an empty map acts as 4/4.
TEST_F(MusicalTimeTest, DegenerateSignaturesStillConvert) {
    song->timeSigMap.entries = {{0, 1, 0, 2}};
    EXPECT_EQ(TicksToMBT(*song, 500), (MBT{500, 120, 480, 2, 1, 20}));
    song->timeSigMap.entries = {{0, 1, 3, 99}};
    // The power 99 leaves beats of one tick and measures of three, so 7 is two measures and one
    // beat.
    EXPECT_EQ(TicksToMBT(*song, 7), (MBT{7, 1, 3, 3, 2, 0}));
    EXPECT_EQ(FormatTime(*song, -7, true), "-2.3:000");
    EXPECT_EQ(FormatTime(*song, -7, false), "-7:000");
    song->timeSigMap.entries.clear();
    EXPECT_EQ(TicksToMBT(*song, 0), (MBT{0, 120, 480, 1, 1, 0}));
    EXPECT_EQ(FormatTime(*song, 500, true), "2.1:020");
    EXPECT_EQ(MBTToTicks(*song, 2, 1, 20), 500u);
    song->ticksPerBeat = 0;
    EXPECT_EQ(FormatTime(*song, 10, false), "10:000");
    EXPECT_EQ(ParseTime(*song, "/4", false), 0u);
}

// This overload reads measure, beat and tick, and writes the time and the two lengths back: 1320 +
// 60 + 20 = 1400.
TEST_F(MusicalTimeTest, MBTToTicksFillsInTheMBT) {
    UseMap(kSeveralSignatures);
    MBT mbt;
    mbt.measure = 4;
    mbt.beat = 2;
    mbt.tick = 20;
    EXPECT_EQ(MBTToTicks(*song, mbt), 1400u);
    EXPECT_EQ(mbt, (MBT{1400, 60, 360, 4, 2, 20}));
}

TEST_F(MusicalTimeTest, ParsesPositionsLengthsAndNoteValues) {
    struct Case {
        uint16_t timeFmt;
        const char* text;
        bool measures;
        uint32_t ticks;
    };
    // A slash gives a fraction of a whole note, 480 / 3 = 160, and /0 gives 0. A dot makes the
    // text a position even where a length is asked for. Ticks beyond a beat carry on, so 2.4:130
    // is 480 + 360 + 130 = 970. Numbers below the base count as the first measure or beat. A
    // negative length loses its top bit: -110 becomes 0x7FFFFF92.
    const Case cases[] = {
        {3, "/8", true, 60},       {3, "/4", false, 120},     {3, "/3", false, 160},
        {3, "/0", true, 0},        {3, "2.1:000", true, 480}, {3, "2.1:000", false, 480},
        {3, "1.3", true, 240},     {3, "  2", true, 480},     {3, "2", false, 240},
        {3, "3:015", false, 375},  {3, "3:015", true, 375},   {3, "0.0:005", true, 5},
        {3, "2.4:130", true, 970}, {3, "x", true, 0},         {3, "-1:010", false, 0x7FFFFF92},
        {1, "0.0:005", true, 5},   {1, "2", true, 960},       {0, "2", true, 240},
        {0, "2.1:000", true, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at format " + std::to_string(c.timeFmt));
        UseTimeFmt(c.timeFmt);
        EXPECT_EQ(ParseTime(*song, c.text, c.measures), c.ticks);
    }
}

TEST_F(MusicalTimeTest, ShowTimeAndShowKeyFillTheField) {
    // Starts with other text to show that it is replaced, not added to.
    TestField field("old");
    ShowTime(*song, field, 480, true);
    EXPECT_EQ(field.Text(), "2.1:000");
    ShowKey(*song, field, 61);
    EXPECT_EQ(field.Text(), "C# 5");
}

TEST_F(MusicalTimeTest, KeysShowNameAndOctave) {
    struct Case {
        int key;
        NoteNames names;
        int16_t middleC;
        const char* text;
    };
    // The octave is key / 12 plus middleC, so key 60 is in octave 5, or 4 with middleC at -1. Name
    // and octave each take two columns, which gives two spaces in "C  5" and one in "G 10".
    const Case cases[] = {
        {60, NoteNames::Sharps, 0, "C  5"},  {60, NoteNames::Sharps, -1, "C  4"},
        {61, NoteNames::Sharps, 0, "C# 5"},  {61, NoteNames::Flats, 0, "Db 5"},
        {70, NoteNames::Flats, 0, "Bb 5"},   {0, NoteNames::Sharps, -1, "C -1"},
        {127, NoteNames::Sharps, 0, "G 10"},
    };
    for (const Case& c : cases) {
        options.middleC = c.middleC;
        song->noteNames = c.names;
        EXPECT_EQ(FormatKey(*song, c.key), c.text) << c.key;
    }
}

// A track ends at its delay plus endTime times loops: track 1 at 50 + 900 = 950, track 2 at 300 +
// 800 = 1100, which is the latest.
TEST_F(MusicalTimeTest, SongLengthIsTheLatestTrackEndWithinTheTickRange) {
    song->trackCount = 3;
    song->tracks[0].endTime = 1000;
    song->tracks[1].endTime = 300, song->tracks[1].loops = 3, song->tracks[1].delay = 50;
    song->tracks[2].endTime = 400, song->tracks[2].loops = 2, song->tracks[2].delay = 300;
    song->tracks[3].endTime = 90000;  // not a track of the song
    EXPECT_EQ(SongLength(*song), 1100u);

    song->trackCount = 1;
    // The product is 2^32, which in 32 bits would leave only the delay of 7.
    song->tracks[0].endTime = 0x40000000u, song->tracks[0].loops = 4, song->tracks[0].delay = 7;
    EXPECT_EQ(SongLength(*song), kOpenEnd);  // no wrap to a short song
    song->tracks[0].endTime = 100, song->tracks[0].loops = 1, song->tracks[0].delay = -500;
    EXPECT_EQ(SongLength(*song), 0u);  // no wrap to a huge song
}

}  // namespace
}  // namespace cx
