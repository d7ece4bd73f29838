// Song texts in files: whatever their encoding, open and save keep their bytes; names are cut
// after whole characters; cxtool info shows them as the windows do.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cxtool/tests/run_command.h"
#include "files/smf_reader.h"
#include "files/smf_writer.h"
#include "files/tests/smf_test_util.h"
#include "options/settings.h"
#include "song/testing/song_text_cases.h"

namespace cx {
namespace {

using testing::Dump;
using testing::NewSongPtr;
using testing::ReadFile;
using testing::ReadNew;
using testing::ScratchDir;
using testing::Smf;
using testing::WriteFile;

// A meta event at `delta` as hex text, for the track bodies of Smf().
std::string Meta(int delta, int type, const std::string& bytes) {
    // Builds delta, FF, type, length and the bytes themselves: Meta(0, 3, "Bass") gives 00 FF 03
    // 04 42617373. Delta and length take one byte each, so both must stay below 128; the longest
    // text used here has 120 bytes.
    std::string hex;
    char part[16];
    std::snprintf(part, sizeof part, "%02X FF %02X ", delta, type);
    hex += part;
    std::snprintf(part, sizeof part, "%02zX ", bytes.size());
    hex += part;
    for (const char c : bytes) {
        // Without the cast a negative char would be widened with its sign, and E3 would print as
        // FFFFFFE3.
        std::snprintf(part, sizeof part, "%02X", static_cast<unsigned char>(c));
        hex += part;
    }
    return hex + " ";
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

bool Contains(const std::vector<uint8_t>& file, const std::string& bytes) {
    // Copied into unsigned bytes so that values from 0x80 up compare equal to those of the file; a
    // signed char would not.
    const std::vector<uint8_t> wanted(bytes.begin(), bytes.end());
    return std::search(file.begin(), file.end(), wanted.begin(), wanted.end()) != file.end();
}

const std::string kKanaName = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";  // UTF-8
const std::string kEuroInstrument = "\x80 \x93Lead\x94";               // Windows-1252
const std::string kShiftJisLyric = "\x83\x65\x83\x58\x95\x5C";         // Shift-JIS
// C3 opens a two-byte sequence and needs a byte from 80 to BF after it; 28 is none.
const std::string kBrokenMarker = "Zo\xC3\x28";                        // invalid UTF-8
// The literal is split because a hex escape takes in every hex digit that follows, and the "a" of
// "ais" would become part of it.
const std::string kLatin1Text =
    "Fran\xE7"
    "ais";  // Latin-1
const std::string kAccentName = "Caf\xC3\xA9";

// Two tracks whose names, instruments and text events use every encoding at once.
std::vector<uint8_t> MixedTextsFile() {
    // The deltas of 10 and 5 put the marker at tick 10 and the text at tick 15; the other texts
    // stand at tick 0.
    const std::string conductor = Meta(0, 3, kKanaName) + Meta(0, 4, kEuroInstrument) +
                                  Meta(0, 5, kShiftJisLyric) + Meta(10, 6, kBrokenMarker) +
                                  Meta(5, 1, kLatin1Text) + "00 FF 2F 00";
    const std::string music =
        Meta(0, 3, kAccentName) + Meta(0, 4, kLatin1Text) + "00 90 3C 40  60 80 3C 00  00 FF 2F 00";
    return Smf(1, 96, {conductor, music});
}

class SongTextFile : public ::testing::Test {
  protected:
    ScratchDir dir;
};

TEST_F(SongTextFile, OpenAndSaveKeepEveryTextByteForByte) {
    auto song = NewSongPtr();
    ASSERT_EQ(ReadNew(*song, MixedTextsFile()), 0);
    EXPECT_EQ(song->tracks[0].name, kKanaName);
    EXPECT_EQ(song->tracks[0].instrument, kEuroInstrument);
    EXPECT_EQ(song->tracks[1].name, kAccentName);
    const std::string read = Dump(*song);  // every byte above 126 as \xHH
    const std::string first = dir.File("first.mid");
    // Looking for the raw bytes in the saved file catches a conversion that the reader might undo
    // again, which comparing two dumps would miss.
    ASSERT_EQ(SaveSong(*song, first), 0);
    const std::vector<uint8_t> saved = ReadFile(first);
    for (const std::string& text :
         {kKanaName, kEuroInstrument, kShiftJisLyric, kBrokenMarker, kLatin1Text, kAccentName})
        EXPECT_TRUE(Contains(saved, text)) << text;

    // The saved file opens to the same texts and saves again to the same bytes.
    auto again = NewSongPtr();
    ASSERT_EQ(OpenSong(*again, first), 0);
    EXPECT_EQ(Dump(*again), read);
    const std::string second = dir.File("second.mid");
    ASSERT_EQ(SaveSong(*again, second), 0);
    EXPECT_EQ(ReadFile(second), saved);
}

TEST_F(SongTextFile, ANameIsCutAfterWholeCharacters) {
    // The limit is 32 characters, not bytes: 40 kana of three bytes keep 32, which is 96 bytes,
    // and 40 one-byte letters keep 32 bytes. 20 Shift-JIS characters take 40 bytes and stay whole.
    // A zero byte ends the name, so its case passes the length 9 to keep the zero in the string.
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
    } cases[] = {
        {"40 kana in UTF-8", Repeat(kKanaName.substr(0, 3), 40),
         Repeat(kKanaName.substr(0, 3), 32)},
        {"40 Windows-1252 letters", Repeat("\xC0", 40), Repeat("\xC0", 32)},
        {"20 Shift-JIS characters", Repeat("\x95\x5C", 20), Repeat("\x95\x5C", 20)},
        {"a zero byte", std::string("Bass\0Drum", 9), "Bass"},
    };
    for (const Case& c : cases) {
        auto song = NewSongPtr();
        ASSERT_EQ(ReadNew(*song, Smf(0, 96, {Meta(0, 3, c.text) + "00 FF 2F 00"})), 0) << c.name;
        EXPECT_EQ(song->tracks[0].name, c.kept) << c.name;
    }
}

#ifdef CX_CXTOOL_PATH
TEST_F(SongTextFile, CxtoolInfoShowsNamesAsTheWindowsDo) {
    // Indexed by the numeric value of the case's setting, so the order here has to match the order
    // of that enum.
    const char* const flags[] = {"auto", "utf-8", "windows-1252", "shift-jis"};
    for (const text_cases::SongTextCase& c : text_cases::kSongTextCases) {
        const std::string path = dir.File("named.mid");
        WriteFile(path, Smf(0, 96, {Meta(0, 3, c.bytes) + "00 FF 2F 00"}));
        const std::string out =
            cxtool::testing::RunShellCommand(std::string(CX_CXTOOL_PATH) + " info --encoding=" +
                                             flags[static_cast<int>(c.setting)] + " " + path)
                .output;
        // The pattern starts at the line of track 0 and ends with a space after the name, so a
        // name with further characters behind it does not match.
        EXPECT_NE(out.find(std::string("\n0   ") + c.shown + " "), std::string::npos)
            << c.name << "\n"
            << out;
    }
    // An encoding name that is not known must end with status 2. Error output is discarded, so the
    // empty output shows that nothing went to standard output.
    const cxtool::testing::Outcome unknown = cxtool::testing::RunShellCommand(
        std::string(CX_CXTOOL_PATH) + " info --encoding=ebcdic x.mid 2>/dev/null");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.output, "");
}
#endif

}  // namespace
}  // namespace cx
