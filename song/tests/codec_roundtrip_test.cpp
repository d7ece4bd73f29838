// Round trips between the two forms of a track, on made-up tracks, on the tree's fixture songs
// and on the corpus files where they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/fixtures/fixture_files.h"
#include "song/codec.h"
#include "song/tests/codec_test_support.h"

namespace cx::testing_codec {
namespace {

// A track with something of every kind, overlapping notes on two channels and running status
// across meta and system-exclusive events.
constexpr const char* kRichStream =
    "00 FF 03 04 4C 65 61 64  00 FF 21 01 02  "
    "00 FF 7F 0C 00 00 5B 20 FE 03 02 00 F0 00 00 00  "
    "00 FF 51 03 07 A1 20  00 FF 58 04 06 03 18 0C  "
    "00 B0 00 05  00 B0 20 00  00 C0 10  00 B0 07 64  "
    "00 90 3C 40  00 40 40  00 43 40  00 3C 50  "
    "30 FF 05 03 6C 61 6C  00 F0 03 7E 7F F7  10 3C 00  "
    "00 91 24 60  10 80 40 00  00 43 00  10 3C 00  "
    "00 FF 7F 06 00 00 5B 10 03 00  00 FF 7F 08 00 00 5B 01 67 6F 21 00  "
    "20 E1 00 40  00 D1 30  00 A1 24 10  40 91 24 00  "
    "00 91 26 40  00 26 40  10 26 00  "
    "00 FF 2F 00";

TEST_F(CodecTest, ExpandThenPackKeepsTheEvents) {
    const auto first = [&] {
        Expand(1, kRichStream);
        return EventsWithData(1);
    }();
    // Two for tempo and time signature, one program that took in both bank selects, one
    // controller, seven notes, lyric and system-exclusive, wave and MCI, and three other channel
    // messages. The name, port and adjustments become fields of the track instead.
    ASSERT_EQ(first.size(), 18u);
    T(1).changed = 1;
    ASSERT_EQ(PackTrack(*song, 1), 0);
    const std::vector<uint8_t> packed = *T(1).packed;

    // Without the old array, the events compared next can come only from the packed stream.
    T(1).notes.reset();
    ASSERT_EQ(ExpandTrack(*song, 1), 0);
    EXPECT_EQ(EventsWithData(1), first);
    EXPECT_EQ(T(1).name, "Lead");
    EXPECT_EQ(T(1).port, 2);
    EXPECT_EQ(T(1).transpose, -2);
    EXPECT_EQ(T(1).delay, 240);

    T(1).changed = 1;
    ASSERT_EQ(PackTrack(*song, 1), 0);
    // The second stream is held against the first packed one, not against kRichStream, whose
    // hand-written bytes may spell the same events differently.
    EXPECT_EQ(ToHex(*T(1).packed), ToHex(packed));
    EXPECT_TRUE(song->messages.Texts().empty());
}

// Sets the summary RecalcTrack takes from the note array against the one PackTrack takes from the
// stream it has just written.
TEST_F(CodecTest, WrittenStreamScansToTheSameSummary) {
    const LongHandle text = Long(1, std::string("Verse\0", 6));
    SetEvents(1, {Ev(0, 0x00, 0, 0, 9000), Ev(0, 0x20, 6, 0, text), Ev(0, 0xC3, 7, kNoBank),
                  Ev(10, 0x93, 0x30, 0x40, 200), Ev(20, 0x93, 0x50, 0x40, 10),
                  Ev(30, 0x93, 0x30, 0x41, 50), Ev(40, 0xB3, 10, 64), Ev(300, 0xE3, 0, 64)});
    RecalcTrack(*song, 1);
    // Copied out field by field, because the scan in PackTrack writes its results into the same
    // Track.
    const Track before = [&] {
        Track copy;
        const Track& t = T(1);
        copy.eventCount = t.eventCount;
        copy.endTime = t.endTime;
        copy.contentFlags = t.contentFlags;
        copy.channelMode = t.channelMode;
        copy.channel = t.channel;
        copy.program = t.program;
        copy.bank = t.bank;
        copy.lowKey = t.lowKey;
        copy.highKey = t.highKey;
        return copy;
    }();
    ASSERT_EQ(PackTrack(*song, 1), 0);  // scans the new stream
    const Track& t = T(1);
    EXPECT_EQ(t.eventCount, before.eventCount);
    EXPECT_EQ(t.endTime, before.endTime);
    EXPECT_EQ(t.contentFlags, before.contentFlags);
    EXPECT_EQ(t.channelMode, before.channelMode);
    EXPECT_EQ(t.channel, before.channel);
    EXPECT_EQ(t.program, before.program);
    EXPECT_EQ(t.bank, before.bank);
    EXPECT_EQ(t.lowKey, before.lowKey);
    EXPECT_EQ(t.highKey, before.highKey);
    // Checked as a plain number since RecalcTrack leaves polyphony alone. The notes sound over
    // 10..210, 20..30 and 30..80; the second ends at the tick where the third starts, so no more
    // than two overlap.
    EXPECT_EQ(t.polyphony, 2);
}

TEST_F(CodecTest, TypedTextComesBackAsItWasTyped) {
    // The edit dialog stores the text with its zero byte; the file carries the letters only.
    const LongHandle text = Long(1, std::string("Verse\0", 6));
    SetEvents(1, {Ev(10, 0x20, 1, 0, text)});
    ASSERT_EQ(PackTrack(*song, 1), 0);
    // Delta time 10, text type 1 and length 5: the sixth stored byte, the zero, is not written. A
    // search is used because the stream may begin with other events.
    EXPECT_NE(ToHex(*T(1).packed).find("0A FF 01 05 56 65 72 73 65 00 FF 2F 00"),
              std::string::npos);
    T(1).notes.reset();
    ASSERT_EQ(ExpandTrack(*song, 1), 0);
    ASSERT_EQ(T(1).noteCount, 1u);
    // Six bytes again, as expanding puts the zero back behind the five letters.
    EXPECT_EQ(LongText(1, T(1).noteData()[0].value), std::string("Verse\0", 6));
}

// The track-chunk bodies of a Standard MIDI File, as far as the file holds them.
std::vector<std::vector<uint8_t>> TrackChunks(const std::vector<uint8_t>& file) {
    std::vector<std::vector<uint8_t>> chunks;
    size_t at = 0;
    // The subtraction cannot wrap: body is cut to what is left, so at never passes the end of the
    // file.
    while (file.size() - at >= 8) {
        const uint8_t* p = file.data() + at;
        // Big-endian length; widening each byte before the shift keeps a high first byte out of
        // the sign bit of an int.
        const size_t length = size_t{p[4]} << 24 | size_t{p[5]} << 16 | size_t{p[6]} << 8 | p[7];
        // A chunk that claims 100 bytes with 60 left yields those 60, and the loop then ends.
        const size_t body = std::min(length, file.size() - at - 8);
        // Chunks of another type, such as the header, are stepped over by their length.
        if (std::equal(p, p + 4, "MTrk")) chunks.emplace_back(p + 8, p + 8 + body);
        at += 8 + body;
    }
    return chunks;
}

TEST_F(CodecTest, SongFileTracksSurviveRoundTrips) {
    int tracks = 0;
    for (const std::string& folder : fixtures::Folders("smf")) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".mid" && ext != ".MID") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
            for (const std::vector<uint8_t>& body : TrackChunks(file)) {
                // The number runs on over all files and folders, so it is not the track's place
                // within its own file.
                SCOPED_TRACE(entry.path().filename().string() + " track " + std::to_string(tracks));
                // Starts each track from a new song, so that nothing set by the one before can
                // affect it.
                NewSong(*song);
                T(1).packed = body;
                ASSERT_EQ(ExpandTrack(*song, 1), 0);
                std::vector<std::string> rounds[3];
                std::vector<uint8_t> streams[3];
                // rounds[0] holds the events as read from the file, rounds[1] and rounds[2] those
                // after one and two trips through PackTrack. The last expansion is only required
                // to succeed.
                for (int round = 0; round < 3; ++round) {
                    rounds[round] = EventsWithData(1);
                    T(1).changed = 1;
                    ASSERT_EQ(PackTrack(*song, 1), 0);
                    streams[round] = *T(1).packed;
                    T(1).notes.reset();
                    ASSERT_EQ(ExpandTrack(*song, 1), 0);
                }
                EXPECT_EQ(rounds[1], rounds[0]);
                EXPECT_EQ(rounds[2], rounds[1]);
                // Bytes are compared from the second packing on; the first stream is held neither
                // to the file's bytes nor to the later streams.
                EXPECT_EQ(streams[2], streams[1]);
                ++tracks;
            }
        }
    }
    // Fails if no track was found, where the loops would otherwise pass without checking anything.
    EXPECT_GT(tracks, 0);
}

}  // namespace
}  // namespace cx::testing_codec
