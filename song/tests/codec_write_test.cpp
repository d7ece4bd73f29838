// Writing a NoteArray: the bytes ToMidi and OutEvent produce, and PackTrack around them.
#include <gtest/gtest.h>

#include "song/codec.h"
#include "song/tests/codec_test_support.h"

namespace cx::testing_codec {
namespace {

// The port event alone, which is the whole preamble of track 1 while it has no name, instrument or
// adjustments.
constexpr const char* kPort0 = "00 FF 21 01 00";
constexpr const char* kEnd = "00 FF 2F 00";

struct EncodeCase {
    const char* name;
    // What value holds depends on the status. For a tempo it is hundredths of a beat per minute:
    // 12000 gives 6,000,000,000 / 12000 = 500000 microseconds, bytes 07 A1 20. Fractions are
    // dropped, so 70000 gives 85714, and the largest value still gives 1. For a note it is the
    // length in ticks.
    std::vector<Event> events;
    // LongData of the events in order: an event's value k names the k-th string.
    std::vector<std::string> longs;
    const char* body;  // what follows the port of the preamble
    bool useBank = true;
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.name;
}

class ToMidiCases : public CodecTest, public ::testing::WithParamInterface<EncodeCase> {};

TEST_P(ToMidiCases, WritesTheEvents) {
    const EncodeCase& c = GetParam();
    options.useBank = c.useBank;
    // The returned handles are not kept: the table counts on a new track's heap giving out 1, 2
    // and so on in order of allocation.
    for (const std::string& text : c.longs) Long(1, text);
    SetEvents(1, c.events);
    EXPECT_EQ(WriteFile(1), ToHex(Hex(std::string(kPort0) + c.body)));
    EXPECT_TRUE(song->messages.Texts().empty());
}

// Two rules shape the expected bytes. A channel status equal to the last one is left out, as in 0A
// 3C 00 after 90 3C 40, and a meta event ends that, so the next note states 90 again. Delta times
// count from the last event written: in LaterEndOfEarlierNote the ends fall at 10 and 30, hence 05
// and 14. In AllNotesOffStandsForTheEnds the 3C on channel 0 ends at 16 with controller 7B and
// gets no end; 3E ends earlier, at 8, and the other 3C is on another channel, so both keep theirs.
const EncodeCase kEncodeCases[] = {
    {"Tempo", {Ev(0, 0x00, 0, 0, 12000)}, {}, "00 FF 51 03 07 A1 20  00 FF 2F 00"},
    {"FastTempos",
     {Ev(0, 0x00, 0, 0, 70000), Ev(0, 0x00, 0, 0, 4294967295u)},
     {},
     "00 FF 51 03 01 4E D2  00 FF 51 03 00 00 01  00 FF 2F 00"},
    {"SixEight", {Ev(0, 0x10, 6, 3)}, {}, "00 FF 58 04 06 03 18 0C  00 FF 2F 00"},
    {"ThreeFour", {Ev(0, 0x10, 3, 2)}, {}, "00 FF 58 04 03 02 18 08  00 FF 2F 00"},
    {"TextWithoutItsZero",
     {Ev(5, 0x20, 1, 0, 1)},
     {std::string("Hello\0", 6)},
     "05 FF 01 05 48 65 6C 6C 6F  00 FF 2F 00"},
    {"MciCommand",
     {Ev(0, 0x30, 2, 0, 1)},
     {std::string("play\0", 5)},
     "00 FF 7F 09 00 00 5B 02 70 6C 61 79 00  00 FF 2F 00"},
    {"SysExAndEscape",
     {Ev(0, 0xF0, 0xF0, 0, 1), Ev(0, 0xF0, 0xF7, 0, 2)},
     {"\x43\xF7", "\xF8"},
     "00 F0 02 43 F7  00 F7 01 F8  00 FF 2F 00"},
    {"WaveIsPreparedFirst",
     {Ev(0, 0x40, 0, 0, 258)},
     {},
     "00 FF 7F 06 00 00 5B 11 02 01  00 FF 7F 06 00 00 5B 10 02 01  00 FF 2F 00"},
    {"BankSelectUnfolds",
     {Ev(0, 0xC0, 0x10, 5)},
     {},
     "00 B0 20 00  00 00 05  00 C0 10  00 FF 2F 00"},
    {"NoBankNoControllers", {Ev(0, 0xC3, 0x10, 255)}, {}, "00 C3 10  00 FF 2F 00"},
    // Bank selects as they were read: both, in their order, or one of them.
    {"BankAsRead",
     {Ev(0, 0xC0, 0x10, 5, kBankAsRead | kBankLsbPresent | 3),
      Ev(0, 0xC0, 0x11, 6, kBankAsRead | kBankLsbPresent | kBankLsbFirst | 4),
      Ev(0, 0xC0, 0x12, 7, kBankAsRead), Ev(0, 0xC0, 0x13, 255, kBankAsRead | kBankLsbPresent | 1)},
     {},
     "00 B0 00 05  00 20 03  00 C0 10  00 B0 20 04  00 00 06  00 C0 11  00 B0 00 07  00 C0 12  "
     "00 B0 20 01  00 C0 13  00 FF 2F 00"},
    // A tempo as read writes the microseconds it had; an edited one those of its value.
    {"TempoAsReadAndEdited",
     {Ev(0, 0x00, 0x2B, 0x2C, 8999), Ev(0, 0x00, 0x2B, 0x2C, 9000)},
     {},
     "00 FF 51 03 0A 2C 2B  00 FF 51 03 0A 2C 2A  00 FF 2F 00"},
    // Notes an All Notes Off ended get no end of their own while they still end there.
    {"AllNotesOffStandsForTheEnds",
     {Ev(0, 0x90, 0x3C, 0x40, 16, kEndedByAllNotesOffFlag),
      Ev(0, 0x90, 0x3E, 0x40, 8, kEndedByAllNotesOffFlag),
      Ev(0, 0x91, 0x3C, 0x40, 16, kEndedByAllNotesOffFlag), Ev(16, 0xB0, 0x7B, 0)},
     {},
     "00 90 3C 40  00 3E 40  00 91 3C 40  08 90 3E 00  08 91 3C 00  00 B0 7B 00  00 FF 2F 00"},
    {"KeySignature", {Ev(16, 0x50, 0xFD, 1)}, {}, "10 FF 59 02 FD 01  00 FF 2F 00"},
    {"BankIgnoredWithoutBankSelect", {Ev(0, 0xC0, 0x10, 5)}, {}, "00 C0 10  00 FF 2F 00", false},
    {"ChannelMessages",
     {Ev(0, 0xA1, 0x3C, 0x10), Ev(0, 0xB1, 7, 100), Ev(0, 0xD1, 0x33, 0), Ev(0, 0xE1, 0, 0x40)},
     {},
     "00 A1 3C 10  00 B1 07 64  00 D1 33  00 E1 00 40  00 FF 2F 00"},
    {"NoteEndIsAZeroVelocityNoteOn",
     {Ev(0, 0x90, 0x3C, 0x40, 10)},
     {},
     "00 90 3C 40  0A 3C 00  00 FF 2F 00"},
    {"NoteEndsBeforeTheNextEvent",
     {Ev(0, 0x90, 0x3C, 0x40, 5), Ev(10, 0xB0, 7, 100)},
     {},
     "00 90 3C 40  05 3C 00  05 B0 07 64  00 FF 2F 00"},
    {"NoteEndingWithTheNextStartComesFirst",
     {Ev(0, 0x90, 0x3C, 0x40, 10), Ev(10, 0x90, 0x3C, 0x41, 10)},
     {},
     "00 90 3C 40  0A 3C 00  00 3C 41  0A 3C 00  00 FF 2F 00"},
    {"EqualEndsInArrayOrder",
     {Ev(0, 0x90, 0x3C, 0x40, 10), Ev(5, 0x90, 0x3E, 0x40, 5)},
     {},
     "00 90 3C 40  05 3E 40  05 3C 00  00 3E 00  00 FF 2F 00"},
    {"LaterEndOfEarlierNote",
     {Ev(0, 0x90, 0x3C, 0x40, 30), Ev(5, 0x90, 0x3E, 0x40, 5)},
     {},
     "00 90 3C 40  05 3E 40  05 3E 00  14 3C 00  00 FF 2F 00"},
    {"EventWithoutLongDataIsLeftOut",
     {Ev(5, 0x20, 1, 0, 0), Ev(10, 0xB0, 7, 1)},
     {},
     "0A B0 07 01  00 FF 2F 00"},
    {"MetaEventsClearRunningStatus",
     {Ev(0, 0x90, 0x3C, 0x40, 20), Ev(10, 0x20, 1, 0, 1), Ev(10, 0x90, 0x3E, 0x40, 5)},
     {std::string("A\0", 2)},
     "00 90 3C 40  0A FF 01 01 41  00 90 3E 40  05 3E 00  05 3C 00  00 FF 2F 00"},
    {"DataBytesAreKeptTo7Bits", {Ev(0, 0xB0, 0x87, 0xFF)}, {}, "00 B0 07 7F  00 FF 2F 00"},
};

INSTANTIATE_TEST_SUITE_P(Codec, ToMidiCases, ::testing::ValuesIn(kEncodeCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(CodecTest, ZeroLengthNoteEndsOneTickLater) {
    SetEvents(1, {Ev(0, 0x90, 0x3C, 0x40, 0)});
    EXPECT_EQ(WriteFile(1), std::string(kPort0) + " 00 90 3C 40 01 3C 00 00 FF 2F 00");
    // The writer raised the length in the track's own array too, so the event and its written end
    // agree.
    EXPECT_EQ(T(1).noteData()[0].value, 1u);
}

TEST_F(CodecTest, FilePreambleOfTrackZero) {
    song->gmMarker = 1;
    song->waves.push_back(Wave{});
    song->wavePrepTime = 240;
    song->smpteSet = true;
    song->smpteSubFrames = 0x12;
    T(0).name = "Tempo";
    SetEvents(0, {});
    EXPECT_EQ(
        WriteFile(0),
        ToHex(Hex("00 FF 7F 03 00 00 41  "
                  "00 FF 7F 10 00 00 5B 21 F0 00 00 00 00 00 00 00 FF FF FF 7F  "
                  "00 FF 03 05 54 65 6D 70 6F  00 FF 59 02 00 00  00 FF 54 05 60 00 03 00 12  "
                  "00 FF 21 01 00  00 FF 2F 00")));
    // Without marker, waves and offset, with a flat minor key.
    song->gmMarker = 0;
    song->waves.clear();
    song->smpteSet = false;
    // The written key is songKey less 7, counting sharps up and flats down: 4 gives -3, the byte
    // FD. The 01 after it is minorKey.
    song->songKey = 4;
    song->minorKey = 1;
    T(0).name.clear();
    EXPECT_EQ(WriteFile(0), ToHex(Hex("00 FF 59 02 FD 01  00 FF 21 01 00  00 FF 2F 00")));
    // A song read from a file has the key signatures it had and gains none.
    song->songKeySet = false;
    EXPECT_EQ(WriteFile(0), ToHex(Hex("00 FF 21 01 00  00 FF 2F 00")));
    // With songKeySet false the track's own key signatures are written as plain events after the
    // preamble. The second is 480 ticks on, as the two bytes 83 60: 3 * 128 + 96.
    SetEvents(0, {Ev(0, kTypeKeySig, 0x02, 0), Ev(480, kTypeKeySig, 0xFE, 1)});
    EXPECT_EQ(WriteFile(0),
              ToHex(Hex("00 FF 21 01 00  00 FF 59 02 02 00  83 60 FF 59 02 FE 01  00 FF 2F 00")));
}

// The song's own key goes before the track's key signatures and comes back as the key again.
TEST_F(CodecTest, SongKeyComesBackAsTheKey) {
    // 9 less 7 is two sharps, the same as the track's first key signature, so the stream holds
    // that event twice: before the port for the song and after it for the track.
    song->songKey = 9;
    SetEvents(0, {Ev(0, kTypeKeySig, 0x02, 0), Ev(480, kTypeKeySig, 0xFE, 1)});
    ASSERT_EQ(PackTrack(*song, 0), 0);
    EXPECT_EQ(ToHex(*T(0).packed),
              ToHex(Hex("00 FF 59 02 02 00  00 FF 21 01 00  00 FF 59 02 02 00  "
                        "83 60 FF 59 02 FE 01  00 FF 2F 00")));
    ASSERT_EQ(ExpandTrack(*song, 0), 0);
    // Two events and not three: the key signature before the port did not become an event.
    EXPECT_EQ(Events(0), (std::vector<std::string>{"0 50 02 00 0", "480 50 FE 01 0"}));
}

TEST_F(CodecTest, FilePreambleOfOtherTracks) {
    // The marker and the waves are set to show that they add nothing to track 1.
    song->gmMarker = 1;
    song->waves.push_back(Wave{});
    Track& t = T(1);
    t.name = "Bass";
    t.instrument = "Fender";
    t.port = 3;
    // One setting that differs is enough for the adjustments event. Its data after 00 00 5B 20 are
    // transpose 02, velocity 00, loops 01 00 and four bytes of delay, lowest byte first.
    t.transpose = 2;
    SetEvents(1, {});
    EXPECT_EQ(WriteFile(1),
              ToHex(Hex("00 FF 03 04 42 61 73 73  00 FF 04 06 46 65 6E 64 65 72  00 FF 21 01 03  "
                        "00 FF 7F 0C 00 00 5B 20 02 00 01 00 00 00 00 00  00 FF 2F 00")));
}

// A file keeps the track's end of track unless its events go past it; a piece ends with them.
TEST_F(CodecTest, EndOfTrackStaysUnlessEventsGoPastIt) {
    // The note ends at tick 10, so the end of track comes 86 ticks later, 56 in hex, to stay at
    // 96.
    T(1).endOfTrack = 96;
    SetEvents(1, {Ev(0, 0x90, 0x3C, 0x40, 10)});
    EXPECT_EQ(WriteFile(1), ToHex(Hex(std::string(kPort0) + "00 90 3C 40  0A 3C 00  56 FF 2F 00")));
    SetEvents(1, {Ev(0, 0x90, 0x3C, 0x40, 100)});
    EXPECT_EQ(WriteFile(1), ToHex(Hex(std::string(kPort0) + "00 90 3C 40  64 3C 00  00 FF 2F 00")));
    song->fromTime = 0;
    song->toTime = 50;
    SetEvents(1, {Ev(0, 0xB0, 7, 1)});
    EXPECT_EQ(WriteFile(1, StreamForm::Section),
              ToHex(Hex(std::string(kPort0) + "00 B0 07 01  00 FF 2F 00")));
}

// The name goes back as the stream had it (its type and every byte) while it is the name
// shown; an empty name is written when a text at time 0 would otherwise become the name.
TEST_F(CodecTest, NamesAsTheyWereRead) {
    Track& t = T(1);
    t.name = "Piano";
    // The length is given because the text has a zero inside; as a plain literal it would stop
    // after Piano. The name shown matches the part before the zero, so the ten bytes are written
    // back with type 1.
    t.nameText = {1, std::string("Piano\0junk", 10)};
    t.instrument = "";
    t.instrumentText = {4, ""};
    SetEvents(1, {});
    EXPECT_EQ(WriteFile(1), ToHex(Hex("00 FF 01 0A 50 69 61 6E 6F 00 6A 75 6E 6B  00 FF 04 00  " +
                                      std::string(kPort0) + "  00 FF 2F 00")));
    EXPECT_EQ(PreambleTexts(t), 2);
    // The stored bytes no longer match the name, so the new one is written with type 3.
    t.name = "Organ";  // renamed
    t.instrumentText = {};
    Long(1, std::string("Hi\0", 3));
    SetEvents(1, {Ev(0, 0x20, 1, 0, 1)});
    EXPECT_EQ(WriteFile(1), ToHex(Hex("00 FF 03 05 4F 72 67 61 6E  " + std::string(kPort0) +
                                      "  00 FF 01 02 48 69  00 FF 2F 00")));
    t.name.clear();
    t.nameText = {};
    EXPECT_EQ(WriteFile(1), ToHex(Hex("00 FF 03 00  " + std::string(kPort0) +
                                      "  00 FF 01 02 48 69  00 FF 2F 00")));
    EXPECT_EQ(PreambleTexts(t), 1);
    // Without a text at time 0 there is nothing to guard against, and the empty name goes
    // unwritten.
    SetEvents(1, {});
    EXPECT_EQ(PreambleTexts(t), 0);
}

TEST_F(CodecTest, AdjustmentsAreWrittenWhenAnyDiffers) {
    struct Case {
        int8_t transpose, velocity;
        uint16_t loops;
        int32_t delay;
        bool file, piece;
    };
    // Loops of 1, not 0, is the neutral value, so the first row writes no adjustments.
    const Case cases[] = {
        {0, 0, 1, 0, false, false},
        {0, -3, 1, 0, true, true},
        {0, 0, 2, 0, true, true},
        {0, 0, 1, 100, true, false},  // a piece is placed anew, without the delay
    };
    for (const Case& c : cases) {
        Track& t = T(1);
        t.transpose = c.transpose;
        t.velocityAdjust = c.velocity;
        t.loops = c.loops;
        t.delay = c.delay;
        SetEvents(1, {});
        // These four bytes open the data of the adjustments event and tell it from other FF 7F
        // events, such as 5B 11 for waves.
        const bool inFile = WriteFile(1).find("00 00 5B 20") != std::string::npos;
        const bool inPiece =
            WriteFile(1, StreamForm::Section).find("00 00 5B 20") != std::string::npos;
        EXPECT_EQ(inFile, c.file) << int(c.velocity) << " " << c.loops << " " << c.delay;
        EXPECT_EQ(inPiece, c.piece) << int(c.velocity) << " " << c.loops << " " << c.delay;
    }
}

TEST_F(CodecTest, WavePreparationsMergeByTime) {
    song->wavePrepTime = 240;
    // Each wave gets a 5B 11 event 240 ticks before its own 5B 10 event: at 60 for 300 and at 160
    // for 400. The note's end at 100 falls between them, so the written times are 0, 60, 100, 160,
    // 300 and 400, with steps 3C, 28, 3C, 81 0C (140) and 64.
    SetEvents(1, {Ev(0, 0x90, 0x3C, 0x40, 100), Ev(300, 0x40, 0, 0, 1), Ev(400, 0x40, 0, 0, 2)});
    EXPECT_EQ(WriteFile(1),
              ToHex(Hex(std::string(kPort0) +
                        "00 90 3C 40  3C FF 7F 06 00 00 5B 11 01 00  28 90 3C 00  "
                        "3C FF 7F 06 00 00 5B 11 02 00  81 0C FF 7F 06 00 00 5B 10 01 00  "
                        "64 FF 7F 06 00 00 5B 10 02 00  00 FF 2F 00")));
    // Sections carry no preparations.
    song->fromTime = 0;
    EXPECT_EQ(WriteFile(1, StreamForm::Section).find("5B 11"), std::string::npos);
}

TEST_F(CodecTest, SectionHoldsFromUpToTo) {
    song->fromTime = 480;
    song->toTime = 960;
    // The start is included and the end is not, so 480 stays and becomes time 0 while 960 is
    // dropped.
    SetEvents(1, {Ev(0, 0xB0, 7, 1), Ev(480, 0xB0, 7, 2), Ev(960, 0xB0, 7, 3)});
    EXPECT_EQ(WriteFile(1, StreamForm::Section),
              ToHex(Hex("00 FF 21 01 00  00 B0 07 02  00 FF 2F 00")));

    // A note begun inside ends outside; one begun before is not part of it.
    SetEvents(1, {Ev(400, 0x90, 0x30, 0x40, 200), Ev(900, 0x90, 0x3C, 0x40, 200)});
    EXPECT_EQ(WriteFile(1, StreamForm::Section),
              ToHex(Hex("00 FF 21 01 00  83 24 90 3C 40  81 48 3C 00  00 FF 2F 00")));
}

TEST_F(CodecTest, SelectionCountsFromTheFirstSelectedEvent) {
    // The unselected event at 200 is skipped and its time passes into the next step: 300 - 100 =
    // 200 ticks, 81 48.
    SetEvents(1, {Ev(100, 0xB0, 7, 1, 0, kSelectedFlag), Ev(200, 0xB0, 7, 2),
                  Ev(300, 0xB0, 7, 3, 0, kSelectedFlag)});
    EXPECT_EQ(WriteFile(1, StreamForm::Selection),
              ToHex(Hex("00 FF 21 01 00  00 B0 07 01  81 48 07 03  00 FF 2F 00")));
}

TEST_F(CodecTest, ToMidiWritesFromTheOffset) {
    SetEvents(1, {Ev(0, 0xB0, 7, 1)});
    std::vector<uint8_t> out = Hex("4D 54 72 6B 00 00 00 00");
    const uint32_t end = ToMidi(*song, T(1).noteData(), 1, out, 8, 1, StreamForm::File);
    // The result is a position in the buffer and not a count: 8 bytes before, then 5 for the port
    // and 4 each for the controller and the end of track.
    EXPECT_EQ(end, 8u + 13u);
    EXPECT_EQ(ToHex(out), "4D 54 72 6B 00 00 00 00 00 FF 21 01 00 00 B0 07 01 00 FF 2F 00");
}

// --- OutEvent ---

class OutEventTest : public CodecTest {
  protected:
    // The state points at the fixture's song and buffer, so what OutEvent writes can be read
    // through out afterwards.
    OutputState State() {
        OutputState st;
        st.song = song.get();
        st.track = 1;
        st.out = &out;
        return st;
    }
    std::vector<uint8_t> out;
};

TEST_F(OutEventTest, EarlierEventIsWrittenAtTheLastOutputTime) {
    OutputState st = State();
    st.lastTime = 10;
    // Time 5 lies before the last output at 10, and a stream cannot step back, so the event gets
    // delta 0 and lastTime stays at 10.
    OutEvent(st, {5, 0xB0, 7, 100, 0});
    EXPECT_EQ(song->messages.Texts(), std::vector<std::string>{"Event time 5 < output time 10"});
    // Just the first position bytes count, as out is sized ahead in blocks.
    EXPECT_EQ(ToHex(out.data(), st.position), "00 B0 07 64");
    EXPECT_EQ(st.lastTime, 10u);
}

TEST_F(OutEventTest, UnknownStatusStopsTheWriter) {
    OutputState st = State();
    OutEvent(st, {0, 0x60, 0, 0, 0});
    EXPECT_EQ(song->messages.Texts(),
              std::vector<std::string>{"Invalid MIDI status 60 in OutEvent"});
    // The flag stands for more than lack of memory: once it is set, later events are ignored, even
    // valid ones.
    EXPECT_TRUE(st.outOfMemory);
    EXPECT_EQ(st.position, 0u);
    OutEvent(st, {0, 0xB0, 7, 100, 0});
    EXPECT_EQ(st.position, 0u);
}

TEST_F(OutEventTest, BlockGrowsInSteps) {
    OutputState st = State();
    OutEvent(st, {0, 0xFF, 0x2F, 0, 0});
    EXPECT_EQ(out.size(), 1024u);
    const LongHandle h = Long(1, std::string(3000, 'x'));
    OutEvent(st, {0, 0xF0, 0xF0, 0, h});
    // The second 4 is the delta, the status F0 and the length 3000 in two bytes. The 3008 bytes in
    // total need three steps of 1024, and one call takes as many steps as it needs.
    EXPECT_EQ(st.position, 4u + 4u + 3000u);
    EXPECT_EQ(out.size(), 3072u);
}

TEST_F(CodecTest, ToMidiFailsOnAnInvalidStatus) {
    // FF is refused as a stored event, although OutEvent takes it with 2F when called directly to
    // end a track.
    for (uint8_t status : {uint8_t{0x60}, uint8_t{0xFF}}) {
        host.Clear();
        song->messages.Take();
        SetEvents(1, {Ev(0, status, 0x2F, 0)});
        std::vector<uint8_t> out;
        EXPECT_EQ(ToMidi(*song, T(1).noteData(), 1, out, 0, 1, StreamForm::File), 0u);
        char expected[64];
        std::snprintf(expected, sizeof expected, "Invalid MIDI status %02X in OutEvent", status);
        EXPECT_EQ(song->messages.Texts(), std::vector<std::string>{expected});
    }
}

// --- PackTrack ---

TEST_F(CodecTest, PackTrackRebuildsTheStreamAndTheSummary) {
    T(1).name = "Lead";
    // The notes overlap from 60 to 120 on two channels, which gives the polyphony of 2, the end
    // time of 60 + 120 = 180 and kSeveralChannels below.
    SetEvents(1, {Ev(0, 0x90, 0x3C, 0x40, 120), Ev(60, 0x91, 0x40, 0x40, 120)});
    ASSERT_EQ(PackTrack(*song, 1), 0);
    const Track& t = T(1);
    EXPECT_EQ(t.changed, 0);
    ASSERT_TRUE(t.packed.has_value());
    EXPECT_EQ(ToHex(*t.packed), ToHex(Hex("00 FF 03 04 4C 65 61 64  00 FF 21 01 00  "
                                          "00 90 3C 40  3C 91 40 40  3C 90 3C 00  3C 91 40 00  "
                                          "00 FF 2F 00")));
    EXPECT_EQ(t.packed->capacity(), t.packed->size());
    EXPECT_EQ(t.eventCount, 2u);
    EXPECT_EQ(t.endTime, 180u);
    EXPECT_EQ(t.polyphony, 2);
    EXPECT_EQ(t.channelMode, kSeveralChannels);
    EXPECT_EQ(t.name, "Lead");
    EXPECT_TRUE(song->messages.Texts().empty());
    EXPECT_GT(host.waitCursorOn, 0);

    // An unchanged track is left as it is.
    const std::vector<uint8_t> before = *t.packed;
    // Edited without setting changed, so PackTrack leaves the stream alone and it still has 3C.
    T(1).noteData()[0].data1 = 0x30;
    EXPECT_EQ(PackTrack(*song, 1), 0);
    EXPECT_EQ(*T(1).packed, before);
}

TEST_F(CodecTest, PackTrackWithoutMemoryKeepsTheTrack) {
    struct Case {
        const char* name;
        // Asked with a byte count; false refuses the request. NoGrowth refuses whole multiples of
        // 1024, the step the writer's block grows by. A note here takes about six bytes, with
        // step, key and velocity for its start and again for its end, so 20000 of them need about
        // 120000 and the block must grow.
        AllocationGate gate;
        int events;
    };
    // No stream buffer at all; or a buffer that cannot grow past its first size.
    const Case cases[] = {
        {"NoBuffer", [](size_t) { return false; }, 3},
        {"NoGrowth", [](size_t bytes) { return bytes % 1024 != 0; }, 20000},
    };
    for (const Case& c : cases) {
        host.Clear();
        song->messages.Take();
        std::vector<Event> events;
        for (int i = 0; i < c.events; ++i)
            events.push_back(Ev(static_cast<uint32_t>(i) * 10, 0x90, 0x3C, 0x40, 5));
        SetEvents(1, events);
        // Set after SetEvents, which needs memory itself, and cleared before the checks so that
        // the second PackTrack can succeed.
        SetAllocationGate(c.gate);
        EXPECT_EQ(PackTrack(*song, 1), 1) << c.name;
        SetAllocationGate(nullptr);
        EXPECT_EQ(song->messages.Texts(),
                  std::vector<std::string>{"There isn't enough memory available."})
            << c.name;
        EXPECT_EQ(T(1).noteCount, static_cast<uint32_t>(c.events)) << c.name;
        // Still flagged, so the next pack tries again instead of taking no stream as current.
        EXPECT_EQ(T(1).changed, 1) << c.name;
        EXPECT_EQ(PackTrack(*song, 1), 0) << c.name;
        EXPECT_TRUE(T(1).packed.has_value()) << c.name;
    }
}

TEST_F(CodecTest, PackTrackExpandsAPackedOnlyTrackFirst) {
    // A packed stream with no event array; changed is set because an unchanged track would be left
    // alone. The end 80 3C 00 comes back as 3C 00, a note-on with velocity 0 under running status,
    // and a port event is added.
    SetStream(1, "00 90 3C 40  10 80 3C 00  00 FF 2F 00");
    T(1).changed = 1;
    ASSERT_EQ(PackTrack(*song, 1), 0);
    EXPECT_EQ(Events(1), std::vector<std::string>{"0 90 3C 40 16"});
    EXPECT_EQ(ToHex(*T(1).packed),
              ToHex(Hex("00 FF 21 01 00  00 90 3C 40  10 3C 00  00 FF 2F 00")));
}

}  // namespace
}  // namespace cx::testing_codec
