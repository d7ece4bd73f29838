// Reading Standard MIDI Files: finding the header and the chunks, the questions and messages,
// the song-wide values a file sets, merging, clipboard images and the wave track.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "files/smf_reader.h"
#include "files/tests/smf_test_util.h"
#include "options/settings.h"
#include "song/codec.h"
#include "song/memory.h"

namespace cx {
namespace {

using testing::Append;
using testing::Chunk;
using testing::EventLines;
using testing::Hex;
using testing::NewSongPtr;
using testing::ReadNew;
using testing::Smf;
using testing::WaveEvent;
using testing::WaveTrack;

// One note C4 of a quarter at timebase 96.
const std::string kNote = "00 90 3C 40  60 80 3C 00  00 FF 2F 00";
// The fields of an event line after its track index: time, type in hex, value, velocity and
// length. Key 3C is 60, velocity 40 is 64, and the note off 60 hex ticks later makes the length
// 96.
const std::string kNoteEvent = "0\t90\t60\t64\t96\t";

// Each test gets its own options and a fresh song, so a test may change either freely. The
// allocation gate is set through a free function instead, which is why the fixture clears it after
// each test.
class SmfReader : public ::testing::Test {
  protected:
    // NewSongPtr builds the song without these options, so they are attached before the test body
    // runs. The song holds a pointer: a test that changes an option later affects the next read.
    void SetUp() override { song->options = &options; }
    // Runs also when an ASSERT left the test early, and before the song is destroyed, so a gate
    // that refuses memory does not reach the next test.
    void TearDown() override { SetAllocationGate(nullptr); }
    // The options this fixture's song is read and written under.
    Settings options;
    // Declared after the options on purpose: members are destroyed in reverse order, so the song
    // goes first and its pointer to the options stays valid as long as the song exists.
    std::unique_ptr<Song> song = NewSongPtr();
};

// The first argument is taken by value, so shared constants such as kValid and kHeader can be
// extended in a row without being changed for the rows after it.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    Append(a, b);
    return a;
}

// One row of the search tests: the bytes, how the questions are answered, and what must come back.
struct FindCase {
    const char* name;
    std::vector<uint8_t> file;
    // With no answers given, questions are answered with true, so a row needs entries only where
    // it refuses. The rows that search show this: they ask a question, yet leave the list empty.
    std::deque<bool> answers;  // to the questions, in order: true goes on (OK, Yes)
    // What the read returns. A missing track chunk alone is no failure: once the header is
    // accepted, the result is 0 even when no track is found.
    int result;
    // Questions and plain messages together, in the order they came up.
    std::vector<std::string> texts;
    // Compared only when the result is 0; in the failing rows it is a filler.
    int tracks;
};

// This constant, the header and the texts below are built at run time in the order they stand, and
// the table copies them. They must therefore stay above kFindCases and below kNote.
const std::vector<uint8_t> kValid = Smf(1, 96, {kNote});
// A header alone: length 6, format 1, one track, 96 (0060) ticks per beat. Rows append their own
// chunks, which lets them put foreign or broken bytes where the track is expected.
const std::vector<uint8_t> kHeader = Hex("4D546864 00000006 0001 0001 0060");
const std::string kAskTrack0 =
    "Couldn't find track header for track 0.\nContinue to search for the header?";
const std::string kFormat2 =
    "Unsupported MIDI file format: 2\nIt may be possible to load the file, however manual\n"
    "editing will probably be needed.  Continue?";

// Some rows depend on exact bytes. With header length 8, the two extra bytes 4D 54 look like the
// start of a track tag, so they must be skipped and not searched. The Junk body 4D 54 72 4D 54
// holds only partial matches of that tag. The track cut short announces 12 bytes but has 8, which
// still hold a complete note. Division E700 has a tick count of 0 in its low byte, so it gives no
// timebase.
const FindCase kFindCases[] = {
    {"valid file", kValid, {}, 0, {}, 1},
    {"bytes before the header, searched",
     Concat(Hex("00 11 22"), kValid),
     {},
     0,
     {kMsgAskSearchHeader},
     1},
    {"bytes before the header, not searched",
     Concat(Hex("00 11 22"), kValid),
     {false},
     1,
     {kMsgAskSearchHeader},
     0},
    // The second M breaks the partial match "M" and is not tried again as a start.
    {"extra M before the header",
     Concat(Hex("4D"), kValid),
     {},
     1,
     {kMsgAskSearchHeader, kMsgNoHeader},
     0},
    {"fewer than four bytes", Hex("4D 54"), {}, 1, {}, 0},
    {"header cut short", Hex("4D546864 0000"), {}, 1, {kMsgHeaderTooShort}, 0},
    {"header length 5",
     Concat(Hex("4D546864 00000005 0001 0001 0060"), Chunk("MTrk", Hex(kNote))),
     {},
     1,
     {kMsgHeaderTooShort},
     0},
    {"header length 8 skips two bytes",
     Concat(Hex("4D546864 00000008 0001 0001 0060 4D54"), Chunk("MTrk", Hex(kNote))),
     {},
     0,
     {},
     1},
    {"format 0 does not ask", Smf(0, 96, {kNote}), {}, 0, {}, 1},
    {"format 2 asks", Smf(2, 96, {kNote}), {}, 0, {kFormat2}, 1},
    {"format 2 refused", Smf(2, 96, {kNote}), {false}, 1, {kFormat2}, 0},
    {"division 0", Smf(1, 0, {kNote}), {}, 1, {kMsgZeroTimebase}, 0},
    {"SMPTE division without ticks", Smf(1, 0xE700, {kNote}), {}, 1, {kMsgZeroTimebase}, 0},
    {"foreign chunk before the track, searched",
     Concat(Concat(kHeader, Chunk("Junk", Hex("00 01 02"))), Chunk("MTrk", Hex(kNote))),
     {},
     0,
     {kAskTrack0},
     1},
    {"foreign chunk before the track, not searched",
     Concat(Concat(kHeader, Chunk("Junk", Hex("00 01 02"))), Chunk("MTrk", Hex(kNote))),
     {false},
     0,
     {kAskTrack0},
     0},
    {"no track chunk at all",
     Concat(kHeader, Chunk("Junk", Hex("4D 54 72 4D 54"))),
     {},
     0,
     {kAskTrack0, kMsgNoTrackHeader},
     0},
    {"fewer chunks than announced", Smf(1, 96, {kNote}, 3), {}, 0, {}, 1},
    {"track chunk cut short keeps its events",
     Concat(kHeader, Hex("4D54726B 0000000C 00 90 3C 40 60 80 3C 00")),
     {},
     0,
     {"An error occured trying to read track 0.  There may be a problem with the file."},
     1},
    {"track chunk without its length",
     Concat(kHeader, Hex("4D54726B 0000")),
     {},
     0,
     {"An error occured trying to read track 0.  There may be a problem with the file."},
     0},
};

// Runs all rows on one song, so whatever a row leaves behind has to be reset before the next one.
TEST_F(SmfReader, FindsHeaderAndChunksAsTold) {
    // With the conformance warnings off, the collected texts come only from finding the header and
    // the chunks.
    options.warnFile = 0;
    for (const FindCase& c : kFindCases) {
        SCOPED_TRACE(c.name);
        NewSong(*song);
        // Messages collect in the song, so those of the row before are removed first; otherwise
        // the comparison of texts would see both rows.
        song->messages.Take();
        song->messages.answers = c.answers;
        const int result = ReadNew(*song, c.file);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(song->messages.Texts(), c.texts);
        if (result == 0) {
            EXPECT_EQ(song->trackCount, c.tracks);
            // The timebase comes from the header, so it is taken over even in the rows that end
            // with no track.
            EXPECT_EQ(song->ticksPerBeat, 96);
            if (c.tracks > 0) {
                EXPECT_EQ(EventLines(*song, 0), std::vector<std::string>{kNoteEvent});
            }
        } else {
            // 120 is what NewSong set at the top of the loop; every failing row must leave it,
            // including those whose header names another division.
            EXPECT_EQ(song->ticksPerBeat, 120) << "a failed read keeps the timebase";
        }
        // Checked for success and failure alike, since the early ways out of the reader must clear
        // the flag too.
        EXPECT_FALSE(song->loading);
    }
}

// Two tracks, the first with a name and a key signature, the second with names, a program change
// and a note. The delta 83 60 is 3 * 128 + 96 = 480 ticks, so the note starts at 480 and lasts
// 480.
TEST_F(SmfReader, NewSongTakesTheFileAsItIs) {
    const auto file = Smf(1, 480,
                          {"00 FF 03 04 53 6F 6E 67  00 FF 59 02 FE 01  00 FF 2F 00",
                           "00 FF 03 03 4F 6E 65  00 FF 03 03 54 77 6F  00 FF 04 02 50 6E"
                           "  00 C0 05  83 60 90 3C 40  83 60 80 3C 00  00 FF 2F 00"});
    ASSERT_EQ(ReadNew(*song, file), 0);
    EXPECT_EQ(song->ticksPerBeat, 480);
    // The key is stored as the count of sharps plus 7, flats being negative: FE is -2, which gives
    // 5. The 01 after it makes the key minor, and flats in the signature select flat note names.
    EXPECT_EQ(song->songKey, 5);
    EXPECT_EQ(song->minorKey, 1);
    EXPECT_EQ(song->noteNames, NoteNames::Flats);
    // Loading is not an edit; a merge, in contrast, does set this flag.
    EXPECT_FALSE(song->songChanged);
    EXPECT_EQ(song->gmMarker, 0);
    // Two beats in the file's timebase, so it has to be derived after the header is read.
    EXPECT_EQ(song->wavePrepTime, 480u * 2);
    EXPECT_EQ(song->tracks[0].name, "Song");
    // The first type-3 text at time 0 names the track; the second stays an event.
    EXPECT_EQ(song->tracks[1].name, "One");
    EXPECT_EQ(song->tracks[1].instrument, "Pn");
    EXPECT_EQ(EventLines(*song, 1),
              (std::vector<std::string>{"0\t20\t3\t0\t1\t\"Two\"", "0\tC0\t5\t255\t0\t",
                                        "480\t90\t60\t64\t480\t"}));
    // The tracks carry their own changed flag, which is set here although the song's is not.
    for (int i = 0; i < song->trackCount; ++i) EXPECT_TRUE(song->tracks[i].changed);
}

TEST_F(SmfReader, KeySignatureOnlyCountsBeforeTheKeyIsKnown) {
    // Track 0 has no key signature: the key becomes C major after it, and track 1's D major
    // changes nothing.
    const auto file = Smf(1, 96, {"00 FF 2F 00", "00 FF 59 02 02 00  00 FF 2F 00"});
    ASSERT_EQ(ReadNew(*song, file), 0);
    // C major is 0 + 7. Had track 1's two sharps counted, this would be 9.
    EXPECT_EQ(song->songKey, 7);
    EXPECT_EQ(song->minorKey, 0);
    EXPECT_EQ(song->noteNames, NoteNames::Sharps);
}

// The count the Track List and cxtool info show is what the track holds: bank selects that went
// into a program change are not counted again, a lone one, All Notes Off and key signatures
// are.
TEST_F(SmfReader, EventCountIsWhatTheTrackHolds) {
    const auto file = Smf(0, 96,
                          {"00 B0 00 05  00 B0 20 01  00 C0 10  00 90 3C 40  60 B0 7B 00  "
                           "00 FF 59 02 01 00  00 B1 00 02  00 F8  00 FF 2F 00"});
    ASSERT_EQ(ReadNew(*song, file), 0);
    const Track& t = song->tracks[0];
    // The five are the program change with both its bank bytes, the note, All Notes Off, the key
    // signature and the lone bank select on channel B1. The real-time byte F8 is passed over and
    // leaves no event.
    EXPECT_EQ(t.noteCount, 5u);
    EXPECT_EQ(t.eventCount, t.noteCount);
}

// Merged tracks keep their length, in the song's timebase.
TEST_F(SmfReader, MergedTrackEndFollowsTheRescaledTimes) {
    testing::ScratchDir dir;
    const std::string path = dir.File("fine.mid");
    // The note ends at tick 480 and the end of track follows 8B 20 = 11 * 128 + 32 = 1440 ticks
    // later, at 1920. In a song of 120 ticks per beat that is 1920 / 4 = 480.
    testing::WriteFile(path, Smf(1, 480, {"00 90 3C 40  83 60 80 3C 00  8B 20 FF 2F 00"}));
    ASSERT_EQ(ReadNew(*song, Smf(1, 120, {kNote})), 0);
    ASSERT_EQ(MergeSong(*song, path), 0);
    // The rescaled note ends at 120, so 480 can only come from the end-of-track event: the silence
    // after the last note counts towards the length.
    EXPECT_EQ(song->tracks[1].endTime, 480u);
    EXPECT_EQ(song->tracks[1].endOfTrack, 480u);
}

// Tracks are given as hex bodies, and the two options decide which checks may speak.
struct WarningCase {
    const char* name;
    std::vector<std::string> tracks;
    bool warnFile, warnSysEx;
    std::vector<std::string> texts;
};

// A file with a single track has nowhere else to put its notes, so only the row with two tracks is
// warned about notes in track 0. The last row combines system exclusive data with a misplaced
// tempo and must stay silent with both options off.
const WarningCase kWarningCases[] = {
    {"tempo outside track 0",
     {"00 FF 2F 00", kNote, "00 FF 51 03 07 A1 20  00 FF 2F 00"},
     true,
     false,
     {"There are Tempo and/or Time Signature events in track 2.  These should only be in track "
      "zero."}},
    {"notes in track 0 of two",
     {kNote, kNote},
     true,
     false,
     {"Track zero should not contain any MIDI events, and it does.  Track zero should only "
      "contain Tempo, Time Signature and Text events."}},
    {"notes in the only track", {kNote}, true, false, {}},
    {"system exclusive",
     {"00 FF 2F 00", "00 F0 03 7E 01 F7  00 FF 2F 00"},
     true,
     true,
     {"Track 1 contains MIDI System Exclusive messages."}},
    {"warnings off",
     {"00 F0 03 7E 01 F7  00 FF 2F 00", "00 FF 51 03 07 A1 20  00 FF 2F 00"},
     false,
     false,
     {}},
};

TEST_F(SmfReader, WarnsAboutFilesThatDoNotConform) {
    for (const WarningCase& c : kWarningCases) {
        SCOPED_TRACE(c.name);
        options.warnFile = c.warnFile;
        options.warnSysEx = c.warnSysEx;
        NewSong(*song);
        song->messages.Take();
        ASSERT_EQ(ReadNew(*song, Smf(1, 96, c.tracks)), 0);
        EXPECT_EQ(song->messages.Texts(), c.texts);
        // A warning does not cost a track: the file is loaded whole in each row.
        EXPECT_EQ(song->trackCount, static_cast<int>(c.tracks.size()));
    }
}

TEST_F(SmfReader, SmpteDivisionKeepsTheSpeedOfTheFile) {
    struct Case {
        uint16_t division;
        uint16_t timebase;
        uint32_t tempo;
    };
    // 25 frames of 40 ticks and 30 (drop-frame 29.97) frames of 80 ticks per second.
    for (const Case c : {Case{0xE728, 1000, 6000}, Case{0xE350, 2400, 5994}}) {
        SCOPED_TRACE(c.division);
        NewSong(*song);
        SmfFileInfo info;
        const auto file = Smf(1, c.division,
                              {"00 FF 58 04 04 02 18 08  00 FF 51 03 07 A1 20  00 FF 2F 00",
                               "00 FF 51 03 0F 42 40  00 90 3C 40  87 68 80 3C 00  00 FF 2F 00"});
        ASSERT_EQ(ReadNew(*song, file, &info), 0);
        EXPECT_TRUE(info.smpte);
        EXPECT_EQ(song->ticksPerBeat, c.timebase);
        // The file's tempos time nothing in a file timed in frames: one tempo replaces them.
        EXPECT_EQ(EventLines(*song, 0),
                  (std::vector<std::string>{"0\t00\t0\t0\t" + std::to_string(c.tempo) + "\t",
                                            "0\t10\t4\t2\t0\t"}));
        // 87 68 is 7 * 128 + 104 = 1000 ticks. Note lengths are kept as they are; only the tempo
        // and timebase give them their duration.
        EXPECT_EQ(EventLines(*song, 1), std::vector<std::string>{"0\t90\t60\t64\t1000\t"});
        // Track 1 had a tempo event of its own, which would break the rule for track 0 if it were
        // still there when the tracks are checked.
        EXPECT_TRUE(song->messages.Texts().empty()) << "no tempo warning remains for track 1";
        song->messages.Take();
    }
}

TEST_F(SmfReader, TrackThatCannotBeExpandedIsLeftEmpty) {
    // 150 notes need a NoteArray of 150 events; that allocation fails.
    std::string body;
    // Each note is one tick long and takes 8 bytes, so the body itself is 150 * 8 + 4 = 1204
    // bytes.
    for (int i = 0; i < 150; ++i) body += "00 90 3C 40 01 80 3C 00 ";
    body += "00 FF 2F 00";
    // Refuses this one size and lets other requests through, so the track's bytes can still be
    // read and the failure falls on expanding them.
    SetAllocationGate([](size_t bytes) { return bytes != 150 * sizeof(Event); });
    ASSERT_EQ(ReadNew(*song, Smf(1, 96, {"00 FF 2F 00", body})), 0);
    EXPECT_EQ(song->messages.Texts(),
              std::vector<std::string>{"Track 1 is too big for Cantabrix to handle."});
    EXPECT_EQ(song->trackCount, 2);
    // The track keeps its place with an empty but present note array, so track numbers do not
    // shift and code that reads its notes finds an array.
    EXPECT_EQ(song->tracks[1].noteCount, 0u);
    EXPECT_TRUE(song->tracks[1].notes.has_value());
}

// Unlike a track that fails to expand, one whose bytes get no memory stops the loading: neither it
// nor the track after it is added, and the result is still 0.
TEST_F(SmfReader, TrackWithoutMemoryEndsTheReading) {
    const std::string big = "00 FF 01 0F 30 31 32 33 34 35 36 37 38 39 30 31 32 33 34  00 FF 2F 00";
    // 15 text bytes and 8 around them make 23. The other two bodies have 4 and 12 bytes, so the
    // gate matches this track alone.
    const size_t bodySize = Hex(big).size();
    // The size is captured by value, so the gate does not depend on this function's locals while
    // it stays set.
    SetAllocationGate([bodySize](size_t bytes) { return bytes != bodySize; });
    ASSERT_EQ(ReadNew(*song, Smf(1, 96, {"00 FF 2F 00", big, kNote})), 0);
    EXPECT_EQ(song->messages.Texts(),
              std::vector<std::string>{"There's not enough memory to load track 1"});
    EXPECT_EQ(song->trackCount, 1);
}

TEST_F(SmfReader, OpenSongFailureLeavesAnEmptySong) {
    testing::ScratchDir dir;
    const std::string missing = dir.File("missing.mid");
    // Gives the song a track and timebase 96 first, so the checks below prove that the failed open
    // cleared them.
    ASSERT_EQ(ReadNew(*song, Smf(1, 96, {kNote})), 0);
    EXPECT_EQ(OpenSong(*song, missing), 1);
    EXPECT_EQ(song->messages.Texts(),
              std::vector<std::string>{"An error occured opening the file: " + missing});
    EXPECT_EQ(song->trackCount, 0);
    EXPECT_TRUE(song->fileName.empty());
    EXPECT_EQ(song->ticksPerBeat, 120);

    // The second way to fail: this file opens, but its header announces only 2 bytes and ends
    // there.
    const std::string broken = dir.File("broken.mid");
    testing::WriteFile(broken, Hex("4D546864 00000002"));
    EXPECT_EQ(OpenSong(*song, broken), 1);
    EXPECT_EQ(song->trackCount, 0);
}

TEST_F(SmfReader, OpenSongReadsTheFileAsANewSong) {
    testing::ScratchDir dir;
    const std::string path = dir.File("song.mid");
    testing::WriteFile(path, Smf(1, 240, {"00 FF 2F 00", kNote}));
    // Three tracks where the opened file has two, so that anything left over from the old song
    // would show in slot 2.
    ASSERT_EQ(ReadNew(*song, Smf(1, 96, {kNote, kNote, kNote})), 0);
    ASSERT_EQ(OpenSong(*song, path), 0);
    EXPECT_EQ(song->fileName, path);
    EXPECT_EQ(song->trackCount, 2);
    EXPECT_EQ(song->ticksPerBeat, 240);
    EXPECT_FALSE(song->songChanged);
    EXPECT_FALSE(UndoAvailable(*song));
    EXPECT_TRUE(song->tracks[2].name.empty() && !song->tracks[2].packed) << "the NewTrackSlot";
}

// The song holds at most 64 tracks. With 10 present, 54 of the file's 60 fit, and the question
// comes before the song is touched.
TEST_F(SmfReader, MergeAsksBeforeLoadingOnlyWhatFits) {
    testing::ScratchDir dir;
    const std::string path = dir.File("sixty.mid");
    testing::WriteFile(path, Smf(1, 96, std::vector<std::string>(60, kNote)));
    const auto ten = Smf(1, 96, std::vector<std::string>(10, kNote));
    const std::string question = "Only the first 64 of 70 tracks will be loaded. Continue?";

    ASSERT_EQ(ReadNew(*song, ten), 0);
    // Drops anything the load itself said, so that only the merge's question is compared.
    song->messages.Take();
    song->messages.answers.push_back(false);
    EXPECT_EQ(MergeSong(*song, path), 1);
    EXPECT_EQ(song->messages.Texts(), std::vector<std::string>{question});
    EXPECT_EQ(song->trackCount, 10);
    // Slot 10 is the first one the merge would have filled.
    EXPECT_FALSE(song->tracks[10].packed.has_value());
    EXPECT_FALSE(song->songChanged);

    // The one refusal was used up by the first merge, so this time the question is answered with
    // yes.
    song->messages.Take();
    ASSERT_EQ(MergeSong(*song, path), 0);
    EXPECT_EQ(song->messages.Texts(), std::vector<std::string>{question});
    EXPECT_EQ(song->trackCount, 64);
    // The last slot holds the file's 54th track. Both timebases are 96, so the note keeps its
    // length.
    EXPECT_EQ(EventLines(*song, 63), std::vector<std::string>{kNoteEvent});
    EXPECT_TRUE(song->songChanged);
}

TEST_F(SmfReader, OpenMergeAndEditKeepTheSameLongTracks) {
    // Files at 120 ticks per beat, merged into a song of 480. Where a track cannot hold a time,
    // opening and merging both end it there and say so.
    struct Case {
        const char* name;
        std::string body;
        size_t opened;  // events kept when the file is opened
        bool openCut;
        size_t merged;  // events kept when it is merged
        bool mergeCut;
    };
    // In the first row 10 and 81 EF FF 70 add up to 16 + 3932144 = 3932160 = 32768 * 120 ticks,
    // which fits even when multiplied by 4. In the second, the first controller is at 2^29 + 16;
    // the merge makes it 2^31 + 64, so only the note remains. Opening keeps that controller and
    // drops the next, at 2^31 + 16.
    const Case cases[] = {
        // A controller 32768 beats in.
        {"past 32768 beats", "00 90 3C 40  10 80 3C 00  81 EF FF 70 B0 07 64  00 FF 2F 00", 2,
         false, 2, false},
        // Controllers at 2^29 + 16 ticks and past 2^31: the first fits only before rescaling.
        {"past the last time a track holds",
         "00 90 3C 40  10 80 3C 00  82 80 80 80 00 B0 07 64  86 80 80 80 00 B0 07 65  00 FF 2F 00",
         2, true, 1, true},
    };
    // One message at most for a track, even where the merge drops two controllers.
    const auto texts = [](bool cut) {
        return cut ? std::vector<std::string>{kMsgTimeOverflow} : std::vector<std::string>{};
    };
    testing::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rows write to the same path; each overwrites the file of the row before.
        const std::string path = dir.File("long.mid");
        testing::WriteFile(path, Smf(0, 120, {c.body}));

        song->messages.Take();
        ASSERT_EQ(OpenSong(*song, path), 0);
        EXPECT_EQ(EventLines(*song, 0).size(), c.opened);
        EXPECT_EQ(song->messages.Texts(), texts(c.openCut));
        // The first edit keeps what the open kept, and has nothing more to say.
        song->messages.Take();
        MarkTrackChanged(*song, 0, true);
        EXPECT_EQ(EventLines(*song, 0).size(), c.opened);
        EXPECT_EQ(song->messages.Texts(), texts(false));

        // Sets up the target for the merge: its single track takes slot 0, so the merged one is
        // found at 1, and timebase 480 makes the factor 4.
        ASSERT_EQ(ReadNew(*song, Smf(1, 480, {kNote})), 0);
        song->messages.Take();
        ASSERT_EQ(MergeSong(*song, path), 0);
        EXPECT_EQ(EventLines(*song, 1).size(), c.merged);
        EXPECT_EQ(song->messages.Texts(), texts(c.mergeCut));
    }
}

TEST_F(SmfReader, MergeRescalesToTheSongTimebase) {
    testing::ScratchDir dir;
    const std::string path = dir.File("fine.mid");
    // Timebase 480: a note at 480 of 960 ticks and a controller at 1480.
    testing::WriteFile(path,
                       Smf(1, 480, {"83 60 90 3C 40  87 40 80 3C 00  28 B0 07 64  00 FF 2F 00"}));
    // The song has a quarter of the file's resolution, so times and lengths are divided by 4: 480
    // to 120, 960 to 240, 1480 to 370.
    ASSERT_EQ(ReadNew(*song, Smf(1, 120, {kNote})), 0);
    ASSERT_EQ(MergeSong(*song, path), 0);
    EXPECT_EQ(song->ticksPerBeat, 120);
    EXPECT_EQ(song->trackCount, 2);
    EXPECT_EQ(EventLines(*song, 1),
              (std::vector<std::string>{"120\t90\t60\t64\t240\t", "370\tB0\t7\t100\t0\t"}));
    EXPECT_EQ(song->tracks[1].endTime, 370u) << "the summary follows the rescaled events";

    // The same file opened instead of merged brings its own timebase along, so its times come back
    // unscaled.
    ASSERT_EQ(OpenSong(*song, path), 0);
    EXPECT_EQ(song->ticksPerBeat, 480);
    EXPECT_EQ(EventLines(*song, 0),
              (std::vector<std::string>{"480\t90\t60\t64\t960\t", "1480\tB0\t7\t100\t0\t"}));
}

// A failed open empties the song, but a failed merge must keep the tracks and not mark the song as
// changed.
TEST_F(SmfReader, MissingFileLeavesTheMergedSongAsItWas) {
    ASSERT_EQ(ReadNew(*song, Smf(1, 96, {kNote, kNote})), 0);
    song->messages.Take();
    EXPECT_EQ(MergeSong(*song, "/nonexistent/x.mid"), 1);
    EXPECT_EQ(song->messages.Texts(),
              std::vector<std::string>{"An error occured opening the file: /nonexistent/x.mid"});
    EXPECT_EQ(song->trackCount, 2);
    EXPECT_FALSE(song->songChanged);
}

TEST_F(SmfReader, ClipboardImageDropsWavesAndFollowsTheSong) {
    ASSERT_EQ(ReadNew(*song, Smf(1, 120, {"00 FF 2F 00"})), 0);
    song->messages.Take();
    // Timebase 240; the last track holds WAVE events, yet it is a track, not a wave track.
    const auto image =
        Smf(1, 240,
            {"00 FF 51 03 07 A1 20  00 90 3C 40  81 70 80 3C 00  00 FF 2F 00",
             "00 " + WaveEvent(0) + "  78 " + WaveEvent(1) + " 00 B0 07 64  00 FF 2F 00"});
    // The last argument is the slot where the image's tracks begin, so track 0 stays and the two
    // new ones become 1 and 2.
    ASSERT_EQ(ReadSongImage(*song, image.data(), image.size(), 1), 0);
    EXPECT_EQ(song->trackCount, 3);
    EXPECT_EQ(song->ticksPerBeat, 120);
    // The pasted tempo event lands in track 1, where reading a file would warn about it.
    EXPECT_TRUE(song->messages.Texts().empty()) << "pasted tracks are not checked";
    // 81 70 is 128 + 112 = 240 ticks, one beat in the image and 120 ticks in the song.
    EXPECT_EQ(EventLines(*song, 1),
              (std::vector<std::string>{"0\t00\t0\t0\t12000\t", "0\t90\t60\t64\t120\t"}));
    // The controller stood at 78 hex = 120 ticks, the time of the second WAVE event. Dropping the
    // WAVE events must not lose their delta times, so it ends up at 60.
    EXPECT_EQ(EventLines(*song, 2), std::vector<std::string>{"60\tB0\t7\t100\t0\t"});
    // The track's summary has to follow the removal too, or it would announce waves that the track
    // no longer has.
    EXPECT_EQ(song->tracks[2].contentFlags & kContentWave, 0);
    EXPECT_TRUE(song->waves.empty());

    song->messages.Take();
    // An image without data is refused with a message before any slot is used.
    EXPECT_EQ(ReadSongImage(*song, nullptr, 0, 3), 1);
    EXPECT_EQ(song->messages.Texts(),
              std::vector<std::string>{"An error occured opening the clipboard file."});
}

TEST_F(SmfReader, WaveTrackFillsTheWaveTable) {
    // The header announces 2 tracks, since the wave track counts as one in the file; in the song
    // it fills the wave table and is not a track.
    auto file = Smf(1, 96, {"00 " + WaveEvent(1) + "  00 " + WaveEvent(0) + "  00 FF 2F 00"}, 2);
    Append(file, WaveTrack({{"drum.wav", false}, {"bell.wav", true}}));
    SmfFileInfo info;
    ASSERT_EQ(ReadNew(*song, file, &info), 0);
    EXPECT_TRUE(info.waveTrack);
    EXPECT_EQ(song->trackCount, 1);
    ASSERT_EQ(song->waves.size(), 2u);
    EXPECT_EQ(song->waves[0].name, "drum.wav");
    EXPECT_EQ(song->waves[1].name, "bell.wav");
    EXPECT_EQ(song->waves[1].number, 1);
    EXPECT_EQ(song->waves[0].format.size(), 16u);
    EXPECT_TRUE(song->waves[0].fact.empty());
    EXPECT_EQ(song->waves[1].fact, Hex("A0 0F 00 00"));
    EXPECT_EQ(song->waves[1].samples, Hex("80 81 82 83"));
    // The count comes from the fact chunk, A0 0F 00 00 = 4000 with the low byte first, and not
    // from the four sample bytes stored. Half a second gives 50, so durations are in hundredths of
    // a second.
    EXPECT_EQ(song->waves[1].duration, 50u) << "4000 samples at 8000 per second";
    // The wave number is the last numeric field. The events name 1 before 0 to show that they keep
    // their own numbers and order.
    EXPECT_EQ(EventLines(*song, 0),
              (std::vector<std::string>{"0\t40\t0\t0\t1\t", "0\t40\t0\t0\t0\t"}));
}

TEST_F(SmfReader, UnfinishedWaveIsDroppedSilently) {
    auto file = Smf(1, 96, {"00 " + WaveEvent(0) + "  00 FF 2F 00"}, 2);
    // The file ends inside the second wave's data: only the first wave stays.
    Append(file, WaveTrack({{"one.wav", false}, {"two.wav", false}}, true));
    // The chunk's length was written after the cut, so it agrees with the bytes present; only the
    // sample data inside ends early, with one of its four bytes left.
    ASSERT_EQ(ReadNew(*song, file), 0);
    EXPECT_TRUE(song->messages.Texts().empty());
    ASSERT_EQ(song->waves.size(), 1u);
    EXPECT_EQ(song->waves[0].name, "one.wav");
    EXPECT_EQ(song->trackCount, 1);
}

TEST_F(SmfReader, LastTrackThatIsNoWaveTrackStaysATrack) {
    // Track 0 plays a wave, so a wave track could well follow. The last chunk holds a plain note
    // instead and must be kept as track 1.
    const auto file = Smf(1, 96, {"00 " + WaveEvent(0) + "  00 FF 2F 00", kNote});
    ASSERT_EQ(ReadNew(*song, file), 0);
    EXPECT_EQ(song->trackCount, 2);
    EXPECT_EQ(EventLines(*song, 1), std::vector<std::string>{kNoteEvent});
}

TEST_F(SmfReader, WaveTrackHeaderIsSearchedAfterAsking) {
    auto file = Smf(1, 96, {"00 " + WaveEvent(0) + "  00 FF 2F 00"}, 2);
    // Two stray bytes between the chunks, so the wave track's header is not where it is expected.
    // This has a question of its own, separate from the one for ordinary tracks.
    Append(file, Hex("00 00"));
    Append(file, WaveTrack({{"one.wav", false}}));
    ASSERT_EQ(ReadNew(*song, file), 0);
    EXPECT_EQ(song->messages.Texts(), std::vector<std::string>{kMsgAskSearchWaveTrack});
    EXPECT_EQ(song->waves.size(), 1u);
}

TEST_F(SmfReader, FindSongFileTriesTheDefaultExtension) {
    testing::ScratchDir dir;
    testing::WriteFile(dir.File("tune.mid"), kValid);
    // The name is passed by reference: when a file is found it is replaced by the path that
    // matched, in normalized form, and otherwise it stays as given.
    std::string name = dir.File("tune");
    EXPECT_TRUE(FindSongFile(name));
    EXPECT_EQ(name, std::filesystem::path(dir.File("tune.mid")).lexically_normal().string());
    std::string missing = dir.File("other");
    EXPECT_FALSE(FindSongFile(missing));
    EXPECT_EQ(missing, dir.File("other"));
}

}  // namespace
}  // namespace cx
