// A phrase played into the loopback input under the virtual clock while a song plays, kept
// through the record results: into a new track at the ticks it was played, merged into a
// track, and replacing a track's events between From and To.
#include <cstdlib>

#include "song/undo.h"
#include "trackops/commit_take.h"
#include "transport/tests/transport_test_support.h"

namespace cx::transport_test {
namespace {

class KeepTake : public TransportTest {
  protected:
    void SetUp() override {
        TransportTest::SetUp();
        song->ticksPerBeat = 480;
        // 120 beats per minute, 4/4; track 1 plays a note on every beat of the first bar.
        AddTrack(0, kConductorHex);
        AddTrack(1, kFourBeatsHex);
    }

    // The song's tick at a millisecond after the start: 0.96 ticks a millisecond at 480 ticks
    // a beat and 120 beats a minute, from the count-in of a 24th of a beat before tick 0. (The
    // position display moves in the engine's timer steps, too coarse to compare with.)
    static uint32_t TickAt(uint32_t ms) { return ms * 480u * 1000u / 500000u - 480u / 24u; }

    // Plays key 60 + i at each of the given milliseconds after the start, 100 ms long, and
    // notes the tick each note-on was played at; then stops.
    void RecordPhrase(std::initializer_list<uint32_t> at) {
        ASSERT_TRUE(transport->StartTransport(true)) << testing::PrintToString(host.Texts());
        uint32_t now = 0;
        uint32_t key = 60;
        for (const uint32_t ms : at) {
            Advance(ms - now);
            played.push_back(TickAt(ms));
            TestExports().LoopbackFeed(Msg(0x90, key, 100));
            Advance(100);
            TestExports().LoopbackFeed(Msg(0x80, key, 0));
            now = ms + 100;
            ++key;
        }
        Advance(200);
        transport->StopTransport();
        Advance(100);
        ASSERT_FALSE(transport->Playing());
        ASSERT_EQ(view.recordingsFinished, 1);
        std::optional<std::vector<uint8_t>> stream = transport->TakeRecording();
        ASSERT_TRUE(stream.has_value());
        std::optional<RecordedTake> decoded = ExpandTake(*song, std::move(*stream));
        ASSERT_TRUE(decoded.has_value());
        take = std::move(*decoded);
    }

    std::vector<int64_t> played;
    RecordedTake take;
};

TEST_F(KeepTake, IntoANewTrackAtTheTicksPlayed) {
    RecordPhrase({300, 700, 1100, 1250});
    const int newTrack = song->trackCount;
    ASSERT_FALSE(CommitTake(*song, take, {TakeTrimDefaults(*song), newTrack, false}).Failed());
    EXPECT_EQ(song->trackCount, 3);
    ExpectAtPlayedTicks(NoteTimes(*song, newTrack, 60, 127), played);
    // Each note lasts the 100 ms it was held: 96 ticks.
    const Event& first = song->tracks[static_cast<size_t>(newTrack)].noteData()[0];
    EXPECT_NEAR(double(first.value), 96.0, 1.0);
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->trackCount, 2);
}

TEST_F(KeepTake, MergedIntoATrackBesideItsOwnNotes) {
    RecordPhrase({300, 700, 1100});
    ASSERT_FALSE(CommitTake(*song, take, {{}, 1, true}).Failed());
    EXPECT_EQ(NoteTimes(*song, 1, 0x30, 0x33), (std::vector<uint32_t>{0, 480, 960, 1440}));
    ExpectAtPlayedTicks(NoteTimes(*song, 1, 60, 127), played);
}

TEST_F(KeepTake, ReplacingATracksNotesBetweenFromAndTo) {
    song->fromTime = 480;
    song->toTime = 1440;
    song->tracks[1].punch = 1;
    // Played from before the punch-in to after the punch-out: only the middle two are kept.
    RecordPhrase({300, 700, 1100, 1600});
    ASSERT_FALSE(CommitTake(*song, take, {TakeTrimDefaults(*song), 1, false}).Failed());
    EXPECT_EQ(NoteTimes(*song, 1, 0x30, 0x33), (std::vector<uint32_t>{0, 1440}));
    const std::vector<uint32_t> kept = NoteTimes(*song, 1, 60, 127);
    ASSERT_EQ(kept.size(), 2u);
    played = {played[1], played[2]};
    ExpectAtPlayedTicks(kept, played);
}

}  // namespace
}  // namespace cx::transport_test
