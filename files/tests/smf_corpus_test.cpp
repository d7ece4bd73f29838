// Real files, most of them broken on purpose: every one is read without harm, broken ones say
// what the reader says about them, and what was read survives a save unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "files/smf_reader.h"
#include "files/smf_writer.h"
#include "files/tests/smf_test_util.h"

namespace cx {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(CX_CORPUS_DIR) / "smf";

std::vector<fs::path> CorpusFiles() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kCorpus, ec))
        if (entry.path().extension() == ".mid") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class SmfCorpus : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
    }
};

TEST_F(SmfCorpus, EveryFileReadsAndSurvivesASave) {
    const auto files = CorpusFiles();
    ASSERT_FALSE(files.empty());
    testing::ScratchDir dir;
    int read = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        auto song = testing::NewSongPtr();
        if (OpenSong(*song, file.string()) != 0) continue;
        ++read;
        EXPECT_GT(song->ticksPerBeat, 0);
        EXPECT_LE(song->trackCount, kMaxTracks);
        const std::string copy = dir.File("copy.mid");
        ASSERT_EQ(WriteSong(*song, WriteTarget::File, copy), 0);
        const std::string written = testing::Dump(*song);
        auto back = testing::NewSongPtr();
        ASSERT_EQ(OpenSong(*back, copy), 0);
        EXPECT_EQ(testing::Dump(*back), written);
    }
    EXPECT_GE(read, static_cast<int>(files.size()) - 3)
        << "only the files without any MIDI data fail";
}

// Every file the program reads is read again from what it saved, unchanged, and the independent
// reader finds in the saved file the channel messages, meta events (but the program's own) and
// track ends of the original. Files the independent reader refuses are left to the dump
// comparison.
TEST_F(SmfCorpus, LoadSaveLoadKeepsWhatTheIndependentReaderSees) {
    const auto files = CorpusFiles();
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

struct BrokenCase {
    const char* file;
    int result;
    std::vector<std::string> texts;
    int tracks;
    int notes;  // in track 0
};

const BrokenCase kBrokenCases[] = {
    {"test-empty-file.mid", 1, {}, 0, 0},
    {"test-not-a-midi-file.mid", 1, {kMsgAskSearchHeader, kMsgNoHeader}, 0, 0},
    // The last byte of the only track is missing: the events before it are kept.
    {"test-corrupt-file-missing-byte.mid",
     0,
     {"An error occured trying to read track 0.  There may be a problem with the file."},
     1,
     8},
    {"test-non-midi-track.mid",
     0,
     {"Couldn't find track header for track 0.\nContinue to search for the header?"},
     1,
     8},
    {"test-2-tracks-type-2.mid",
     0,
     {"Unsupported MIDI file format: 2\nIt may be possible to load the file, however manual\n"
      "editing will probably be needed.  Continue?",
      "Track zero should not contain any MIDI events, and it does.  Track zero should only "
      "contain Tempo, Time Signature and Text events."},
     2,
     8},
    {"test-corrupt-file-extra-byte.mid", 0, {}, 1, 8},
};

TEST_F(SmfCorpus, BrokenFilesSayWhatIsWrong) {
    for (const BrokenCase& c : kBrokenCases) {
        SCOPED_TRACE(c.file);
        auto song = testing::NewSongPtr();
        EXPECT_EQ(OpenSong(*song, (kCorpus / c.file).string()), c.result);
        EXPECT_EQ(song->messages.Texts(), c.texts);
        EXPECT_EQ(song->trackCount, c.tracks);
        int notes = 0;
        for (uint32_t i = 0; c.tracks > 0 && i < song->tracks[0].noteCount; ++i)
            if (song->tracks[0].noteData()[i].Type() == kTypeNote) ++notes;
        EXPECT_EQ(notes, c.notes);
    }
}

// A real-time or system byte inside a track is passed over with the warning, once; the scale
// after it is read whole.
TEST_F(SmfCorpus, SystemStatusBytesArePassedOver) {
    for (const char* file : {"test-illegal-message-f1-xx.mid", "test-illegal-message-f2-xx-xx.mid",
                             "test-illegal-message-f3-xx.mid", "test-illegal-message-f6.mid",
                             "test-illegal-message-f8.mid", "test-illegal-message-fa.mid",
                             "test-illegal-message-fe.mid", "test-illegal-message-all.mid"}) {
        SCOPED_TRACE(file);
        auto song = testing::NewSongPtr();
        ASSERT_EQ(OpenSong(*song, (kCorpus / file).string()), 0);
        const std::string name(file);
        std::string first = name == "test-illegal-message-all.mid" ? "f1" : name.substr(21, 2);
        for (char& ch : first) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(song->messages.Texts(),
                  std::vector<std::string>{
                      "Bad data in the MIDI File!  Invalid running status byte: " + first});
        int notes = 0;
        for (uint32_t i = 0; i < song->tracks[0].noteCount; ++i)
            if (song->tracks[0].noteData()[i].Type() == kTypeNote) ++notes;
        EXPECT_EQ(notes, 8);
    }
}

}  // namespace
}  // namespace cx
