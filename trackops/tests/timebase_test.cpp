// A new timebase for the whole song: times and lengths rescaled on every track, the song's
// times with them, and one Undo that brings everything back.
#include "trackops/timebase.h"

#include "song/undo.h"
#include "trackops/tests/op_test_support.h"

namespace cx::op_test {
namespace {

class Timebase : public OpTest {
  protected:
    void SetUp() override {
        OpTest::SetUp();
        AddTrack({{0, 0x00, 0, 0, 12000}, {0, 0x10, 4, 2}, {960, 0x00, 0, 0, 6000}});
        AddTrack({{0, 0x90, 60, 64, 2},
                  {5, 0x90, 62, 64, 480},
                  {481, 0x90, 64, 64, 7},
                  {1440, 0xB0, 7, 100}});
        AddTrack({{3, 0x90, 40, 64, 240}});
        song->ticksPerBeat = 480;
        song->fromTime = 480;
        song->toTime = kOpenEnd;
        song->wavePrepTime = 960;
    }
};

TEST_F(Timebase, EveryTimeAndLengthFollowsTheNewTimebase) {
    const OpReport report = RescaleTimebase(*song, 96);
    EXPECT_FALSE(report.Failed());
    EXPECT_EQ(report.tracks, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(song->ticksPerBeat, 96);
    EXPECT_EQ(Events(0),
              (std::vector<E>{{0, 0x00, 0, 0, 12000}, {0, 0x10, 4, 2}, {192, 0x00, 0, 0, 6000}}));
    // A length of 2 becomes 1, not 0; 481 falls onto 96 with the note at 5 onto 1.
    EXPECT_EQ(Events(1), (std::vector<E>{{0, 0x90, 60, 64, 1},
                                         {1, 0x90, 62, 64, 96},
                                         {96, 0x90, 64, 64, 1},
                                         {288, 0xB0, 7, 100}}));
    EXPECT_EQ(Events(2), (std::vector<E>{{0, 0x90, 40, 64, 48}}));
    EXPECT_EQ(song->fromTime, 96u);
    EXPECT_EQ(song->toTime, kOpenEnd);
    EXPECT_EQ(song->wavePrepTime, 192u);
    EXPECT_TRUE(song->songChanged);
}

TEST_F(Timebase, DownAndBackKeepsWhatTheCoarserGridHoldsAtItsMusicalTime) {
    ASSERT_FALSE(RescaleTimebase(*song, 96).Failed());
    ASSERT_FALSE(RescaleTimebase(*song, 480).Failed());
    EXPECT_EQ(song->ticksPerBeat, 480);
    // Times and lengths on the 5-tick grid of 96 per beat come back exactly; the others are
    // at the grid line below them.
    EXPECT_EQ(Events(1), (std::vector<E>{{0, 0x90, 60, 64, 5},
                                         {5, 0x90, 62, 64, 480},
                                         {480, 0x90, 64, 64, 5},
                                         {1440, 0xB0, 7, 100}}));
    EXPECT_EQ(Events(0),
              (std::vector<E>{{0, 0x00, 0, 0, 12000}, {0, 0x10, 4, 2}, {960, 0x00, 0, 0, 6000}}));
    EXPECT_EQ(song->fromTime, 480u);
    EXPECT_EQ(song->wavePrepTime, 960u);
}

TEST_F(Timebase, UpByFourAndBackIsExact) {
    // The same tick numbers now count at 120 per beat. Going up multiplies by 4, 5 to 20 and 480
    // to 1920, so the division on the way back leaves no remainder.
    song->ticksPerBeat = 120;
    const std::vector<E> before = Events(1);
    ASSERT_FALSE(RescaleTimebase(*song, 480).Failed());
    EXPECT_EQ(Events(1)[1], (E{20, 0x90, 62, 64, 1920}));
    ASSERT_FALSE(RescaleTimebase(*song, 120).Failed());
    EXPECT_EQ(Events(1), before);
}

TEST_F(Timebase, UndoRestoresTheTracksTheTimebaseAndTheSongTimes) {
    const std::vector<E> t0 = Events(0), t1 = Events(1), t2 = Events(2);
    ASSERT_FALSE(RescaleTimebase(*song, 96).Failed());
    ASSERT_TRUE(UndoAvailable(*song));
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->ticksPerBeat, 480);
    EXPECT_EQ(Events(0), t0);
    EXPECT_EQ(Events(1), t1);
    EXPECT_EQ(Events(2), t2);
    EXPECT_EQ(song->fromTime, 480u);
    EXPECT_EQ(song->toTime, kOpenEnd);
    EXPECT_EQ(song->wavePrepTime, 960u);
    // Undo of the Undo is the change again.
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->ticksPerBeat, 96);
    EXPECT_EQ(Events(2), (std::vector<E>{{0, 0x90, 40, 64, 48}}));
}

// A track that ends after its last event (as a file had it) keeps its length in beats.
TEST_F(Timebase, TheEndOfATrackFollowsAndComesBackWithUndo) {
    song->tracks[2].endOfTrack = 1920;
    ASSERT_FALSE(RescaleTimebase(*song, 96).Failed());
    EXPECT_EQ(song->tracks[2].endOfTrack, 384u);
    EXPECT_EQ(song->tracks[2].endTime, 384u);
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->tracks[2].endOfTrack, 1920u);
    EXPECT_EQ(song->tracks[2].endTime, 1920u);
}

TEST_F(Timebase, TheCurrentOrAnUnlistedTimebaseChangesNothingAndLeavesUndoAsItWas) {
    // Both values can run on one song because a refused rescale leaves nothing behind for the next
    // pass, neither moved events nor an undo step.
    for (const uint16_t ticks : {uint16_t{480}, uint16_t{100}}) {
        const std::vector<E> before = Events(1);
        EXPECT_FALSE(UndoAvailable(*song));
        const OpReport report = RescaleTimebase(*song, ticks);
        EXPECT_FALSE(report.Changed());
        EXPECT_EQ(song->ticksPerBeat, 480);
        EXPECT_EQ(Events(1), before);
        EXPECT_FALSE(UndoAvailable(*song));
    }
}

TEST(TimebaseEmptySong, TheSongTimesAreRescaledAndUndoneWithoutTracks) {
    TestHost host;
    Song song;
    song.fromTime = 240;
    // A new song has 120 ticks per beat, so 240 is two beats and becomes 960.
    ASSERT_FALSE(RescaleTimebase(song, 480).Failed());
    EXPECT_EQ(song.ticksPerBeat, 480);
    EXPECT_EQ(song.fromTime, 960u);
    ASSERT_EQ(Undo(song), 0);
    EXPECT_EQ(song.ticksPerBeat, 120);
    EXPECT_EQ(song.fromTime, 240u);
}

}  // namespace
}  // namespace cx::op_test
