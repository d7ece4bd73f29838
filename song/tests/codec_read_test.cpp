// Reading a PackedStream: the events ToNote makes of it, and the summary ScanTrack takes.
#include <gtest/gtest.h>

#include "song/codec.h"
#include "song/tests/codec_test_support.h"
#include "song/undo.h"

namespace cx::testing_codec {
namespace {

// One stream, written as hex text, and the events it must become. Each event in the stream opens
// with the time since the previous one, while the expected events carry absolute times in decimal.
// In SameKeyTwiceEndsFirstNoteFirst two notes start at 0 and their ends come at 10 and 20, so the
// earlier note gets length 10 and the later one 20.
struct DecodeCase {
    const char* name;
    const char* stream;
    std::vector<std::string> events;
    bool useBank = true;
};

// GoogleTest finds this by its name and prints the case's name in a failure instead of the raw
// bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class ToNoteCases : public CodecTest, public ::testing::WithParamInterface<DecodeCase> {};

// The option must be set before Expand, since decoding depends on it. A tempo's expected value is
// 6,000,000,000 divided by the microseconds per quarter note: 07 A1 20 is 500000 and gives 12000,
// or 120.00 beats per minute. One microsecond would give 6,000,000,000, so that value stops at
// 4294967295.
TEST_P(ToNoteCases, DecodesTheStream) {
    options.useBank = GetParam().useBank;
    EXPECT_EQ(Expand(1, GetParam().stream), GetParam().events);
}

// Times, status, data1, data2, value: a note's value is its length.
const DecodeCase kDecodeCases[] = {
    {"SameKeyTwiceEndsFirstNoteFirst",
     "00 90 3C 40  00 90 3C 50  0A 80 3C 00  0A 80 3C 00  00 FF 2F 00",
     {"0 90 3C 40 10", "0 90 3C 50 20"}},
    {"VelocityZeroIsANoteEnd", "00 91 40 7F  30 91 40 00  00 FF 2F 00", {"0 91 40 7F 48"}},
    {"NoteWithoutEndStopsAtNextSameKey",
     "00 90 3C 40  10 90 3E 40  50 90 3C 40  20 FF 2F 00",
     {"0 90 3C 40 96", "16 90 3E 40 112", "96 90 3C 40 32"}},
    {"OtherChannelIsNotTheSameKey",
     "00 90 3C 40  10 91 3C 40  10 81 3C 00  10 FF 2F 00",
     {"0 90 3C 40 48", "16 91 3C 40 16"}},
    // The controller stays, after the notes it ended (which say so in their flags).
    {"AllNotesOffEndsOnlyItsChannel",
     "00 90 3C 40  00 40 40  00 91 3C 40  10 B0 7B 00  10 81 3C 00  00 FF 2F 00",
     {"0 90 3C 40 16 flags 64", "0 90 40 40 16 flags 64", "0 91 3C 40 32", "16 B0 7B 00 0"}},
    // Values: 2147483648 bank as read, + 256 with controller 32 (its value in the low bits),
    // + 512 when controller 32 came first.
    {"BankSelectFoldsIntoProgram",
     "00 B0 00 05  00 B0 20 00  00 C0 10  00 FF 2F 00",
     {"0 C0 10 05 2147483904"}},
    {"BankLsbFirstAndAlone",
     "00 B0 20 03  00 B0 00 01  00 C0 05  10 B0 20 07  00 C0 06  00 FF 2F 00",
     {"0 C0 05 01 2147484419", "16 C0 06 FF 2147483911"}},
    // Another channel's event between them keeps the bank select where it stood, so that the
    // order of everything at that time is written back as read.
    {"AnotherChannelBetweenKeepsTheBankSelect",
     "00 B1 00 05  00 C0 10  00 C1 11  00 FF 2F 00",
     {"0 B1 00 05 0", "0 C0 10 FF 0", "0 C1 11 FF 0"}},
    // Only the bank selects just before a program change, at its time, belong to it.
    {"BankSelectsNotJustBeforeAProgramStay",
     "00 B0 00 05  10 C0 10  00 B0 00 06  00 B0 07 64  00 C0 11  00 B0 00 07  00 B0 20 01  "
     "00 FF 2F 00",
     {"0 B0 00 05 0", "16 C0 10 FF 0", "16 B0 00 06 0", "16 B0 07 64 0", "16 C0 11 FF 0",
      "16 B0 00 07 0", "16 B0 20 01 0"}},
    {"TempoKeepsItsMicroseconds",
     "00 FF 51 03 0A 2C 2B  00 FF 51 03 07 A1 20  00 FF 2F 00",
     {"0 00 2B 2C 8999", "0 00 00 00 12000"}},
    {"KeySignaturesStayWhereTheyStood",
     "00 FF 59 02 FD 01  10 FF 59 02 02 00  00 FF 2F 00",
     {"0 50 FD 01 0", "16 50 02 00 0"}},
    {"WithoutBankSelectControllersStay",
     "00 B0 00 05  00 B0 20 00  00 C0 10  00 FF 2F 00",
     {"0 B0 00 05 0", "0 B0 20 00 0", "0 C0 10 FF 0"},
     false},
    {"RunningStatusSurvivesMetaAndSysEx",
     "00 90 3C 40  10 FF 06 01 41  00 F0 01 F7  10 3C 00  00 FF 2F 00",
     {"0 90 3C 40 32", "16 20 06 00 1", "16 F0 F0 00 2"}},
    {"TempoAndTimeSignatures",
     "00 FF 51 03 07 A1 20  00 FF 58 04 06 03 18 0C  78 FF 58 04 03 02 18 08  00 FF 2F 00",
     {"0 00 00 00 12000", "0 10 06 03 0", "120 10 03 02 0"}},
    // Fast tempos keep every digit: 700 and 6666.66 beats per minute, and the fastest a
    // stream can name, which the value holds as far as 32 bits go.
    {"FastTemposStayWhole",
     "00 FF 51 03 01 4E D2  00 FF 51 03 00 23 28  00 FF 51 03 00 00 02  00 FF 51 03 00 00 01"
     "  00 FF 2F 00",
     {"0 00 00 00 70000", "0 00 00 00 666666", "0 00 00 00 3000000000", "0 00 00 00 4294967295"}},
    {"WaveEventsAndMciCommands",
     "00 FF 7F 06 00 00 5B 10 02 01  00 FF 7F 06 00 00 5B 11 02 01  "
     "00 FF 7F 07 00 00 5B 03 61 62 00  00 FF 7F 0C 00 00 5B 20 01 02 01 00 00 00 00 00  "
     "00 FF 2F 00",
     {"0 40 00 00 258", "0 30 03 00 1"}},
    {"ChannelMessagesKeepTheirBytes",
     "00 A2 3C 10  00 B2 07 64  00 C2 05  00 D2 33  00 E2 00 40  00 FF 2F 00",
     {"0 A2 3C 10 0", "0 B2 07 64 0", "0 C2 05 FF 0", "0 D2 33 00 0", "0 E2 00 40 0"}},
    // Real-time and system bytes go with the data bytes MIDI gives them; the running status
    // stays.
    {"SystemBytesArePassedOver",
     "00 90 3C 40  10 F8  00 3E 40  10 F2 01 02  00 F1 05  00 3C 00  00 3E 00  00 FF 2F 00",
     {"0 90 3C 40 32", "16 90 3E 40 16"}},
    {"DataByteWithoutStatusEndsTheStream", "00 3C 40  00 90 3C 40  00 FF 2F 00", {}},
    {"NothingAfterEndOfTrack", "00 90 3C 40  08 FF 2F 00  00 90 3E 40", {"0 90 3C 40 8"}},
    {"TruncatedEventIsDropped", "00 90 3C 40  10 90 3E", {"0 90 3C 40 16"}},
    {"TimesStopAtTheLastTickInsteadOfWrapping",
     "8F FF FF FF 7F B0 07 10  8F FF FF FF 7F B0 07 20  10 B0 07 30  00 FF 2F 00",
     {"4294967295 B0 07 10 0", "4294967295 B0 07 20 0", "4294967295 B0 07 30 0"}},
};

// Case names become part of the test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Codec, ToNoteCases, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The length itself is not stored. A text gains a closing zero, so Hello takes 6 bytes, while the
// system exclusive data stays at its 2 bytes. The MCI event drops 00 00 5B 00 from its 9 bytes and
// keeps the other 5.
TEST_F(CodecTest, LongDataHoldsTheBytesAfterTheLength) {
    const auto events = Expand(1,
                               "00 FF 05 05 48 65 6C 6C 6F  00 F7 02 43 F7  "
                               "00 FF 7F 09 00 00 5B 00 70 6C 61 79 00  00 FF 2F 00");
    ASSERT_EQ(events.size(), 3u);
    const Event* e = T(1).noteData();
    EXPECT_EQ(LongText(1, e[0].value), std::string("Hello\0", 6));
    EXPECT_EQ(e[1].data1, 0xF7);
    EXPECT_EQ(LongText(1, e[1].value), "\x43\xF7");
    EXPECT_EQ(LongText(1, e[2].value), std::string("play\0", 5));
}

TEST_F(CodecTest, NamesAreTakenOnceAtTimeZero) {
    const char* stream =
        "00 FF 03 04 4C 65 61 64  00 FF 04 05 50 69 61 6E 6F  00 FF 03 03 54 77 6F  "
        "10 FF 01 02 48 69  00 FF 2F 00";
    const auto events = Expand(1, stream);
    EXPECT_EQ(T(1).name, "Lead");
    EXPECT_EQ(T(1).instrument, "Piano");
    // The second name at time 0 and the later text stay events.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "0 20 03 00 " + std::to_string(T(1).noteData()[0].value));
    EXPECT_EQ(LongText(1, T(1).noteData()[0].value), std::string("Two\0", 4));
    EXPECT_EQ(T(1).eventCount, 2u);

    // Without the names flag every text is an event.
    std::vector<Event> notes(10);
    const auto bytes = Hex(stream);
    // The two names taken above now count as events too, which makes four: Lead, Piano, Two and
    // Hi.
    EXPECT_EQ(ToNote(*song, notes.data(), 10, bytes.data(), bytes.data() + bytes.size(), false, 1),
              4);
}

TEST_F(CodecTest, ToNoteFailures) {
    const auto bytes = Hex("00 90 3C 40  00 90 3E 40  00 FF 2F 00");
    std::vector<Event> notes(1);
    EXPECT_EQ(ToNote(*song, notes.data(), 1, bytes.data(), bytes.data() + bytes.size(), true, 1),
              -1);
    EXPECT_TRUE(song->messages.Texts().empty());

    EXPECT_EQ(ToNote(*song, notes.data(), 1, nullptr, bytes.data(), true, 1), -1);
    EXPECT_EQ(
        song->messages.Texts(),
        std::vector<std::string>{"An error occured trying to open the memory file in the routine "
                                 "ToNote"});
}

TEST_F(CodecTest, LongDataThatCannotBeAllocatedLeavesTheEventEmpty) {
    // Refuses just the 6 bytes that Hello and its zero need; A needs 2 and passes. The first event
    // is left with value 0, meaning no block, and the second gets handle 1, so the refusal used up
    // no handle.
    SetAllocationGate([](size_t bytes) { return bytes != 6; });
    const auto events = Expand(1, "00 FF 05 05 48 65 6C 6C 6F  00 FF 05 01 41  00 FF 2F 00");
    EXPECT_EQ(events, (std::vector<std::string>{"0 20 05 00 0", "0 20 05 00 1"}));
}

TEST_F(CodecTest, ExpandingInsideAnUndoBracketLeavesUndoAlone) {
    // The pool is brand new, so undo must not be asked to keep it: asking about a track it has
    // not seen would end the program.
    SetStream(2, "00 FF 06 01 41  00 F0 01 F7  00 FF 2F 00");
    UndoBegin(*song, false);
    EXPECT_NO_THROW(EXPECT_EQ(ExpandTrack(*song, 2), 0));
    UndoEnd(*song);
    EXPECT_EQ(T(2).noteCount, 2u);
    EXPECT_EQ(T(2).subHeap->BlockCount(), 2u);
}

// A missing stream counts as success: the track still gets a pool and an array with room for 100
// events.
TEST_F(CodecTest, ExpandTrackWithoutStreamGivesAnEmptyArray) {
    EXPECT_EQ(ExpandTrack(*song, 3), 0);
    ASSERT_TRUE(T(3).notes.has_value());
    EXPECT_EQ(T(3).noteCapacity(), 100u);
    EXPECT_EQ(T(3).noteCount, 0u);
    EXPECT_NE(T(3).subHeap, nullptr);
}

TEST_F(CodecTest, ExpandTrackFailsWhenTheArrayCannotBeHad) {
    SetStream(1, "00 90 3C 40  10 80 3C 00  00 FF 2F 00");
    // Refuses the array by its exact size of 100 events, the capacity an empty track gets as well.
    // If that minimum changes, this number must follow, or the gate lets the array through.
    SetAllocationGate([](size_t bytes) { return bytes != 100 * sizeof(Event); });
    EXPECT_EQ(ExpandTrack(*song, 1), 1);
    EXPECT_FALSE(T(1).notes.has_value());
}

// --- ScanTrack ---

TEST_F(CodecTest, ScanTrackSummary) {
    SetStream(1,
              "00 FF 03 04 4C 65 61 64  00 FF 21 01 05  "
              "00 FF 7F 0C 00 00 5B 20 FE 03 02 00 F0 00 00 00  "  // adjustments
              "00 B0 00 07  00 C0 10  00 90 3C 40  00 40 40  00 45 40  10 80 3C 00  "
              "00 90 30 40  10 3C 00  10 C0 11  00 F0 01 F7  00 FF 01 01 41  "
              "00 FF 7F 06 00 00 5B 10 00 00  00 FF 7F 05 00 00 5B 0F 00  10 FF 2F 00");
    ScanTrack(*song, 1);
    const Track& t = T(1);
    EXPECT_EQ(t.name, "Lead");
    EXPECT_EQ(t.port, 5);
    EXPECT_EQ(t.transpose, -2);
    EXPECT_EQ(t.velocityAdjust, 3);
    EXPECT_EQ(t.loops, 2);
    EXPECT_EQ(t.delay, 240);
    // B0, two C0, four note-ons, F0, text, WAVE, MCI 0x0F.
    EXPECT_EQ(t.eventCount, 11u);
    EXPECT_EQ(t.endTime, 0x40u);
    EXPECT_EQ(t.contentFlags,
              kContentText | kContentSysEx | kContentChannel | kContentSpecific | kContentWave);
    EXPECT_EQ(t.channelMode, kOneChannel);
    EXPECT_EQ(t.channel, 0);
    EXPECT_EQ(t.program, kSeveralPrograms);
    EXPECT_EQ(t.bank, 7);
    EXPECT_EQ(t.lowKey, 0x30);
    EXPECT_EQ(t.highKey, 0x45);
    EXPECT_EQ(t.polyphony, 3);
    EXPECT_TRUE(song->messages.Texts().empty());
}

// A channel set by the user survives a scan that finds no channel events, but gives way to a
// channel found in the stream. With several channels the first one found is kept: 93 and then 84
// leaves 3.
TEST_F(CodecTest, ScanTrackChannelModes) {
    struct Case {
        const char* stream;
        uint8_t modeBefore;
        uint8_t mode;
        uint8_t channel;
    };
    const Case cases[] = {
        {"00 FF 2F 00", kOneChannel, kNoChannelEvents, 0},
        {"00 FF 2F 00", kUserChannel, kUserChannel, 9},
        {"00 93 3C 40  00 3C 00  00 FF 2F 00", kUserChannel, kOneChannel, 3},
        {"00 93 3C 40  00 84 3C 00  00 FF 2F 00", kNoChannelEvents, kSeveralChannels, 3},
    };
    for (const Case& c : cases) {
        SetStream(1, c.stream);
        T(1).channelMode = c.modeBefore;
        // No stream here uses channel 9, so a 9 after the scan is the value left from before.
        T(1).channel = 9;
        ScanTrack(*song, 1);
        EXPECT_EQ(T(1).channelMode, c.mode) << c.stream;
        EXPECT_EQ(T(1).channel, c.channel) << c.stream;
    }
}

TEST_F(CodecTest, ScanTrackZeroTakesTheSongValues) {
    song->songKey = kSongKeyUnknown;
    song->gmMarker = kGmMarkerUndetermined;
    SetStream(0,
              "00 FF 7F 03 00 00 41  "
              "00 FF 7F 10 00 00 5B 21 F0 00 00 00 E0 01 00 00 C0 03 00 00  "
              "00 FF 59 02 FD 01  00 FF 54 05 61 02 03 04 00  "
              "00 FF 58 04 03 02 18 08  00 FF 51 03 07 A1 20  00 FF 2F 00");
    ScanTrack(*song, 0);
    EXPECT_EQ(song->gmMarker, 1);
    EXPECT_EQ(song->wavePrepTime, 240u);
    EXPECT_EQ(song->fromTime, 480u);
    EXPECT_EQ(song->toTime, 960u);
    EXPECT_EQ(song->songKey, 4);
    EXPECT_EQ(song->minorKey, 1);
    EXPECT_EQ(song->smpteStart, (std::array<uint8_t, 4>{0x61, 2, 3, 4}));
    EXPECT_TRUE(song->smpteSet);
    EXPECT_EQ(song->timeSigEventCount, 1u);
    // The key signature is an event of the track as well as the song's key.
    EXPECT_EQ(T(0).eventCount, 3u);
    EXPECT_EQ(T(0).contentFlags, kContentTempoOrTimeSig | kContentSpecific);
    ASSERT_EQ(song->timeSigMap.entries.size(), 1u);
    EXPECT_EQ(song->timeSigMap.entries[0].numerator, 3);
    // A song whose key is known keeps it; only a new song takes the marker.
    SetStream(0, "00 FF 59 02 02 00  00 FF 7F 03 00 00 41  00 FF 2F 00");
    song->gmMarker = 0;
    ScanTrack(*song, 0);
    EXPECT_EQ(song->songKey, 4);
    EXPECT_EQ(song->gmMarker, 0);
}

TEST_F(CodecTest, ScanTrackPassesOverSystemBytesAndStopsAtBadData) {
    struct Case {
        const char* stream;
        const char* message;
        uint32_t events;
    };
    const Case cases[] = {
        // Said once for the track; what follows still counts.
        {"00 90 3C 40  00 F4  00 F8  00 90 3E 40",
         "Bad data in the MIDI File!  Invalid running status byte: F4", 2},
        {"00 FF 05 01 41  00 3C 40", "Bad data in the MIDI File!  Invalid running status byte: 3C",
         1},
    };
    for (const Case& c : cases) {
        host.Clear();
        song->messages.Take();
        SetStream(1, c.stream);
        ScanTrack(*song, 1);
        EXPECT_EQ(song->messages.Texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(T(1).eventCount, c.events);
    }
}

// Every MCI subtype is stored, so the array sized by the count must take them all.
TEST_F(CodecTest, EveryMciSubtypeIsCountedAndStored) {
    std::string stream;
    for (int subtype = 0; subtype < 0x10; ++subtype) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "00 FF 7F 05 00 00 5B %02X 00 ", subtype);
        stream += buffer;
    }
    stream += "00 FF 2F 00";
    std::string big;
    // Cuts off the 11 characters of the closing 00 FF 2F 00, or reading would stop after the first
    // copy. Eight copies of 16 subtypes make 128 events, more than the 100 an empty track has room
    // for, so a fixed minimum would not be enough.
    for (int i = 0; i < 8; ++i) big += stream.substr(0, stream.size() - 11);
    big += "00 FF 2F 00";
    SetStream(1, big);
    ScanTrack(*song, 1);
    EXPECT_EQ(T(1).eventCount, 128u);
    EXPECT_EQ(ExpandTrack(*song, 1), 0);
    EXPECT_EQ(T(1).noteCount, 128u);
}

}  // namespace
}  // namespace cx::testing_codec
