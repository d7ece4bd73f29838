// Writing Standard MIDI Files: the header and chunks, the clipboard image, the waves, round
// trips through a file, the checks before a save, and a save that never loses the old file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "files/smf_reader.h"
#include "files/smf_writer.h"
#include "files/tests/smf_test_util.h"
#include "options/settings.h"
#include "song/clipboard.h"
#include "song/memory.h"
#include "song/undo.h"

namespace cx {
namespace {

using testing::Append;
using testing::Chunk;
using testing::Dump;
using testing::EventLines;
using testing::Hex;
using testing::NewSongPtr;
using testing::ReadFile;
using testing::ReadNew;
using testing::ScratchDir;
using testing::Smf;
using testing::WaveEvent;
using testing::WaveTrack;

// A note on at tick 0 with key 0x3C = 60 and velocity 0x40 = 64, its note off 0x60 = 96 ticks
// later, then the end of the track. At the division of 96 used in most cases the note lasts one
// beat.
const std::string kNote = "00 90 3C 40  60 80 3C 00  00 FF 2F 00";
const std::string kEmpty = "00 FF 2F 00";

// Gives each test its own options, song and scratch folder. The allocation gate and the clipboard
// are reached through free functions and outlive a test, so TearDown resets both even when an
// ASSERT ended the test early.
class SmfWriter : public ::testing::Test {
  protected:
    void SetUp() override { song->options = &options; }
    void TearDown() override {
        // Tests that refuse memory may end with their gate still set; left in place it would make
        // the allocations of the next test fail too.
        SetAllocationGate(nullptr);
        Clipboard().Empty();
    }
    // Reads the file image as the song, forgetting the reader's messages.
    void Load(const std::vector<uint8_t>& file) {
        // Load runs several times in the table tests, so what the previous case left in the song
        // is cleared first. An ASSERT that fails in here returns from Load alone, not from the
        // test that called it.
        NewSong(*song);
        ASSERT_EQ(ReadNew(*song, file), 0);
        song->messages.Take();
    }
    // The options this fixture's song is read and written under.
    Settings options;
    // SetUp stores the address of options in the song. Members are destroyed in reverse order, so
    // declaring the song after the options keeps that pointer valid for the song's whole life.
    std::unique_ptr<Song> song = NewSongPtr();
    ScratchDir dir;
};

// Encodes a MIDI variable-length quantity: groups of seven bits, highest first, with the top bit
// set on all but the last. 70000 gives 84 A2 70: 70000 >> 14 is 4, (70000 >> 7) & 0x7F is 0x22,
// and the low seven bits are 0x70.
std::vector<uint8_t> Vlq(uint32_t value) {
    std::vector<uint8_t> out;
    // The test looks at all the bits from the shift upward, not just the group, so leading zero
    // groups are skipped but zero groups in the middle stay: 0x4000 becomes 81 80 00.
    for (int shift = 28; shift > 0; shift -= 7)
        if (value >> shift) out.push_back(static_cast<uint8_t>(0x80 | ((value >> shift) & 0x7F)));
    // The last group is written unconditionally, so zero still takes one byte, 00.
    out.push_back(static_cast<uint8_t>(value & 0x7F));
    return out;
}

// The chunks after the header of a file image: (tag, body).
std::vector<std::pair<std::string, std::vector<uint8_t>>> Chunks(const std::vector<uint8_t>& f) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    // The header is a chunk as well: four bytes of tag, four of length and six of data, 14 in all.
    size_t pos = 14;
    while (pos + 8 <= f.size()) {
        // Chunk lengths are big-endian. The bytes are widened to 32 unsigned bits before the
        // shift, because a first byte of 0x80 or more shifted by 24 would not fit a signed int.
        const uint32_t length = uint32_t{f[pos + 4]} << 24 | uint32_t{f[pos + 5]} << 16 |
                                uint32_t{f[pos + 6]} << 8 | f[pos + 7];
        // A length that points past the end of the image gives a shortened body instead of a read
        // beyond the buffer; the step by the full length below then ends the loop.
        out.emplace_back(std::string(f.begin() + pos, f.begin() + pos + 4),
                         std::vector<uint8_t>(f.begin() + pos + 8,
                                              f.begin() + std::min(f.size(), pos + 8 + length)));
        pos += 8 + length;
    }
    return out;
}

TEST_F(SmfWriter, HeaderCountsTracksAndTheWaveTrack) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string header;
        size_t chunks;
    };
    // Here and in the tests below, the last number given to Smf is the count of listed tracks plus
    // one for the wave track appended right after.
    auto withWave = Smf(1, 96, {"00 " + WaveEvent(0) + " 00 FF 2F 00"}, 2);
    Append(withWave, WaveTrack({{"a.wav", false}}));
    // The expected format depends on what is written, not on the first argument of Smf: 0 for
    // exactly one chunk, otherwise 1, an empty song included. A wave track counts as a chunk, so
    // one track with a wave gives format 1 and count 2. The last field is the division: 96 is 0060
    // and 480 is 01E0.
    const Case cases[] = {
        {"one track", Smf(1, 96, {kNote}), "4D546864 00000006 0000 0001 0060", 1},
        {"one track and a wave", withWave, "4D546864 00000006 0001 0002 0060", 2},
        {"no tracks", Smf(0, 96, {}), "4D546864 00000006 0001 0000 0060", 0},
        {"three tracks", Smf(0, 480, {kEmpty, kNote, kNote}), "4D546864 00000006 0001 0003 01E0",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.file);
        const std::string path = dir.File("out.mid");
        ASSERT_EQ(WriteSong(*song, WriteTarget::File, path), 0);
        const auto written = ReadFile(path);
        ASSERT_GE(written.size(), 14u);
        EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 14), Hex(c.header));
        const auto chunks = Chunks(written);
        EXPECT_EQ(chunks.size(), c.chunks);
        // trackCount leaves out the wave track, which comes last in the file, so the loop compares
        // the song's own tracks. Their bodies must be the packed streams, byte for byte.
        for (int i = 0; i < song->trackCount; ++i)
            EXPECT_EQ(chunks[i].second, *song->tracks[i].packed);
        EXPECT_FALSE(song->songChanged);
    }
}

TEST_F(SmfWriter, WaveTrackLengthCountsItsBytes) {
    // Two waves with different flags are both used, in the order of their numbers, so the
    // renumbering done by a save leaves them alone and the wave track can be compared with what
    // was read.
    auto file = Smf(1, 96, {"00 " + WaveEvent(0) + "  00 " + WaveEvent(1) + " 00 FF 2F 00"}, 2);
    Append(file, WaveTrack({{"a.wav", true}, {"b.wav", false}}));
    Load(file);
    const std::string path = dir.File("waves.mid");
    ASSERT_EQ(WriteSong(*song, WriteTarget::File, path), 0);
    const auto written = ReadFile(path);
    const auto chunks = Chunks(written);
    ASSERT_EQ(chunks.size(), 2u);
    // The wave track's body runs from just after its length field to the end of the file.
    const size_t waveStart = 14 + 8 + chunks[0].second.size() + 8;
    EXPECT_EQ(chunks[1].second.size(), written.size() - waveStart);
    EXPECT_EQ(std::vector<uint8_t>(written.end() - 4, written.end()), Hex("00 FF 2F 00"));
    // Chunk puts a tag and a length in front of the body again, so that both sides of the
    // comparison are whole chunks.
    EXPECT_EQ(Chunk("MTrk", chunks[1].second), WaveTrack({{"a.wav", true}, {"b.wav", false}}))
        << "the wave track is written as it was read";
}

TEST_F(SmfWriter, ClipboardHoldsTheSelectedTracksWithoutWaves) {
    // Ten tracks, of which two that are not neighbours get selected. One of them also plays a
    // wave, which would bring a wave track along if the song were saved to a file.
    std::vector<std::string> tracks(10, kNote);
    tracks[0] = kEmpty;
    tracks[5] = "00 " + WaveEvent(0) + " 00 90 40 40 60 80 40 00 00 FF 2F 00";
    auto file = Smf(1, 96, tracks, 11);
    Append(file, WaveTrack({{"a.wav", false}}));
    Load(file);
    song->tracks[2].selected = 1;
    song->tracks[5].selected = 1;
    // Set by hand so that the check after the clipboard write can tell a flag left alone from one
    // that was cleared.
    song->songChanged = true;
    ASSERT_EQ(WriteSong(*song, WriteTarget::Clipboard), 0);
    const std::vector<uint8_t>* image = Clipboard().Fetch(RegisterClipboardFormat(kFormatNameSmf));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(image->begin(), image->begin() + 14),
              Hex("4D546864 00000006 0001 0002 0060"));
    const auto chunks = Chunks(*image);
    ASSERT_EQ(chunks.size(), 2u) << "no wave track in a clipboard image";
    EXPECT_EQ(chunks[0].second, *song->tracks[2].packed);
    EXPECT_EQ(chunks[1].second, *song->tracks[5].packed);
    EXPECT_TRUE(song->songChanged) << "only a save clears the flag";

    auto other = NewSongPtr();
    // This equals the division in the image, 0x60 = 96, so the note's length is expected to come
    // back as the same 96 ticks.
    other->ticksPerBeat = 96;
    ASSERT_EQ(ReadSongImage(*other, image->data(), image->size(), 0), 0);
    EXPECT_EQ(other->trackCount, 2);
    // The fields are time, status, key, velocity and length: the note off has been folded into the
    // length of 96. The wave event of the source track is not expected in the song that reads the
    // image.
    EXPECT_EQ(EventLines(*other, 1), std::vector<std::string>{"0\t90\t64\t64\t96\t"});
}

TEST_F(SmfWriter, ClipboardImageThatCannotGrowFails) {
    std::string body;
    // Each round adds 8 bytes, so the track holds about 2400 bytes of events and the image has to
    // grow to take them.
    for (int i = 0; i < 300; ++i) body += "00 90 3C 40 01 80 3C 00 ";
    Load(Smf(1, 96, {body + kEmpty}));
    song->tracks[0].selected = 1;
    // With the tracks packed while memory is available, the second write has no packing left that
    // could fail. The refusal then hits the image itself, and the message is the clipboard's, not
    // the one about missing memory.
    ASSERT_EQ(WriteSong(*song, WriteTarget::Clipboard), 0);  // packs every track
    // Takes away the image of the successful write; otherwise the last check would find that one
    // and could not show that the failed write left nothing.
    Clipboard().Empty();
    SetAllocationGate([](size_t) { return false; });
    EXPECT_EQ(WriteSong(*song, WriteTarget::Clipboard), 1);
    EXPECT_EQ(
        song->messages.Texts(),
        std::vector<std::string>{"An error occured while writing the data to the clipboard."});
    EXPECT_FALSE(Clipboard().Holds(RegisterClipboardFormat(kFormatNameSmf)));
}

TEST_F(SmfWriter, CompactWavesNumbersWavesInOrderOfUse) {
    // Four waves; the track uses wave 3, then wave 1, then wave 3 again.
    auto file = Smf(
        1, 96,
        {"00 " + WaveEvent(3) + "  60 " + WaveEvent(1) + "  60 " + WaveEvent(3) + "  00 FF 2F 00"},
        2);
    Append(file, WaveTrack({{"w0", false}, {"w1", false}, {"w2", false}, {"w3", false}}));
    Load(file);
    ASSERT_EQ(song->waves.size(), 4u);
    const std::string path = dir.File("compact.mid");
    ASSERT_EQ(WriteSong(*song, WriteTarget::File, path), 0);
    // Waves get new numbers in the order the track first uses them: 3 becomes 0 and 1 becomes 1,
    // and the repeated 3 finds its 0 again. w0 and w2 are used nowhere and drop out, which leaves
    // two of the four.
    ASSERT_EQ(song->waves.size(), 2u);
    EXPECT_EQ(song->waves[0].name, "w3");
    EXPECT_EQ(song->waves[1].name, "w1");
    EXPECT_EQ(song->waves[1].number, 1);
    // The last field is the wave number. The deltas of 0x60 put the events at ticks 0, 96 and 192.
    const std::vector<std::string> renumbered = {"0\t40\t0\t0\t0\t", "96\t40\t0\t0\t1\t",
                                                 "192\t40\t0\t0\t0\t"};
    EXPECT_EQ(EventLines(*song, 0), renumbered) << "the NoteArray follows the new numbers";

    auto back = NewSongPtr();
    ASSERT_EQ(OpenSong(*back, path), 0);
    EXPECT_EQ(EventLines(*back, 0), renumbered);
    ASSERT_EQ(back->waves.size(), 2u);
    EXPECT_EQ(back->waves[0].name, "w3");

    // Writing again changes nothing: the numbers already are the positions.
    song->tracks[0].changed = 1;
    ASSERT_EQ(WriteSong(*song, WriteTarget::File, path), 0);
    EXPECT_EQ(EventLines(*song, 0), renumbered);
    EXPECT_EQ(song->waves[0].name, "w3");
}

TEST_F(SmfWriter, CompactWavesReportsAMissingWave) {
    // The event asks for index 7 while the song has indexes 0 and 1. Messages count waves from
    // one, which is why the text below speaks of number 8.
    auto file = Smf(1, 96, {"00 " + WaveEvent(7) + "  00 FF 2F 00"}, 2);
    Append(file, WaveTrack({{"w0", false}, {"w1", false}}));
    Load(file);
    ASSERT_EQ(WriteSong(*song, WriteTarget::File, dir.File("missing.mid")), 0);
    // Once for the WAVE event and once for its preparation event.
    const std::string text =
        "The track asks for wave number 8, but there are only 2 waves in the file!";
    EXPECT_EQ(song->messages.Texts(), (std::vector<std::string>{text, text}));
    // The event that named no wave now plays wave 0. That makes w0 a used wave, so it stays, while
    // w1 is used by nothing and goes.
    ASSERT_EQ(song->waves.size(), 1u);
    EXPECT_EQ(song->waves[0].name, "w0");
    EXPECT_EQ(EventLines(*song, 0), std::vector<std::string>{"0\t40\t0\t0\t0\t"});
}

// The sounds the WAVE events of a track play, by name.
std::vector<std::string> SoundsPlayed(const Song& song, int track) {
    // Saves renumber the waves, so comparing numbers across a save would prove nothing. Following
    // each number to its name shows whether an event still plays the same sound.
    std::vector<std::string> names;
    const Track& t = song.tracks[track];
    for (uint32_t i = 0; i < t.noteCount; ++i) {
        const Event& e = t.noteData()[i];
        if (e.Type() != kTypeWave) continue;
        // A number beyond the list is reported as a name of its own, so a stale number fails the
        // comparison instead of reading outside the vector.
        names.push_back(e.value < song.waves.size() ? song.waves[e.value].name : "(none)");
    }
    return names;
}

TEST_F(SmfWriter, UndoAfterASaveBringsBackEventsThatNameTheSongsWaves) {
    // Four waves; the track plays w1 and w2. A save in the middle of an edit's undo drops w0
    // and w3 and renumbers what is left.
    auto file = Smf(1, 96, {"00 " + WaveEvent(1) + "  60 " + WaveEvent(2) + "  00 FF 2F 00"}, 2);
    Append(file, WaveTrack({{"w0", false}, {"w1", false}, {"w2", false}, {"w3", false}}));
    Load(file);
    const std::vector<std::string> played = {"w1", "w2"};
    ASSERT_EQ(SoundsPlayed(*song, 0), played);

    struct Case {
        const char* name;
        bool dropSecond;  // the edit deletes the event that plays w2
    };
    // Both cases run on the same song. The second starts with the numbers the first one's saves
    // gave out, which is why the loop has to end with both wave events back in place.
    for (const Case c : {Case{"events moved", false}, Case{"a wave event deleted", true}}) {
        SCOPED_TRACE(c.name);
        // The edit is made between UndoBegin and UndoEnd, and the events are changed between
        // LockNotes and UnlockNotes. What UndoBegin puts aside is what the Undo calls below bring
        // back.
        UndoBegin(*song, false);
        Event* events = LockNotes(*song, 0, true);
        // Shortening the count to 1 cuts off the last event, the one that plays w2. From then on
        // only the undo data refers to that wave.
        if (c.dropSecond)
            song->tracks[0].noteCount = 1;
        else
            for (uint32_t i = 0; i < song->tracks[0].noteCount; ++i) events[i].time += 10;
        UnlockNotes(*song, 0, true);
        UndoEnd(*song);

        const std::string path = dir.File("undo.mid");
        // This save renumbers the waves while the undo data holds events from before the edit.
        // Those events have to follow the new numbers, and in the second case w2 has to remain
        // reachable for them.
        ASSERT_EQ(WriteSong(*song, WriteTarget::File, path), 0);
        ASSERT_EQ(Undo(*song), 0);
        EXPECT_EQ(SoundsPlayed(*song, 0), played);
        // Saving the restored events once more shows that their numbers fit the current wave list,
        // as a number without a wave would be reported in the messages.
        ASSERT_EQ(WriteSong(*song, WriteTarget::File, path), 0);
        EXPECT_EQ(SoundsPlayed(*song, 0), played);
        EXPECT_EQ(song->messages.Texts(), std::vector<std::string>{})
            << "every number names a wave";

        auto back = NewSongPtr();
        ASSERT_EQ(OpenSong(*back, path), 0);
        EXPECT_EQ(SoundsPlayed(*back, 0), played);
        // The second Undo returns to the edit, whose events still name their waves.
        ASSERT_EQ(Undo(*song), 0);
        EXPECT_EQ(SoundsPlayed(*song, 0), c.dropSecond ? std::vector<std::string>{"w1"} : played);
        // A third Undo swaps the edit out again, so the next case begins with the events for w1
        // and w2.
        ASSERT_EQ(Undo(*song), 0);
        song->messages.Take();
    }
}

TEST_F(SmfWriter, TrackThatCannotBePackedFailsTheSave) {
    const std::string path = dir.File("song.mid");
    const auto original = Smf(1, 96, {kNote});
    testing::WriteFile(path, original);
    Load(Smf(1, 96, {kEmpty, kNote}));
    // Loading may leave the flag set; clearing it keeps this track out of the packing, so that the
    // one failure comes from track 1.
    song->tracks[0].changed = 0;  // only the track with the note has to be packed
    // This is a copy, not a reference, so it still holds the old bytes if the failed save alters
    // the track's stream.
    const std::vector<uint8_t> stream = *song->tracks[1].packed;
    MarkTrackChanged(*song, 1, true);
    ASSERT_TRUE(song->songChanged);
    SetAllocationGate([](size_t) { return false; });
    EXPECT_EQ(SaveSong(*song, path), 1);
    SetAllocationGate(nullptr);
    // Two messages are expected in this order: first the cause, then the save that failed because
    // of it. The system adds no error text here, since no file operation went wrong.
    EXPECT_EQ(
        song->messages.Texts(),
        (std::vector<std::string>{"There isn't enough memory available.",
                                  "An error occured while writing the song to the file: " + path}));
    EXPECT_EQ(ReadFile(path), original) << "the old file stays";
    EXPECT_TRUE(song->songChanged);
    ASSERT_TRUE(song->tracks[1].packed) << "the old stream stays until a new one exists";
    EXPECT_EQ(*song->tracks[1].packed, stream);
    EXPECT_TRUE(song->tracks[1].changed);

    // With memory back the same save goes through and writes the track whole.
    song->messages.Take();
    ASSERT_EQ(SaveSong(*song, path), 0);
    EXPECT_FALSE(song->songChanged);
    auto back = NewSongPtr();
    ASSERT_EQ(OpenSong(*back, path), 0);
    // One event, not two, because a note on and its note off are kept as a single note with a
    // length.
    EXPECT_EQ(EventLines(*back, 1).size(), 1u);
    EXPECT_EQ(EventLines(*back, 1), EventLines(*song, 1));
}

TEST_F(SmfWriter, WaveEventsWithoutWavesStillGetAWaveTrack) {
    Load(Smf(1, 96, {"00 " + WaveEvent(0) + "  00 FF 2F 00", kNote}));
    ASSERT_TRUE(song->waves.empty());
    const std::string path = dir.File("nowaves.mid");
    ASSERT_EQ(WriteSong(*song, WriteTarget::File, path), 0);
    const auto chunks = Chunks(ReadFile(path));
    // Two tracks and the wave track. With no waves to describe, the body of the third chunk is
    // nothing but the end of the track.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[2].second, Hex("00 FF 2F 00"));
    auto back = NewSongPtr();
    ASSERT_EQ(OpenSong(*back, path), 0);
    EXPECT_EQ(back->trackCount, 2) << "no track is taken for the wave track";
}

// A track with every kind of event the program keeps, texts and system exclusive longer than
// 16-bit lengths hold included.
std::vector<uint8_t> EverythingFile() {
    // The delta 83 60 is 3 * 128 + 96 = 480 ticks, one beat at this file's division of 01E0, so
    // the second tempo event falls on the second beat.
    std::vector<uint8_t> conductor =
        Hex("00 FF 03 05 53 6F 6E 67 31  00 FF 59 02 03 01  00 FF 58 04 06 03 18 0C"
            "  00 FF 51 03 07 A1 20  00 FF 06 06 56 65 72 73 65 0A  83 60 FF 51 03 09 27 C0");
    std::vector<uint8_t> text = Hex("00 FF 01");
    Append(text, Vlq(70000));
    // Runs through the 95 printable ASCII characters from space to tilde, quote and backslash
    // among them, which LongDataStaysWhole counts.
    for (int i = 0; i < 70000; ++i) text.push_back(static_cast<uint8_t>(' ' + i % 95));
    Append(conductor, text);
    Append(conductor, Hex("00 FF 2F 00"));

    // Notes come in several spellings: the second note on leaves out its status byte (running
    // status), key 3C ends with a note off, and key 3E ends with a note on of velocity 0.
    std::vector<uint8_t> music =
        Hex("00 FF 03 04 42 61 73 73  00 FF 04 05 50 69 61 6E 6F  00 FF 21 01 03"
            "  00 FF 7F 0C 00 00 5B 20 FE 05 03 00 10 00 00 00"
            "  00 B1 00 05  00 B1 20 00  00 C1 10  00 91 3C 40  00 3E 50  60 81 3C 00"
            "  00 91 3E 00  00 A1 3C 20  10 D1 30  10 E1 00 40  10 B1 07 64"
            "  00 FF 7F 0B 00 00 5B 03 70 6C 61 79 20 78 00  00 F7 02 F8 F7");
    std::vector<uint8_t> sysex = Hex("00 F0");
    // The length counts the 100000 data bytes and the closing F7. The data is masked to seven bits
    // because a byte of 0x80 or more would not be system exclusive data.
    Append(sysex, Vlq(100001));
    for (int i = 0; i < 100000; ++i) sysex.push_back(static_cast<uint8_t>(i & 0x7F));
    sysex.push_back(0xF7);
    Append(music, sysex);
    // The last note starts 480 ticks later and has no note off before the track ends, so the round
    // trip also covers a note left open. It makes the system exclusive the last event but one.
    Append(music, Hex("83 60 91 40 40 00 FF 2F 00"));

    std::vector<uint8_t> file = Hex("4D546864 00000006 0001 0002 01E0");
    Append(file, Chunk("MTrk", conductor));
    Append(file, Chunk("MTrk", music));
    return file;
}

TEST_F(SmfWriter, RoundTripsKeepTheSong) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // The track uses wave 1 before wave 0, so the save swaps the two numbers.
    auto waves =
        Smf(1, 96, {"00 " + WaveEvent(1) + " 60 " + WaveEvent(0) + " 00 FF 2F 00", kNote}, 3);
    Append(waves, WaveTrack({{"one.wav", true}, {"two.wav", false}}));
    // In the SMPTE case the division's high byte E7 is -25, for 25 frames a second, and the low
    // byte 28 is 40 ticks a frame; such a division has to survive as it is.
    const Case cases[] = {
        {"every kind of event", EverythingFile()},
        {"waves", waves},
        {"SMPTE division", Smf(1, 0xE728, {"00 FF 51 03 07 A1 20 00 FF 2F 00", kNote})},
        {"one note", Smf(0, 96, {kNote})},
        {"no tracks", Smf(1, 96, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.file);
        const std::string path = dir.File("round.mid");
        ASSERT_EQ(WriteSong(*song, WriteTarget::File, path), 0);
        // Taken after the write, because writing may renumber the waves in the song itself. A dump
        // from before it would differ from the reopened file in the waves case.
        const std::string written = Dump(*song);
        auto back = NewSongPtr();
        ASSERT_EQ(OpenSong(*back, path), 0);
        EXPECT_EQ(Dump(*back), written);
        EXPECT_EQ(back->waves.size(), song->waves.size());
        for (size_t w = 0; w < back->waves.size(); ++w) {
            EXPECT_EQ(back->waves[w].samples, song->waves[w].samples);
            EXPECT_EQ(back->waves[w].fact, song->waves[w].fact);
        }
    }
}

TEST_F(SmfWriter, LongDataStaysWhole) {
    Load(EverythingFile());
    const auto lines = EventLines(*song, 1);
    // The last event of the track is the open note, so the system exclusive is the one before it.
    const std::string& sysex = lines[lines.size() - 2];
    // 100000 data bytes and the closing F7 as hex pairs, after six fields.
    EXPECT_EQ(sysex.size() - sysex.rfind('\t') - 1, 2 * 100001u);
    const auto conductor = EventLines(*song, 0);
    // Quote and backslash each occur once in every 95 characters. 70000 is 736 full rounds and 80
    // characters that contain both again, so 2 * 737 = 1474 characters are escaped and the field
    // is 71476 long.
    size_t escaped = 0;
    for (int i = 0; i < 70000; ++i) {
        const char c = static_cast<char>(' ' + i % 95);
        if (c == '"' || c == '\\') ++escaped;
    }
    EXPECT_EQ(conductor.back().size() - conductor.back().rfind('\t') - 1, 70000u + 2 + escaped)
        << "70000 characters in quotes, quotes and backslashes escaped";
}

TEST_F(SmfWriter, SaveKeepsTheOldFileAsItsBackup) {
    const std::string path = dir.File("song.mid");
    const auto original = Smf(1, 96, {kEmpty, kNote});
    testing::WriteFile(path, original);
    // One track more than the file on disk, so the old and the new content cannot be mistaken for
    // each other.
    Load(Smf(1, 96, {kEmpty, kNote, kNote}));
    ASSERT_EQ(SaveSong(*song, path), 0);
    EXPECT_EQ(ReadFile(dir.File("song.bak")), original);
    // The full listing of the folder also shows that a save leaves no temporary file behind.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"song.bak", "song.mid"}));
    EXPECT_EQ(song->fileName, path);
    EXPECT_FALSE(song->songChanged);
    const auto first = ReadFile(path);

    // The next save replaces the backup with what the file held before it.
    song->tracks[1].changed = 1;
    song->tracks[1].name = "Renamed";
    ASSERT_EQ(SaveSong(*song, path), 0);
    EXPECT_EQ(ReadFile(dir.File("song.bak")), first);
    auto back = NewSongPtr();
    ASSERT_EQ(OpenSong(*back, path), 0);
    EXPECT_EQ(back->tracks[1].name, "Renamed");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"song.bak", "song.mid"}));
}

TEST_F(SmfWriter, SaveWithoutBackupOption) {
    options.useBAK = 0;
    const std::string path = dir.File("song.mid");
    testing::WriteFile(path, Smf(1, 96, {kNote}));
    Load(Smf(1, 96, {kEmpty, kNote}));
    ASSERT_EQ(SaveSong(*song, path), 0);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.mid"});
    // The second save goes to a path where no file exists yet, so there is nothing to replace and
    // the folder gains just the new file.
    ASSERT_EQ(SaveSong(*song, dir.File("new.mid")), 0);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"new.mid", "song.mid"}));
}

TEST_F(SmfWriter, SaveThroughALinkReplacesTheFileItNames) {
    const std::string real = dir.File("real.mid");
    const std::string link = dir.File("link.mid");
    testing::WriteFile(real, Smf(1, 96, {kNote}));
    std::filesystem::create_symlink(real, link);
    options.useBAK = 0;
    Load(Smf(1, 96, {kEmpty, kNote}));
    ASSERT_EQ(SaveSong(*song, link), 0);
    // is_symlink looks at the link without following it. A save that put its new file in place of
    // the given path would have turned the link into a plain file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // The real file started with one track; two chunks show that the new content went through the
    // link.
    EXPECT_EQ(Chunks(ReadFile(real)).size(), 2u);
}

TEST_F(SmfWriter, FailedSaveLeavesFileAndSongAsTheyWere) {
    struct Case {
        const char* name;
        std::string path;
        std::string text;
    };
    std::filesystem::create_directory(dir.File("folder"));
    // The first two paths already fail when the file is created. /dev/full can be opened but
    // refuses data with a no-space error, so it reaches the message about writing. The second line
    // of each text is the system's own.
    const Case cases[] = {
        {"folder missing", dir.File("none/song.mid"),
         "An error occured while trying to create the file: " + dir.File("none/song.mid") +
             "\nNo such file or directory"},
        {"target is a folder", dir.File("folder"),
         "An error occured while trying to create the file: " + dir.File("folder") +
             "\nIs a directory"},
        {"device without room", "/dev/full",
         "An error occured while writing the song to the file: /dev/full\nNo space left on "
         "device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(Smf(1, 96, {kEmpty, kNote}));
        // A name and a set flag that a successful save would both replace, so that any early
        // update of the song shows up after the failure.
        song->fileName = "before.mid";
        song->songChanged = true;
        const std::string before = Dump(*song);
        EXPECT_EQ(SaveSong(*song, c.path), 1);
        EXPECT_EQ(song->messages.Texts(), std::vector<std::string>{c.text});
        EXPECT_TRUE(song->songChanged);
        EXPECT_EQ(song->fileName, "before.mid");
        EXPECT_EQ(Dump(*song), before);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"folder"}) << "no file left behind";
    }
}

TEST_F(SmfWriter, BackupThatCannotBeMadeStopsTheSave) {
    const std::string path = dir.File("song.mid");
    const auto original = Smf(1, 96, {kNote});
    testing::WriteFile(path, original);
    // A folder that has the backup's name keeps the backup from being created. The save has to
    // give up before it touches the song file.
    std::filesystem::create_directory(dir.File("song.bak"));
    Load(Smf(1, 96, {kEmpty, kNote}));
    song->songChanged = true;
    EXPECT_EQ(SaveSong(*song, path), 1);
    EXPECT_EQ(song->messages.Texts(),
              std::vector<std::string>{"An error occured while trying to create the file: " +
                                       dir.File("song.bak") + "\nIs a directory"});
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"song.bak", "song.mid"}));
    EXPECT_TRUE(song->songChanged);
}

// Lets files grow only to a few kilobytes while it lives, so that a write runs short. Root
// writes into read-only folders; a file size limit stops it all the same.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Exceeding the limit raises SIGXFSZ, whose default action ends the process. Once it is
        // ignored, the write returns with the error "File too large" instead.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without special rights.
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit goes back first and the signal handler second, so there is no moment in which the
    // low limit is paired with the signal's default action.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

  private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(SmfWriter, ShortWriteKeepsTheOldFile) {
    const std::string path = dir.File("song.mid");
    const auto original = Smf(1, 96, {kNote});
    testing::WriteFile(path, original);
    std::string body;
    // 2000 rounds of 8 bytes make about 16000 bytes of events, far beyond the 4096 the limit
    // allows.
    for (int i = 0; i < 2000; ++i) body += "00 90 3C 40 01 80 3C 00 ";
    Load(Smf(1, 96, {kEmpty, body + kEmpty}));
    song->songChanged = true;
    int result = 0;
    {
        // The limit holds for the whole process, test output included, so it covers the save
        // alone; the result is kept outside the block and checked once the limit is gone.
        FileSizeLimit limit(4096);
        result = SaveSong(*song, path);
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(song->messages.Texts(),
              std::vector<std::string>{"An error occured while writing the song to the file: " +
                                       path + "\nFile too large"});
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.mid"});
    EXPECT_TRUE(song->songChanged);
}

// The check only says what must be asked and told; answering it is the caller's, and a save
// after it writes whatever the song holds.
TEST_F(SmfWriter, TheCheckBeforeSavingListsItsQuestionsAndWarnings) {
    const std::string tempo = "00 FF 51 03 07 A1 20  00 FF 2F 00";
    const std::string mci = "00 FF 7F 0B 00 00 5B 00 70 6C 61 79 20 78 00  00 FF 2F 00";
    const auto askTempo = [](int track) {
        return "Tempo & Time Signature events are in track " + std::to_string(track) +
               " and these should only be in track zero.  This means the file won't conform to "
               "the MIDI file specification, and may not be usable in other programs.  Save "
               "Anyway?";
    };
    const std::string askTrackZero =
        "Track Zero shouldn't contain any MIDI events and it does.  This means the file won't "
        "conform to the MIDI file specification, and may not be usable in other programs.  Save "
        "anyway?";
    const std::string specific =
        "Warning: Track 1 contains Cantabrix specific events.  These will not be understood by "
        "other programs, although the file should be loadable.";
    struct Case {
        const char* name;
        std::vector<std::string> tracks;
        bool warnFile;
        std::vector<std::string> questions;
        std::vector<std::string> warnings;
    };
    // Track numbers in the texts count from zero. Tempo questions come in track order, and the one
    // about track zero follows them although its track is first. A song with a single track may
    // hold notes in track 0 without a question.
    const Case cases[] = {
        {"tempo outside track 0", {kEmpty, kNote, tempo}, true, {askTempo(2)}, {}},
        {"notes in track 0", {kNote, kNote}, true, {askTrackZero}, {}},
        {"both, tracks in order",
         {kNote, tempo, tempo},
         true,
         {askTempo(1), askTempo(2), askTrackZero},
         {}},
        {"notes in the only track", {kNote}, true, {}, {}},
        {"program-specific events", {kEmpty, mci}, true, {}, {specific}},
        {"file warnings off", {kNote, tempo, tempo}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("checked.mid");
        // All cases share one path. Removing the file, which is no error when it does not exist,
        // makes the exists check below speak for this case's save.
        std::filesystem::remove(path);
        options.warnFile = 0;
        Load(Smf(1, 96, c.tracks));
        // The case's value is set after loading, so it governs the check and not the reading of
        // the file.
        options.warnFile = c.warnFile;
        const SaveCheck check = CheckSongBeforeSave(*song);
        std::vector<std::string> questions;
        for (const ReportMessage& q : check.questions) {
            EXPECT_EQ(q.kind(), ReportMessage::Kind::YesNo);
            questions.push_back(q.Text());
        }
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(check.warnings.Texts(), c.warnings);
        // The questions are still unanswered, yet the save succeeds and adds no message: asking is
        // separate from writing.
        EXPECT_EQ(SaveSong(*song, path), 0);
        EXPECT_TRUE(song->messages.Texts().empty());
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

TEST_F(SmfWriter, BackupNameReplacesTheExtension) {
    struct Case {
        const char* path;
        const char* backup;
    };
    // Only an extension of the last path component is replaced: the dot in the folder b.v2 does
    // not count, and neither does the one that starts .hidden, so both names get .bak added. A
    // name ending in .bak maps to itself.
    const Case cases[] = {
        {"song.mid", "song.bak"},
        {"/a/b/song.MFF", "/a/b/song.bak"},
        {"/a/b.v2/song", "/a/b.v2/song.bak"},
        {"/a/.hidden", "/a/.hidden.bak"},
        {"song.bak", "song.bak"},
    };
    for (const Case& c : cases) EXPECT_EQ(BackupName(c.path), c.backup) << c.path;
}

}  // namespace
}  // namespace cx
