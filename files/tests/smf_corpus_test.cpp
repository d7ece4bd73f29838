// Song files, most of them broken on purpose (the tree's fixtures, and the corpus's real files
// where they are): every one is read without harm, broken ones say what the reader says about
// them, and what was read survives a save unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/fixtures/fixture_files.h"
#include "files/smf_reader.h"
#include "files/smf_writer.h"
#include "files/tests/smf_test_util.h"
#include "options/settings.h"

namespace cx {
namespace {

namespace fs = std::filesystem;

// The song files of the fixtures, and of the corpus where it was found.
std::vector<fs::path> SongFiles() {
    std::vector<fs::path> files;
    for (const std::string& folder : fixtures::Folders("smf")) {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".mid") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class SmfCorpus : public ::testing::Test {
  protected:
};

TEST_F(SmfCorpus, EveryFileReadsAndSurvivesASave) {
    const auto files = SongFiles();
    ASSERT_FALSE(files.empty());
    testing::ScratchDir dir;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        auto song = testing::NewSongPtr();
        if (OpenSong(*song, file.string()) != 0) {
            const std::vector<uint8_t> bytes = testing::ReadFile(file.string());
            const std::string_view track = "MTrk";
            EXPECT_EQ(std::search(bytes.begin(), bytes.end(), track.begin(), track.end()),
                      bytes.end())
                << "only the files without any track fail";
            continue;
        }
        EXPECT_GT(song->ticksPerBeat, 0);
        EXPECT_LE(song->trackCount, kMaxTracks);
        const std::string copy = dir.File("copy.mid");
        ASSERT_EQ(WriteSong(*song, WriteTarget::File, copy), 0);
        const std::string written = testing::Dump(*song);
        auto back = testing::NewSongPtr();
        ASSERT_EQ(OpenSong(*back, copy), 0);
        EXPECT_EQ(testing::Dump(*back), written);
    }
}

// Every file the program reads is read again from what it saved, unchanged, and the independent
// reader finds in the saved file the channel messages, meta events (but the program's own) and
// track ends of the original. Files the independent reader refuses are left to the dump
// comparison.
TEST_F(SmfCorpus, LoadSaveLoadKeepsWhatTheIndependentReaderSees) {
    const auto files = SongFiles();
    ASSERT_FALSE(files.empty());
    testing::ScratchDir dir;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        auto song = testing::NewSongPtr();
        if (OpenSong(*song, file.string()) != 0) continue;
        const std::string first = testing::Dump(*song);
        const std::string saved = dir.File(file.filename().string());
        ASSERT_EQ(WriteSong(*song, WriteTarget::File, saved), 0);
        auto back = testing::NewSongPtr();
        ASSERT_EQ(OpenSong(*back, saved), 0);
        EXPECT_EQ(testing::Dump(*back), first);
        pairs.emplace_back(file.string(), saved);
    }
    const testing::MidoVerdict verdict = testing::MidoRoundTrip(pairs);
    if (verdict.status == 77) GTEST_SKIP() << "python3-mido is not installed";
    ASSERT_EQ(verdict.lines.size(), pairs.size());
    int compared = 0;
    for (const std::string& line : verdict.lines) {
        if (line.rfind("ok", 0) == 0) ++compared;
        EXPECT_NE(line.rfind("fail", 0), 0u) << line;
    }
    EXPECT_EQ(verdict.status, 0);
    EXPECT_GT(compared, static_cast<int>(pairs.size()) / 2);
}

// A fixture and the corpus file that shows the same case.
struct BrokenCase {
    const char* fixture;
    const char* corpusFile;
    int result;
    std::vector<std::string> texts;
    int tracks;
    int notes;  // in track 0
};

const BrokenCase kBrokenCases[] = {
    {"empty-file.mid", "test-empty-file.mid", 1, {}, 0, 0},
    {"not-a-midi-file.mid",
     "test-not-a-midi-file.mid",
     1,
     {kMsgAskSearchHeader, kMsgNoHeader},
     0,
     0},
    // The last byte of the only track is missing: the events before it are kept.
    {"missing-last-byte.mid",
     "test-corrupt-file-missing-byte.mid",
     0,
     {"An error occured trying to read track 0.  There may be a problem with the file."},
     1,
     8},
    {"foreign-chunk.mid",
     "test-non-midi-track.mid",
     0,
     {"Couldn't find track header for track 0.\nContinue to search for the header?"},
     1,
     8},
    {"format-2.mid",
     "test-2-tracks-type-2.mid",
     0,
     {"Unsupported MIDI file format: 2\nIt may be possible to load the file, however manual\n"
      "editing will probably be needed.  Continue?",
      "Track zero should not contain any MIDI events, and it does.  Track zero should only "
      "contain Tempo, Time Signature and Text events."},
     2,
     8},
    {"extra-byte.mid", "test-corrupt-file-extra-byte.mid", 0, {}, 1, 8},
};

int NotesOfTrackZero(const Song& song) {
    int notes = 0;
    for (uint32_t i = 0; song.trackCount > 0 && i < song.tracks[0].noteCount; ++i)
        if (song.tracks[0].noteData()[i].Type() == kTypeNote) ++notes;
    return notes;
}

TEST_F(SmfCorpus, BrokenFilesSayWhatIsWrong) {
    for (const BrokenCase& c : kBrokenCases) {
        for (const std::string& file : fixtures::CaseFiles("smf", c.fixture, c.corpusFile)) {
            SCOPED_TRACE(file);
            auto song = testing::NewSongPtr();
            EXPECT_EQ(OpenSong(*song, file), c.result);
            EXPECT_EQ(song->messages.Texts(), c.texts);
            EXPECT_EQ(song->trackCount, c.tracks);
            EXPECT_EQ(NotesOfTrackZero(*song), c.notes);
        }
    }
}

// A real-time or system byte inside a track is passed over with the warning, once; the scale
// after it is read whole.
TEST_F(SmfCorpus, SystemStatusBytesArePassedOver) {
    const struct {
        const char* fixture;
        const char* corpusFile;
        const char* first;  // the first status byte the track holds
    } cases[] = {
        {"status-f1.mid", "test-illegal-message-f1-xx.mid", "F1"},
        {"status-f2.mid", "test-illegal-message-f2-xx-xx.mid", "F2"},
        {"status-f3.mid", "test-illegal-message-f3-xx.mid", "F3"},
        {"status-f6.mid", "test-illegal-message-f6.mid", "F6"},
        {"status-f8.mid", "test-illegal-message-f8.mid", "F8"},
        {"status-fa.mid", "test-illegal-message-fa.mid", "FA"},
        {"status-fe.mid", "test-illegal-message-fe.mid", "FE"},
        {"status-all.mid", "test-illegal-message-all.mid", "F1"},
    };
    for (const auto& c : cases) {
        for (const std::string& file : fixtures::CaseFiles("smf", c.fixture, c.corpusFile)) {
            SCOPED_TRACE(file);
            auto song = testing::NewSongPtr();
            ASSERT_EQ(OpenSong(*song, file), 0);
            EXPECT_EQ(song->messages.Texts(),
                      std::vector<std::string>{
                          std::string("Bad data in the MIDI File!  Invalid running status byte: ") +
                          c.first});
            EXPECT_EQ(NotesOfTrackZero(*song), 8);
        }
    }
}

}  // namespace
}  // namespace cx
