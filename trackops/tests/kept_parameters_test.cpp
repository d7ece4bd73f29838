// What the region dialogs open on: first-use defaults at the song's timebase, the last values
// brought under a timebase that has changed since, the song's key, and the controller number
// shared by Transform and Filter Events.
#include <gtest/gtest.h>

#include "song/song.h"
#include "trackops/kept_parameters.h"

namespace cx {
namespace {

TEST(KeptParameters, FirstUseDefaultsFollowTheTimebaseOfThatUse) {
    KeptParameters kept;
    Song song;
    song.ticksPerBeat = 96;
    EXPECT_EQ(kept.QuantizeOnOpen(song).interval, 48);
    EXPECT_EQ(kept.QuantizeOnOpen(song).accuracy, 100);
    EXPECT_EQ(kept.SwingOnOpen(song).interval, 96);
    EXPECT_EQ(kept.SwingOnOpen(song).percentage, 67);
    EXPECT_TRUE(kept.SwingOnOpen(song).durations);
    EXPECT_EQ(kept.region, OperationRegion::EntireTracks);
    EXPECT_EQ(kept.ChangeChannelOnOpen().through, 16);
    EXPECT_EQ(kept.FilterEventsOnOpen().keyPressureNote, kAnyNote);
}

TEST(KeptParameters, ALowerTimebaseLowersSwingAndHumanizeOnOpen) {
    struct Case {
        uint16_t timebase;
        int32_t swing, start, length;
    };
    const Case cases[] = {{480, 1920, 300, 400}, {120, 480, 120, 120}, {48, 192, 48, 48}};
    for (const Case& c : cases) {
        KeptParameters kept;
        kept.Keep(SwingParams{60, 1920, false});
        kept.Keep(HumanizeParams{300, 127, 400});
        Song song;
        song.ticksPerBeat = c.timebase;
        EXPECT_EQ(kept.SwingOnOpen(song).interval, c.swing) << c.timebase;
        EXPECT_EQ(kept.SwingOnOpen(song).percentage, 60);
        EXPECT_EQ(kept.HumanizeOnOpen(song).startTime, c.start) << c.timebase;
        EXPECT_EQ(kept.HumanizeOnOpen(song).length, c.length) << c.timebase;
        EXPECT_EQ(kept.HumanizeOnOpen(song).velocity, 127);
    }
}

TEST(KeptParameters, TransposeTakesTheSongKeyEachTime) {
    KeptParameters kept;
    kept.Keep(TransposeParams{TransposeMode::InKey, 3, -2, 1});
    Song song;
    song.songKey = 9;
    EXPECT_EQ(kept.TransposeOnOpen(song).key, 9);
    EXPECT_EQ(kept.TransposeOnOpen(song).tones, -2);
    EXPECT_EQ(kept.TransposeOnOpen(song).mode, TransposeMode::InKey);
    song.songKey = kSongKeyUnknown;
    EXPECT_EQ(kept.TransposeOnOpen(song).key, 7);
}

TEST(KeptParameters, TheControllerNumberIsShared) {
    KeptParameters kept;
    TransformParams transform;
    transform.controller = 64;
    kept.Keep(transform);
    EXPECT_EQ(kept.FilterEventsOnOpen().controller, 64);
    FilterEventsParams filter;
    filter.controller = kAnyController;
    kept.Keep(filter);
    EXPECT_EQ(kept.controller, kAnyController);
    // Transform's list has no "any": it offers the first controller instead.
    EXPECT_EQ(kept.TransformOnOpen().controller, 0);
    filter.controller = 7;
    kept.Keep(filter);
    EXPECT_EQ(kept.TransformOnOpen().controller, 7);
}

}  // namespace
}  // namespace cx
