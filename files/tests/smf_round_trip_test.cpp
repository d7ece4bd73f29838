// Opening a file and saving it changes nothing that the file holds: each row a small file that
// once lost something on the way. Load, save, load must give the first load again, and the
// independent reader must find the original's events in the saved bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/smf_reader.h"
#include "files/smf_writer.h"
#include "files/tests/smf_test_util.h"

namespace cx {
namespace {

struct RoundTripCase {
    const char* name;
    std::vector<std::string> tracks;  // track bodies as hex text
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

const char* const kScale = "00 90 3C 40  60 80 3C 00  00 90 3E 40  60 80 3E 00";

std::string With(const char* before, const char* after = "00 FF 2F 00") {
    return std::string(before) + "  " + kScale + "  " + after;
}

const RoundTripCase kRoundTripCases[] = {
    // Both bytes of the bank as they came, in their order, and a bank select no program change
    // takes (alone, or at another time than the program change).
    {"BankSelectLsb", {With("00 B0 00 79  00 B0 20 01  00 C0 10")}},
    {"BankSelectLsbFirst", {With("00 B1 20 03  00 B1 00 01  00 C1 05")}},
    {"BankSelectAlone", {With("00 B0 00 05  00 B0 20 02")}},
    {"BankSelectApartFromItsProgram", {With("00 B0 00 05  60 C0 10  00 C0 11")}},
    // The end of track where it stood, after silence or in a track of nothing else.
    {"TrailingSilence", {With("", "83 60 FF 2F 00")}},
    {"SilentTrack", {"87 40 FF 2F 00"}},
    // All Notes Off ends the notes and stays; alone it is the track's only channel message.
    {"AllNotesOff", {"00 90 3C 40  00 40 40  60 B0 7B 00  00 90 3E 40  60 80 3E 00  00 FF 2F 00"}},
    {"AllNotesOffAlone", {"87 40 B0 7B 00  00 FF 2F 00"}},
    // Key signatures where they stood: the song's at the start of track 0, later changes, and
    // C minor in another track.
    {"KeySignatures",
     {"00 FF 59 02 00 00  83 60 FF 59 02 02 00  00 FF 2F 00", With("00 FF 59 02 FD 01")}},
    {"KeyOnlyInAnotherTrack", {"00 FF 51 03 07 A1 20  00 FF 2F 00", With("00 FF 59 02 FD 01")}},
    // 666667 microseconds per beat is no whole hundredth of a beat per minute.
    {"TempoAsRead", {With("00 FF 51 03 0A 2C 2B", "00 FF 51 03 07 A1 20  00 FF 2F 00")}},
    // An offset the file has (the other rows have none, and gain none).
    {"SmpteOffset", {With("00 FF 54 05 41 01 02 03 04")}},
    // An empty name before a text at time 0, a name of type 1, names and texts holding zeros.
    {"EmptyNameBeforeAText", {With("00 FF 03 00  00 FF 01 05 68 65 6C 6C 6F")}},
    {"NameOfTypeText", {With("00 FF 01 04 4C 65 61 64  00 FF 04 00")}},
    {"ZerosInNamesAndTexts",
     {With("00 FF 03 06 50 69 00 61 62 63  00 FF 04 03 00 4B 00",
           "00 FF 05 04 6C 61 00 6C  00 FF 2F 00")}},
    // Real-time and system bytes are passed over and the notes after them stay. (Each is
    // followed by a status byte here, since the independent reader takes them for a running
    // status.)
    {"RealTimeBytesInATrack",
     {"00 90 3C 40  00 F8  60 80 3C 00  00 F2 01 02  00 FA  00 90 3E 40  60 80 3E 00  "
      "00 FF 2F 00"}},
};

class SmfRoundTrip : public ::testing::TestWithParam<RoundTripCase> {
  protected:
};

TEST_P(SmfRoundTrip, KeepsWhatTheFileHolds) {
    const RoundTripCase& c = GetParam();
    testing::ScratchDir dir;
    const std::string original = dir.File("original.mid");
    const std::string saved = dir.File("saved.mid");
    testing::WriteFile(original, testing::Smf(c.tracks.size() == 1 ? 0 : 1, 96, c.tracks));

    auto song = testing::NewSongPtr();
    ASSERT_EQ(OpenSong(*song, original), 0);
    const std::string first = testing::Dump(*song);
    ASSERT_EQ(WriteSong(*song, WriteTarget::File, saved), 0);
    auto back = testing::NewSongPtr();
    ASSERT_EQ(OpenSong(*back, saved), 0);
    EXPECT_EQ(testing::Dump(*back), first);

    const testing::MidoVerdict verdict = testing::MidoRoundTrip({{original, saved}});
    if (verdict.status == 77) GTEST_SKIP() << "python3-mido is not installed";
    EXPECT_EQ(verdict.status, 0);
    ASSERT_EQ(verdict.lines.size(), 1u);
    EXPECT_EQ(verdict.lines[0].substr(0, 4), "ok  ") << verdict.lines[0];
}

INSTANTIATE_TEST_SUITE_P(Files, SmfRoundTrip, ::testing::ValuesIn(kRoundTripCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace cx
