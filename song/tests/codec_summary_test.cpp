// The summary of a NoteArray (RecalcTrack) and the MeasureMaps of both forms.
#include <gtest/gtest.h>

#include "song/codec.h"
#include "song/tests/codec_test_support.h"

namespace cx::testing_codec {
namespace {

TEST_F(CodecTest, RecalcTrackSummary) {
    const LongHandle text = Long(1, std::string("Hi\0", 3));
    const LongHandle sysex = Long(1, "\x7E\xF7");
    const LongHandle mci = Long(1, std::string("stop\0", 5));
    SetEvents(1, {Ev(0, 0x00, 0, 0, 12000), Ev(0, 0x20, 1, 0, text), Ev(10, 0x92, 0x3C, 0x40, 100),
                  Ev(20, 0x92, 0x48, 0x40, 10), Ev(30, 0xC2, 5, 3), Ev(40, 0xC2, 5, 3),
                  Ev(50, 0xF0, 0xF0, 0, sysex), Ev(60, 0x30, 0, 0, mci), Ev(70, 0x40, 0, 0, 1)});
    Track& t = T(1);
    t.polyphony = 7;
    t.name = "Kept";
    RecalcTrack(*song, 1);
    EXPECT_EQ(t.eventCount, 9u);
    EXPECT_EQ(t.endTime, 110u);
    EXPECT_EQ(t.program, 5);
    EXPECT_EQ(t.bank, 3);
    EXPECT_EQ(t.lowKey, 0x3C);
    EXPECT_EQ(t.highKey, 0x48);
    EXPECT_EQ(t.contentFlags, 0x3F);
    EXPECT_EQ(t.channelMode, kOneChannel);
    EXPECT_EQ(t.channel, 2);
    EXPECT_EQ(t.polyphony, 7);
    EXPECT_EQ(t.name, "Kept");
    EXPECT_TRUE(song->messages.Texts().empty());
}

TEST_F(CodecTest, RecalcTrackProgramAndBank) {
    struct Case {
        std::vector<Event> events;
        uint8_t program, bank;
    };
    // The bank is that of the first program change, even when a later one has another. In the last
    // case the program number stays 5, yet the result is kSeveralPrograms, because channel and
    // bank differ.
    const Case cases[] = {
        {{}, kNoProgram, kNoBank},
        {{Ev(0, 0xC0, 5, kNoBank)}, 5, kNoBank},
        {{Ev(0, 0xC0, 5, 3), Ev(9, 0xC0, 6, 3)}, kSeveralPrograms, 3},
        {{Ev(0, 0xC0, 5, 3), Ev(9, 0xC1, 5, 4)}, kSeveralPrograms, 3},
    };
    for (const Case& c : cases) {
        SetEvents(1, c.events);
        RecalcTrack(*song, 1);
        EXPECT_EQ(T(1).program, c.program) << c.events.size();
        EXPECT_EQ(T(1).bank, c.bank) << c.events.size();
    }
}

TEST_F(CodecTest, RecalcTrackOnlyActsOnChangedTracks) {
    SetEvents(1, {Ev(0, 0xB0, 7, 1)});
    T(1).changed = 0;
    // A count that can't come from the single event, so a recalculation would show.
    T(1).eventCount = 42;
    RecalcTrack(*song, 1);
    EXPECT_EQ(T(1).eventCount, 42u);
}

TEST_F(CodecTest, RecalcTrackTruncatesAtATimeOverflow) {
    struct Case {
        std::vector<Event> events;
        uint32_t kept;
    };
    const Case cases[] = {
        {{Ev(100, 0xB0, 7, 1), Ev(50, 0xB0, 7, 2), Ev(200, 0xB0, 7, 3)}, 1},
        // Any time a track can hold stays, however many beats it lies from the start.
        {{Ev(0, 0xB0, 7, 1), Ev(32768u * 120u, 0xB0, 7, 2), Ev(kOpenEnd - 1, 0xB0, 7, 3)}, 3},
        {{Ev(0, 0xB0, 7, 1), Ev(kOpenEnd - 1, 0xB0, 7, 2), Ev(kOpenEnd, 0xB0, 7, 3)}, 2},
    };
    for (const Case& c : cases) {
        host.Clear();
        song->messages.Take();
        SetEvents(1, c.events);
        RecalcTrack(*song, 1);
        const bool truncated = c.kept < c.events.size();
        EXPECT_EQ(song->messages.Texts(),
                  truncated ? std::vector<std::string>{"Time overflow occured.  The track will be "
                                                       "truncated."}
                            : std::vector<std::string>{});
        EXPECT_EQ(T(1).noteCount, c.kept);
        EXPECT_EQ(T(1).eventCount, c.kept);
    }
}

TEST_F(CodecTest, RecalcTrackReportsStuckNotes) {
    SetEvents(1, {Ev(10, 0x90, 0x3C, 0x40, kOpenEnd), Ev(20, 0x90, 0x3E, 0x40, 5)});
    RecalcTrack(*song, 1);
    EXPECT_EQ(song->messages.Texts(),
              std::vector<std::string>{"There are one or more stuck notes in the track."});
    EXPECT_EQ(T(1).endTime, 10u + kOpenEnd);
}

TEST_F(CodecTest, RecalcTrackOfAnEmptyArray) {
    // Track 0 loses its 3/4: the map must follow, and so must the channel of the track.
    SetEvents(0, {Ev(0, 0x10, 3, 2), Ev(0, 0x90, 0x3C, 0x40, 10)});
    RecalcTrack(*song, 0);
    EXPECT_EQ(song->timeSigEventCount, 1u);
    ASSERT_EQ(song->timeSigMap.entries.size(), 1u);
    EXPECT_EQ(song->timeSigMap.entries[0].numerator, 3);
    EXPECT_EQ(T(0).channelMode, kOneChannel);
    EXPECT_FALSE(T(0).measureMap.empty());

    SetEvents(0, {});
    RecalcTrack(*song, 0);
    EXPECT_TRUE(T(0).measureMap.empty());
    EXPECT_EQ(song->timeSigEventCount, 0u);
    EXPECT_EQ(song->timeSigMap.entries[0].numerator, 4);
    EXPECT_EQ(T(0).channelMode, kNoChannelEvents);
    EXPECT_EQ(T(0).eventCount, 0u);
    EXPECT_TRUE(song->messages.Texts().empty());
}

// Measures of 480 ticks (4/4 at 120 ticks per beat).
TEST_F(CodecTest, MeasureMapsOfBothForms) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<uint8_t> fromNotes;
        std::vector<uint8_t> fromStream;
    };
    const Case cases[] = {
        // The end falls inside measure 3, which counts; the stream leaves the last one out.
        {"EndInsideAMeasure",
         {Ev(0, 0xB0, 7, 1), Ev(1000, 0x90, 0x3C, 0x40, 100)},
         {1, 0, 1, 1},
         {1, 0, 1, 0}},
        {"EndOnAMeasureStart", {Ev(0, 0xB0, 7, 1), Ev(960, 0xB0, 7, 2)}, {1, 0, 1}, {1, 0, 0}},
        // Note ends and WAVE preparations mark nothing in a stream.
        {"NoteEndsAndPreparations",
         {Ev(0, 0x90, 0x3C, 0x40, 500), Ev(1000, 0x40, 0, 0, 0), Ev(1400, 0xB0, 7, 1)},
         {1, 0, 1, 1},
         {1, 0, 1, 0}},
        // A note that sounds on into measure 3 marks only its own measure, in either form
        // (the stream's preamble marks the first).
        {"NoteSoundingIntoTheLastMeasure",
         {Ev(480, 0x90, 0x3C, 0x40, 600)},
         {0, 1, 0, 1},
         {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        // Each case is a track of its own, not an edit of the one before.
        T(1).endOfTrack = 0;
        SetEvents(1, c.events);
        RecalcTrack(*song, 1);
        EXPECT_EQ(T(1).measureMap, c.fromNotes) << c.name;
        ASSERT_EQ(PackTrack(*song, 1), 0);
        EXPECT_EQ(T(1).measureMap, c.fromStream) << c.name;
    }
}

TEST_F(CodecTest, MeasureMapFollowsTheTimeSignatures) {
    // 3/4 from measure 2 on: measure 1 is 0..479, measure 2 is 480..839, measure 3 840..1199.
    SetEvents(0, {Ev(0, 0x10, 4, 2), Ev(480, 0x10, 3, 2), Ev(850, 0xB0, 7, 1)});
    // Track 0 goes first, because its time signatures make the song's map by which the measures of
    // track 1 are counted.
    RecalcTrack(*song, 0);
    ASSERT_EQ(song->timeSigMap.entries.size(), 2u);
    EXPECT_EQ(T(0).measureMap, (std::vector<uint8_t>{1, 1, 1, 1}));
    SetEvents(1, {Ev(839, 0xB0, 7, 1), Ev(1200, 0xB0, 7, 2)});
    RecalcTrack(*song, 1);
    // Tick 839 is the last of measure 2, and 1200 starts measure 4. With 480 ticks throughout,
    // 1200 would lie in measure 3 and mark it.
    EXPECT_EQ(T(1).measureMap, (std::vector<uint8_t>{0, 1, 0, 1}));
}

}  // namespace
}  // namespace cx::testing_codec
