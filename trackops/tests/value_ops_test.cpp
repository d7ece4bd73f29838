// Transpose, Transform, Change Channel, Filter Channel and Filter Events on small tracks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "trackops/tests/op_test_support.h"
#include "trackops/value_ops.h"

namespace cx::op_test {
namespace {

using Region = OperationRegion;
using Run = std::function<OpReport(Song&, int track)>;

// One row of the value table: run is applied to a track holding before, which must then hold
// after. run takes the track number because AddTrack hands it out only when the test runs.
struct ValueCase {
    const char* name;
    Run run;
    std::vector<E> before, after;
};

class ValueOpTest : public OpTest, public ::testing::WithParamInterface<ValueCase> {};

// Compares the resulting events only; the report is ignored and Undo is not tried here.
TEST_P(ValueOpTest, ChangesTheEventsItActsOn) {
    const ValueCase& c = GetParam();
    const int t = AddTrack(c.before);
    c.run(*song, t);
    EXPECT_EQ(Events(t), c.after);
}

// The fields are mode, semitones, tones and key. This mode works with semitones, so tones is 0 and
// the key is just a valid filler.
Run Semitones(int32_t s) {
    return [s](Song& song, int t) {
        return Transpose(song, {t}, Region::EntireTracks, {TransposeMode::Semitones, s, 0, 7});
    };
}
// Moves by steps of the scale. Going by the cases, key 7 is C major, 8 is G major and 6 is F
// major.
Run InKey(int32_t tones, int32_t key) {
    return [=](Song& song, int t) {
        return Transpose(song, {t}, Region::EntireTracks, {TransposeMode::InKey, 0, tones, key});
    };
}
// The amount is added before the scaling by m / d: 50 with amount 10 and 2 / 1 gives (50 + 10) * 2
// = 120, not 110. c is the controller number and matters for ControlChange.
Run Transformed(TransformKind kind, int32_t amount, int32_t m, int32_t d, int32_t c = 0) {
    return [=](Song& song, int t) {
        return Transform(song, {t}, Region::EntireTracks, {kind, c, amount, m, d});
    };
}
// Channels count from 1 here and from 0 in the status byte, so channel 3 is 0x92 and channel 10 is
// 0x99.
Run Channel(int32_t to, int32_t from, int32_t through) {
    return [=](Song& song, int t) {
        return ChangeChannel(song, {t}, Region::EntireTracks, {to, from, through});
    };
}
Run FilterChannels(int32_t from, int32_t through) {
    return [=](Song& song, int t) {
        return FilterChannel(song, {t}, Region::EntireTracks, from, through);
    };
}
// types is a bit mask of event kinds. The defaults put no limit on the note or the controller.
Run Filter(uint16_t types, int32_t note = kAnyNote, int32_t controller = kAnyController) {
    return [=](Song& song, int t) {
        return FilterEvents(song, {t}, Region::EntireTracks, {types, note, controller});
    };
}

// One of every kind of event, and the same without the ones a filter takes out.
const std::vector<E> kMixed = {{0, 0x00, 0, 0, 12000}, {0, 0x10, 4, 2},  {0, 0x40, 0, 0, 1},
                               {0, 0x91, 60, 64, 10},  {1, 0xA1, 60, 9}, {2, 0xB3, 7, 90},
                               {3, 0xC3, 5},           {4, 0xD3, 30},    {5, 0xE3, 0, 64}};
// These three have a status below 0x80 and so no channel. Their low four bits are 0, which must
// not be read as channel 1 by a filter over channels 1 to 16.
const std::vector<E> kMixedWithoutChannel = {
    {0, 0x00, 0, 0, 12000}, {0, 0x10, 4, 2}, {0, 0x40, 0, 0, 1}};

// Results stop at the range's ends: notes at 0 and 127, velocity and length at 1, tempo at 35000,
// start times at 0. In C major, 61 is no scale note; it keeps its distance of one semitone above
// 60 and moves with it to 62 + 1 = 63. Pitch wheel values scale around the centre 64 * 128 = 8192:
// bytes 3, 64 mean +3, and half of that, 1.5, rounds to 2. The lowest wheel value, bytes 0, 0,
// comes out as 1, 0 even when the scaling changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueOpTest,
    ::testing::Values(
        ValueCase{"TransposePast127",
                  Semitones(12),
                  {{0, 0x90, 120, 64, 5}, {0, 0xA0, 120, 9}, {0, 0xB0, 120, 9}},
                  {{0, 0x90, 127, 64, 5}, {0, 0xA0, 127, 9}, {0, 0xB0, 120, 9}}},
        ValueCase{"TransposePast0", Semitones(-127), {{0, 0x90, 5, 64, 5}}, {{0, 0x90, 0, 64, 5}}},
        ValueCase{"GMajorOneToneUp",
                  InKey(1, 8),
                  {{0, 0x90, 67}, {1, 0x90, 69}, {2, 0x90, 71}, {3, 0x90, 66}},
                  {{0, 0x90, 69}, {1, 0x90, 71}, {2, 0x90, 72}, {3, 0x90, 67}}},
        ValueCase{"CMajorOneToneDown", InKey(-1, 7), {{0, 0x90, 60}}, {{0, 0x90, 59}}},
        ValueCase{"SevenTonesIsAnOctave", InKey(7, 3), {{0, 0x90, 61}}, {{0, 0x90, 73}}},
        ValueCase{"CSharpInCMajor", InKey(1, 7), {{0, 0x90, 61}}, {{0, 0x90, 63}}},
        ValueCase{"DFlatInFMajor", InKey(1, 6), {{0, 0x90, 61}}, {{0, 0x90, 63}}},
        ValueCase{"InKeyPast127", InKey(9, 7), {{0, 0x90, 125}}, {{0, 0x90, 127}}},
        ValueCase{"VelocityNeverZero",
                  Transformed(TransformKind::NoteVelocity, -127, 1, 1),
                  {{0, 0x90, 60, 100, 5}, {1, 0x90, 62, 1, 5}},
                  {{0, 0x90, 60, 1, 5}, {1, 0x90, 62, 1, 5}}},
        ValueCase{"OnlyTheChosenController",
                  Transformed(TransformKind::ControlChange, 10, 2, 1, 7),
                  {{0, 0xB0, 7, 50}, {0, 0xB0, 10, 50}},
                  {{0, 0xB0, 7, 120}, {0, 0xB0, 10, 50}}},
        ValueCase{"PitchWheelZeroBecomesOne",
                  Transformed(TransformKind::PitchWheel, 0, 1, 1),
                  {{0, 0xE0, 0, 0}, {1, 0xE0, 0x7F, 0x7F}},
                  {{0, 0xE0, 1, 0}, {1, 0xE0, 0x7F, 0x7F}}},
        ValueCase{"PitchWheelHalvedRoundsToNearest",
                  Transformed(TransformKind::PitchWheel, 0, 1, 2),
                  {{0, 0xE0, 3, 64}},
                  {{0, 0xE0, 2, 64}}},
        ValueCase{"TempoStopsAt350",
                  Transformed(TransformKind::SongTempo, 0, 2, 1),
                  {{0, 0x00, 0, 0, 20000}, {1, 0x00, 0, 0, 500}},
                  {{0, 0x00, 0, 0, 35000}, {1, 0x00, 0, 0, 1000}}},
        ValueCase{"StartTimesDoubledAndSorted",
                  Transformed(TransformKind::EventStartingTime, 0, 2, 1),
                  {{10, 0x90, 1}, {20, 0x90, 2}},
                  {{20, 0x90, 1}, {40, 0x90, 2}}},
        ValueCase{"StartTimesMovedBeforeZeroStopAtZero",
                  Transformed(TransformKind::EventStartingTime, -50, 1, 1),
                  {{10, 0x90, 1}, {20, 0x90, 2}, {60, 0x90, 3}},
                  {{0, 0x90, 1}, {0, 0x90, 2}, {10, 0x90, 3}}},
        ValueCase{"LengthNeverZero",
                  Transformed(TransformKind::NoteLength, -100, 1, 1),
                  {{0, 0x90, 1, 1, 30}},
                  {{0, 0x90, 1, 1, 1}}},
        ValueCase{"ChannelThreeOnly",
                  Channel(10, 3, 3),
                  {{0, 0x92, 60, 1, 1}, {0, 0x93, 60, 1, 1}, {0, 0xF0, 0, 0, 0}, {0, 0x20}},
                  {{0, 0x99, 60, 1, 1}, {0, 0x93, 60, 1, 1}, {0, 0xF0, 0, 0, 0}, {0, 0x20}}},
        ValueCase{"FilterEveryChannel", FilterChannels(1, 16), kMixed, kMixedWithoutChannel},
        ValueCase{"FilterChannelTwoOnly",
                  FilterChannels(2, 2),
                  kMixed,
                  {{0, 0x00, 0, 0, 12000},
                   {0, 0x10, 4, 2},
                   {0, 0x40, 0, 0, 1},
                   {2, 0xB3, 7, 90},
                   {3, 0xC3, 5},
                   {4, 0xD3, 30},
                   {5, 0xE3, 0, 64}}},
        ValueCase{"FilterEverythingEmptiesTheTrack", Filter(0x0FFF), kMixed, {}},
        ValueCase{"FilterKeyPressureOnOneNote",
                  Filter(kFilterKeyPressure, 61),
                  {{0, 0xA0, 60, 1}, {1, 0xA0, 61, 1}},
                  {{0, 0xA0, 60, 1}}},
        ValueCase{"FilterKeyPressureAnyNote",
                  Filter(kFilterKeyPressure),
                  {{0, 0xA0, 60, 1}, {1, 0xA0, 61, 1}, {2, 0x90, 61, 1}},
                  {{2, 0x90, 61, 1}}},
        ValueCase{"FilterOneController",
                  Filter(kFilterControl, kAnyNote, 7),
                  {{0, 0xB0, 7, 1}, {1, 0xB0, 10, 1}},
                  {{1, 0xB0, 10, 1}}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(OpTest, InKeyByZeroTonesLeavesTheTrackUnmarked) {
    const int t = AddTrack({{0, 0x90, 60}});
    // Clears the mark by hand, so that a 1 afterwards could only come from the transpose.
    song->tracks[t].changed = 0;
    const OpReport report =
        Transpose(*song, {t}, Region::EntireTracks, {TransposeMode::InKey, 0, 0, 7});
    EXPECT_TRUE(report.tracks.empty());
    EXPECT_EQ(song->tracks[t].changed, 0);
}

TEST_F(OpTest, FilteredTextsGiveBackTheirLongData) {
    const int t = AddTrack({{0, 0x90, 60, 1, 1}});
    UndoBegin(*song, true);
    Event* notes = LockNotes(*song, t, true);
    // Four bytes hold "abc" with its closing zero, which the string comparison at the end needs.
    const LongHandle h = AllocLong(*song, t, 4);
    std::memcpy(LockLong(*song, t, h), "abc", 4);
    notes[1] = Event{5, kTypeText, 1, 0, 0, h};
    song->tracks[t].noteCount = 2;
    UnlockNotes(*song, t, true);
    UndoEnd(*song);
    FilterEvents(*song, {t}, Region::EntireTracks, {kFilterText, kAnyNote, 0});
    // Deleting the text event must also release its block, or the pool would keep data that no
    // event refers to.
    EXPECT_EQ(song->tracks[t].subHeap->BlockCount(), 0u);
    ASSERT_EQ(Undo(*song), 0);
    ASSERT_EQ(song->tracks[t].noteCount, 2u);
    // The handle is read from the restored event and not taken from h, so the check does not
    // depend on Undo giving back the same handle.
    EXPECT_STREQ(
        reinterpret_cast<const char*>(LockLong(*song, t, song->tracks[t].noteData()[1].value)),
        "abc");
}

// Tempo amounts are in hundredths, and the digits after the point are read as a whole number:
// "1.5" is 100 + 5 = 105, while "1.50" is 150. Formatting agrees and writes -105 as "-1.05". Times
// are in ticks, 120 to the beat in a new song: "/8" is 480 / 8 = 60 and "-1:030" is -(120 + 30) =
// -150.
TEST(TransformAmountTest, ReadsAndShowsEachKindsForm) {
    Song song;
    EXPECT_EQ(ParseTransformAmount(song, TransformKind::SongTempo, "1.5"), 105);
    EXPECT_EQ(ParseTransformAmount(song, TransformKind::SongTempo, "1.50"), 150);
    EXPECT_EQ(ParseTransformAmount(song, TransformKind::SongTempo, "-2"), -200);
    EXPECT_EQ(ParseTransformAmount(song, TransformKind::EventStartingTime, "/8"), 60);
    EXPECT_EQ(ParseTransformAmount(song, TransformKind::NoteLength, "-1:030"), -150);
    EXPECT_EQ(ParseTransformAmount(song, TransformKind::NoteVelocity, "-12"), -12);
    // Refused with nullopt rather than read as 0: no digits, a point in a length, letters, a
    // second colon, a division by zero, and a number too large for 32 bits.
    for (const char* bad : {"", "-", "1.", "x", "1:2:3", "/0", "99999999999"})
        EXPECT_EQ(ParseTransformAmount(song, TransformKind::NoteLength, bad), std::nullopt) << bad;
    EXPECT_EQ(FormatTransformAmount(song, TransformKind::SongTempo, -105), "-1.05");
    EXPECT_EQ(FormatTransformAmount(song, TransformKind::NoteLength, 150), "1:030");
    EXPECT_EQ(ControllerText(7), "7: Volume");
    // A controller without a name still shows its number, the colon and the space.
    EXPECT_EQ(ControllerText(3), "3: ");
}

}  // namespace
}  // namespace cx::op_test
