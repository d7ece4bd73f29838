/*
 * Builds small WAVE images byte by byte and checks how they are loaded into a Wave, added to the
 * song's table, saved to memory or file, and moved through the clipboard. The helpers nest: Hex,
 * Samples and FactFor give a chunk's data, Chunk adds the header, and RiffWave wraps the chunks in
 * a RIFF form. Loaders and savers report into the fixture's Report, while the functions that work
 * on the song speak through its messages; Texts empties both. Each test starts with a new song and
 * an empty clipboard, since the clipboard outlives the fixture.
 */
#include "files/wave_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "options/settings.h"
#include "song/clipboard.h"
#include "song/memory.h"
#include "song/song.h"
#include "song/testing/said_texts.h"

namespace cx {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(std::string_view text) {
    Bytes bytes(text.size());
    bytes.resize(ParseHexBytes(text, bytes.data(), bytes.size()));
    return bytes;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void PutLE32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A chunk with its header, its data and the pad byte of an odd size.
Bytes Chunk(const char (&id)[5], const Bytes& data) {
    Bytes out(id, id + 4);
    PutLE32(out, static_cast<uint32_t>(data.size()));
    out = out + data;
    // The pad byte is not part of the size written above: 5 bytes of data give a size of 5 and a
    // chunk of 8 + 5 + 1 = 14 bytes.
    if (data.size() & 1) out.push_back(0);
    return out;
}

Bytes RiffWave(const Bytes& chunks) {
    Bytes out{'R', 'I', 'F', 'F'};
    // The size counts the four bytes of "WAVE" but not "RIFF" and the size itself. A single 24
    // byte chunk gives 28.
    PutLE32(out, static_cast<uint32_t>(chunks.size() + 4));
    return out + Bytes{'W', 'A', 'V', 'E'} + chunks;
}

// PCM, mono, 200 samples per second, 200 bytes per second, 8 bits.
const Bytes kFmt200 = Hex("01 00  01 00  C8 00 00 00  C8 00 00 00  01 00  08 00");
// PCM, stereo, 22050 samples per second, 88200 bytes per second, 16 bits.
const Bytes kFmt22k = Hex("01 00  02 00  22 56 00 00  88 58 01 00  04 00  10 00");

// The step of 7 has no factor in common with 256, so values repeat only after 256 bytes and a
// shifted or missing byte shows in a comparison. The first four are 1, 8, 15 and 22.
Bytes Samples(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
}

Bytes FactFor(uint32_t sampleCount) {
    Bytes b;
    PutLE32(b, sampleCount);
    return b;
}

class WaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        song = std::make_unique<Song>();
        NewSong(*song);
        Clipboard().Empty();
    }
    void TearDown() override { SetAllocationGate(nullptr); }

    std::filesystem::path TempPath(const std::string& name) {
        const auto dir =
            std::filesystem::temp_directory_path() /
            ("cx_wave_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::create_directories(dir);
        return dir / name;
    }

    std::vector<std::string> Texts() { return testing::TakeTexts(report, *song); }

    Report report;
    std::unique_ptr<Song> song;
};

struct LoadFailure {
    const char* label;
    Bytes block;
    const char* message;
};

TEST_F(WaveTest, RefusesBrokenDataWithItsMessage) {
    // The checks run in a fixed order and the first to fail gives the one message. A two byte "fmt
    // " is read whole but falls short of the 14 byte record. "data" appended behind the RIFF lies
    // past the size in its header and is not looked at. The cut "fact" claims 8 bytes and holds 2,
    // and is refused before the absent "data" is noticed.
    const LoadFailure cases[] = {
        {"not RIFF", Hex("00 01 02 03 04 05 06 07 08 09 0A 0B"), kMsgWaveMissingWave},
        {"empty", Bytes{}, kMsgWaveMissingWave},
        {"RIFF of another form", Hex("52 49 46 46 04 00 00 00  41 56 49 20"), kMsgWaveMissingWave},
        {"header cut short", Hex("52 49 46 46 04 00"), kMsgWaveMissingWave},
        {"no fmt", RiffWave(Chunk("data", Samples(4))), kMsgWaveMissingFmt},
        {"fmt shorter than the record",
         RiffWave(Chunk("fmt ", Hex("01 00")) + Chunk("data", Samples(4))), kMsgWaveInvalidFmt},
        // "fmt " claims 16 bytes, the file ends after 4 of them.
        {"fmt cut short",
         Hex("52 49 46 46 14 00 00 00 57 41 56 45  66 6D 74 20 10 00 00 00  01 00 01 00"),
         kMsgWaveInvalidFmt},
        {"no data", RiffWave(Chunk("fmt ", kFmt200)), kMsgWaveMissingData},
        {"empty data", RiffWave(Chunk("fmt ", kFmt200) + Chunk("data", {})), kMsgWaveEmpty},
        // "data" claims 0xFFFFFFF0 bytes and holds 4: refused before anything is allocated.
        {"data larger than the file",
         RiffWave(Chunk("fmt ", kFmt200) + Hex("64 61 74 61 F0 FF FF FF  01 02 03 04")),
         kMsgWaveInvalidData},
        {"data outside the RIFF", RiffWave(Chunk("fmt ", kFmt200)) + Chunk("data", Samples(4)),
         kMsgWaveMissingData},
        {"fact cut short", RiffWave(Chunk("fmt ", kFmt200) + Hex("66 61 63 74 08 00 00 00  01 02")),
         kMsgWaveInvalidFact},
    };
    for (const LoadFailure& c : cases) {
        Texts();
        Wave entry;
        // Shows that a failed load also clears what the entry held before.
        entry.name = "left over";
        EXPECT_EQ(LoadWaveFromMemory(c.block, entry, report), 0) << c.label;
        EXPECT_EQ(Texts(), std::vector<std::string>{c.message}) << c.label;
        EXPECT_TRUE(entry.name.empty() && entry.samples.empty() && entry.format.empty()) << c.label;
    }
}

TEST_F(WaveTest, PassesOverOtherChunksAndFindsFactAfterData) {
    const Bytes samples = Samples(5);  // odd: a pad byte follows
    // Both "LIST" and "data" have odd sizes, so a search that forgot the pad byte would be one
    // byte off and miss "fmt " and "fact".
    const Bytes file = RiffWave(Chunk("LIST", Hex("49 4E 46 4F 00")) + Chunk("fmt ", kFmt22k) +
                                Chunk("data", samples) + Chunk("fact", FactFor(44100)));
    Wave entry;
    ASSERT_EQ(LoadWaveFromMemory(file, entry, report), 1) << ::testing::PrintToString(Texts());
    EXPECT_EQ(entry.name, "Clipboard WAVE");
    EXPECT_EQ(entry.format, kFmt22k);
    EXPECT_EQ(entry.fact, FactFor(44100));
    EXPECT_EQ(entry.samples, samples);
    // Comes from the fact chunk: 44100 * 100 / 22050 = 200 hundredths of a second. The byte rate
    // would give 5 * 100 / 88200 = 0.
    EXPECT_EQ(WaveDuration(entry), 200u);
}

TEST_F(WaveTest, ARiffSizeBeyondTheFileIsCutToTheFile) {
    Bytes file = RiffWave(Chunk("fmt ", kFmt200) + Chunk("data", Samples(6)));
    // Bytes 4 to 7 hold the RIFF size. The chunks' own sizes are still right, so the load must
    // succeed.
    file[4] = file[5] = file[6] = file[7] = 0xFF;
    Wave entry;
    EXPECT_EQ(LoadWaveFromMemory(file, entry, report), 1);
    EXPECT_EQ(entry.samples, Samples(6));
}

TEST_F(WaveTest, ExhaustedMemoryIsReported) {
    const Bytes file = RiffWave(Chunk("fmt ", kFmt200) + Chunk("data", Samples(3000)));
    // The 16 bytes of "fmt " pass and the 3000 of "data" do not, so the text must be the one for
    // memory and not the one for invalid data.
    SetAllocationGate([](size_t bytes) { return bytes < 1000; });
    Wave entry;
    EXPECT_EQ(LoadWaveFromMemory(file, entry, report), 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{kMsgWaveNoMemory});
}

TEST_F(WaveTest, DurationFollowsTheFactChunkOrTheByteRate) {
    // Results are in hundredths of a second, rounded down. 0x80000000 * 100 / 22050 is 9739154; a
    // 32-bit product would have wrapped to 0. At one sample per second the largest count passes 32
    // bits and is held at the top value. A fact shorter than 4 bytes or a zero sample rate leads
    // back to the byte rate, 300 * 100 / 200 = 150, and without that the duration is 0.
    struct Case {
        const char* label;
        Bytes format;
        Bytes fact;
        size_t dataSize;
        uint32_t expected;
    } cases[] = {
        {"300 bytes at 200 bytes per second", kFmt200, {}, 300, 150},
        {"fact: 44100 samples at 22050 per second", kFmt22k, FactFor(44100), 8, 200},
        {"fact: 64-bit product", kFmt22k, FactFor(0x80000000u), 8, 9739154},
        {"fact: saturates at 32 bits", Hex("01 00 01 00 01 00 00 00 01 00 00 00 01 00"),
         FactFor(0xFFFFFFFFu), 8, 0xFFFFFFFFu},
        {"fact too short for a count", kFmt200, Hex("2C 01"), 300, 150},
        {"fact without a sample rate", Hex("01 00 01 00 00 00 00 00 C8 00 00 00 01 00"),
         FactFor(1000), 300, 150},
        {"no byte rate", Hex("01 00 01 00 00 00 00 00 00 00 00 00 01 00"), {}, 300, 0},
        {"no format", {}, {}, 300, 0},
    };
    for (const Case& c : cases) {
        Wave w;
        w.format = c.format;
        w.fact = c.fact;
        w.samples.resize(c.dataSize);
        EXPECT_EQ(WaveDuration(w), c.expected) << c.label;
    }
}

TEST_F(WaveTest, AddWaveWorksOutTheDurationAndShowsIt) {
    Wave w;
    ASSERT_EQ(LoadWaveFromMemory(RiffWave(Chunk("fmt ", kFmt200) + Chunk("data", Samples(300))), w,
                                 report),
              1);
    ASSERT_EQ(AddWave(*song, std::move(w)), 1);
    ASSERT_EQ(song->waves.size(), 1u);
    EXPECT_EQ(song->waves[0].duration, 150u);
    EXPECT_EQ(WaveInfoText(song->waves[0]), "1.50 seconds, 300 bytes");
}

TEST_F(WaveTest, TheTableStopsAtTheLastWaveNumber) {
    song->waves.resize(65536);
    Wave w;
    w.samples = Samples(4);
    EXPECT_EQ(AddWave(*song, std::move(w)), 0);
    EXPECT_EQ(song->waves.size(), 65536u);
    // std::move by itself moves nothing: AddWave refuses before it takes the data, so the caller
    // still has its wave.
    EXPECT_EQ(w.samples, Samples(4));
}

TEST_F(WaveTest, AFileThatCannotJoinTheTableIsReported) {
    const auto path = TempPath("full.wav");
    {
        // The file has to be a good one, since it is loaded before the table is found full.
        const Bytes file = RiffWave(Chunk("fmt ", kFmt200) + Chunk("data", Samples(8)));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
    }
    song->waves.resize(65536);
    EXPECT_EQ(AddWaveFromFile(*song, path.string()), -1);
    EXPECT_EQ(Texts(), std::vector<std::string>{kMsgWaveTableFull});
}

TEST_F(WaveTest, SavedDataReadsBackToTheSameBytes) {
    // The chunks stand in the order SaveWave writes, "fmt ", "fact", "data", so the saved image
    // can equal the input byte for byte. The 13 data bytes and 16 + 3 = 19 format bytes bring in
    // pad bytes.
    const struct {
        const char* label;
        Bytes file;
    } cases[] = {
        {"with fact, odd data",
         RiffWave(Chunk("fmt ", kFmt22k) + Chunk("fact", FactFor(3)) + Chunk("data", Samples(13)))},
        {"without fact", RiffWave(Chunk("fmt ", kFmt200) + Chunk("data", Samples(2000)))},
        {"odd format chunk",
         RiffWave(Chunk("fmt ", kFmt200 + Hex("00 00 07")) + Chunk("data", Samples(2)))},
    };
    for (const auto& c : cases) {
        Wave first;
        ASSERT_EQ(LoadWaveFromMemory(c.file, first, report), 1) << c.label;
        Bytes saved;
        ASSERT_EQ(SaveWave(first, saved, report), 1) << c.label;
        EXPECT_EQ(saved, c.file) << c.label;
        Wave second;
        ASSERT_EQ(LoadWaveFromMemory(saved, second, report), 1) << c.label;
        EXPECT_EQ(second.format, first.format) << c.label;
        EXPECT_EQ(second.fact, first.fact) << c.label;
        EXPECT_EQ(second.samples, first.samples) << c.label;
    }
    EXPECT_TRUE(Texts().empty());
}

TEST_F(WaveTest, SavingLeavesOtherChunksBehind) {
    // "LIST" is not kept in a Wave, and "fact" moves from the end to before "data".
    const Bytes file = RiffWave(Chunk("LIST", Hex("49 4E 46 4F")) + Chunk("fmt ", kFmt200) +
                                Chunk("data", Samples(4)) + Chunk("fact", FactFor(4)));
    Wave w;
    ASSERT_EQ(LoadWaveFromMemory(file, w, report), 1);
    Bytes saved;
    ASSERT_EQ(SaveWave(w, saved, report), 1);
    EXPECT_EQ(saved, RiffWave(Chunk("fmt ", kFmt200) + Chunk("fact", FactFor(4)) +
                              Chunk("data", Samples(4))));
}

TEST_F(WaveTest, SavingToMemoryReportsExhaustedMemory) {
    Wave w;
    w.format = kFmt200;
    w.samples = Samples(5000);
    // The first limit refuses the block SaveWave starts with. The second lets it through but not
    // the growth that 5000 sample bytes need, which surfaces as a write error.
    const struct {
        const char* label;
        size_t limit;
        const char* message;
    } cases[] = {
        {"no first block", 1000, kMsgWaveSaveNoMemory},
        {"the block cannot grow", 2000, kMsgWaveWriteError},
    };
    for (const auto& c : cases) {
        Texts();
        SetAllocationGate([limit = c.limit](size_t bytes) { return bytes < limit; });
        Bytes block{1, 2, 3};
        EXPECT_EQ(SaveWave(w, block, report), 0) << c.label;
        EXPECT_TRUE(block.empty()) << c.label;
        EXPECT_EQ(Texts(), std::vector<std::string>{c.message}) << c.label;
    }
}

TEST_F(WaveTest, SavedFileLoadsBackUnderItsName) {
    Wave w;
    w.format = kFmt22k;
    w.fact = FactFor(2);
    w.samples = Samples(8);
    const auto path = TempPath("saved sound.wav");
    ASSERT_EQ(SaveWaveFile(path.string(), w, report), 1);
    Wave back;
    ASSERT_EQ(LoadWave(path.string(), back, report), 1);
    EXPECT_EQ(back.name, "saved sound.wav");
    EXPECT_EQ(back.format, w.format);
    EXPECT_EQ(back.fact, w.fact);
    EXPECT_EQ(back.samples, w.samples);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(WaveTest, FileErrorsNameTheFile) {
    const std::string missing = (TempPath("x").parent_path() / "no such.wav").string();
    Wave w;
    EXPECT_EQ(LoadWave(missing, w, report), 0);
    // A directory exists but cannot be read as a wave, and gives the same text as a missing file.
    const std::string directory = TempPath("x").parent_path().string();
    EXPECT_EQ(LoadWave(directory, w, report), 0);
    // A complete wave, so that creating the file is the step that fails. Its text ends with the
    // system's reason on a line of its own.
    w.format = kFmt200;
    w.samples = Samples(2);
    const std::string uncreatable = directory + "/no such folder/out.wav";
    EXPECT_EQ(SaveWaveFile(uncreatable, w, report), 0);
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{
                  "The wave file " + missing + " doesn't exist or is unusable.",
                  "The wave file " + directory + " doesn't exist or is unusable.",
                  "Couldn't create the wave file " + uncreatable + "\nNo such file or directory"}));
}

TEST_F(WaveTest, ALongFileNameIsShortenedToFitTheWaveTrack) {
    // The two bytes of the accented letter stand at 58 and 59. A cut at 59 would leave half of it,
    // so the name goes back to its 58 plain letters.
    const std::string name = std::string(58, 'a') + "\xC3\xA9.wav";  // "é" straddles byte 59
    const auto path = TempPath(name);
    Wave w;
    w.format = kFmt200;
    w.samples = Samples(2);
    ASSERT_EQ(SaveWaveFile(path.string(), w, report), 1);
    Wave back;
    ASSERT_EQ(LoadWave(path.string(), back, report), 1);
    EXPECT_EQ(back.name, std::string(58, 'a'));
}

TEST_F(WaveTest, CopyThenPasteAddsASecondWaveWithTheSameSamples) {
    Wave w;
    ASSERT_EQ(LoadWaveFromMemory(RiffWave(Chunk("fmt ", kFmt200) + Chunk("data", Samples(300))), w,
                                 report),
              1);
    w.name = "drum.wav";
    ASSERT_EQ(AddWave(*song, std::move(w)), 1);

    CopyWave(*song, 1);  // outside the table: nothing
    EXPECT_FALSE(Clipboard().Holds(kFormatWave));
    CopyWave(*song, 0);
    ASSERT_TRUE(Clipboard().Holds(kFormatWave));

    EXPECT_EQ(AddWaveFromClipboard(*song), 1);
    ASSERT_EQ(song->waves.size(), 2u);
    // The image on the clipboard carries no name, so "drum.wav" is not passed on.
    EXPECT_EQ(song->waves[1].name, "Clipboard WAVE");
    EXPECT_EQ(song->waves[1].samples, song->waves[0].samples);
    EXPECT_EQ(song->waves[1].format, song->waves[0].format);
    EXPECT_EQ(song->waves[1].duration, 150u);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(WaveTest, TheClipboardMustHoldAWave) {
    // The clipboard holds something, but in another format. AddWaveFromClipboard asks for the
    // format first and has its own text; LoadClipboardWave reports that it cannot load.
    Clipboard().Store(RegisterClipboardFormat(kFormatNameSmf), Bytes{1, 2, 3});
    EXPECT_EQ(AddWaveFromClipboard(*song), -1);
    EXPECT_EQ(Texts(), std::vector<std::string>{kMsgWaveClipboardNotWave});
    Wave w;
    EXPECT_EQ(LoadClipboardWave(w, report), 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{kMsgWaveClipboardLoad});
    // The format is right but the four bytes are just "RIFF", so the failure now comes from the
    // parser.
    Clipboard().Store(kFormatWave, Hex("52 49 46 46"));
    EXPECT_EQ(AddWaveFromClipboard(*song), -1);
    EXPECT_TRUE(song->waves.empty());
    EXPECT_EQ(Texts(), std::vector<std::string>{kMsgWaveMissingWave});
}

}  // namespace
}  // namespace cx
