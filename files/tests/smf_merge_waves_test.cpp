// Merging a file with WAVE sounds into a song that has its own: each merged WAVE event keeps
// playing the sound its own file named, also after the song is saved and opened again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/smf_reader.h"
#include "files/smf_writer.h"
#include "files/tests/smf_test_util.h"
#include "options/settings.h"
#include "song/song.h"

namespace cx {
namespace {

using testing::Append;
using testing::Hex;
using testing::NewSongPtr;
using testing::Smf;
using testing::WaveEvent;
using testing::WaveTrack;

// A file of one track playing the waves `events` name (a quarter apart) and the wave track
// holding `waves`.
std::vector<uint8_t> SongWithWaves(const std::vector<int>& events,
                                   const std::vector<std::string>& waves) {
    std::string body;
    for (const int n : events) body += "60 " + WaveEvent(n) + " ";
    body += "00 FF 2F 00";
    std::vector<uint8_t> file = Smf(1, 96, {body}, 2);
    std::vector<std::pair<std::string, bool>> named;
    for (const std::string& w : waves) named.emplace_back(w, false);
    Append(file, WaveTrack(named));
    return file;
}

// The names of the sounds a track's WAVE events play, in their order.
std::vector<std::string> SoundsPlayed(Song& song, int track) {
    std::vector<std::string> names;
    const Event* events = LockNotes(song, track, false);
    for (uint32_t i = 0; i < song.tracks[track].noteCount; ++i) {
        if (events[i].Type() != kTypeWave) continue;
        const uint32_t n = events[i].value;
        names.push_back(n < song.waves.size() ? song.waves[n].name : "wave " + std::to_string(n));
    }
    UnlockNotes(song, track, false);
    return names;
}

TEST(SmfMergeWaves, MergedEventsPlayTheSoundsOfTheirOwnFile) {
    Settings options;
    options.warnCX = 0;
    testing::ScratchDir dir;
    const std::string songPath = dir.File("song.mid");
    const std::string mergedPath = dir.File("merged.mid");
    testing::WriteFile(songPath, SongWithWaves({0}, {"own.wav"}));
    testing::WriteFile(mergedPath,
                       SongWithWaves({2, 0, 1}, {"first.wav", "second.wav", "third.wav"}));

    auto song = NewSongPtr();
    song->options = &options;
    ASSERT_EQ(OpenSong(*song, songPath), 0);
    ASSERT_EQ(MergeSong(*song, mergedPath), 0);
    ASSERT_EQ(song->trackCount, 2);
    const std::vector<std::string> own{"own.wav"};
    const std::vector<std::string> merged{"third.wav", "first.wav", "second.wav"};
    EXPECT_EQ(SoundsPlayed(*song, 0), own);
    EXPECT_EQ(SoundsPlayed(*song, 1), merged);

    // The numbers the file gets are the ones the events play once it is read again.
    const std::string savedPath = dir.File("saved.mid");
    ASSERT_EQ(SaveSong(*song, savedPath), 0);
    auto again = NewSongPtr();
    again->options = &options;
    ASSERT_EQ(OpenSong(*again, savedPath), 0);
    EXPECT_EQ(SoundsPlayed(*again, 0), own);
    EXPECT_EQ(SoundsPlayed(*again, 1), merged);
    EXPECT_TRUE(song->messages.Texts().empty()) << ::testing::PrintToString(song->messages.Texts());
    EXPECT_TRUE(again->messages.Texts().empty())
        << ::testing::PrintToString(again->messages.Texts());
}

}  // namespace
}  // namespace cx
