/*
 * Checks that a block of raw MIDI dump bytes is cut into System Exclusive messages, and that the
 * complete ones become events on track 0, a fixed interval apart. Tests feed bytes to InsertSysEx,
 * or go through ReadSysExFile and ImportSysEx for files, then read the track back with SysExEvents
 * and the shown messages with Texts. The fixture gives each test a new song and default import
 * settings, and removes the allocation gate that some tests set to make memory run out.
 */
#include "files/sysex_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/fixtures/fixture_files.h"
#include "options/settings.h"
#include "song/codec.h"
#include "song/event.h"
#include "song/memory.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "song/testing/said_texts.h"
#include "song/undo.h"

namespace cx {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string kFixtures = std::string(CX_FIXTURE_DIR) + "/syx/";

// The text length is a large enough buffer, since a byte takes at least one character; the
// parser's count then trims it. "F0 F7" starts as 5 bytes and ends as 2.
Bytes Hex(std::string_view text) {
    Bytes bytes(text.size());
    bytes.resize(ParseHexBytes(text, bytes.data(), bytes.size()));
    return bytes;
}

class SysExTest : public ::testing::Test {
  protected:
    void SetUp() override {
        song = std::make_unique<Song>();
        NewSong(*song);
        // The import settings live outside the fixture, so an interval set by one test would
        // otherwise show up in the next.
        SysExImportSettings() = SysExImportValues{};
    }
    void TearDown() override { SetAllocationGate(nullptr); }

    struct Imported {
        uint32_t time;
        Bytes bytes;
        bool operator==(const Imported&) const = default;
    };
    // Collects the track's SysEx events as time and stored bytes. The opening F0 is kept in data1
    // and not in the stored bytes, so a message F0 41 10 F7 comes back as 41 10 F7. The bytes are
    // copied out, so the result stays valid when the song changes.
    std::vector<Imported> SysExEvents(int track) {
        std::vector<Imported> out;
        const Track& t = song->tracks[track];
        for (uint32_t i = 0; t.notes && i < t.noteCount; ++i) {
            const Event& e = (*t.notes)[i];
            if (e.Type() != kTypeSysEx) continue;
            EXPECT_EQ(e.data1, 0xF0);
            const uint8_t* data = LockLong(*song, track, e.value);
            out.push_back({e.time, Bytes(data, data + LongSize(*song, track, e.value))});
        }
        return out;
    }

    std::string WriteFile(const std::string& name, const Bytes& bytes) {
        const auto path = std::filesystem::temp_directory_path() / ("cx_sysex_test_" + name);
        // The stream is a temporary, so the file is closed at the end of this statement and can be
        // read at once.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        written.push_back(path);
        return path.string();
    }

    // Takes the texts away as well, which is why a loop may call it just to drop what an earlier
    // case left.
    std::vector<std::string> Texts() { return testing::TakeTexts(report, *song); }

    Report report;
    std::unique_ptr<Song> song;
    std::vector<std::filesystem::path> written;

  public:
    ~SysExTest() override {
        for (const auto& path : written) std::filesystem::remove(path);
    }
};

TEST_F(SysExTest, EveryCompleteMessageBecomesAnEventAtItsInterval) {
    const uint32_t first = ParseTime(*song, "1.1:000", true);
    ASSERT_EQ(first, 0u);
    const Bytes file = Hex("F0 41 10 F7   F0 43 00 01 F7   F0 7E F7");
    ASSERT_TRUE(InsertSysEx(*song, file, first, 15));
    EXPECT_EQ(SysExEvents(0),
              (std::vector<Imported>{
                  {0, Hex("41 10 F7")}, {15, Hex("43 00 01 F7")}, {30, Hex("7E F7")}}));
    EXPECT_EQ(song->trackCount, 1);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(SysExTest, OnlyCompleteMessagesAreTaken) {
    // A message runs from an F0 to the next F7, and a new F0 before that F7 drops the one begun.
    // In the first case 00 F7 41, 7F 7F and 55 lie outside such a pair and are passed over. F0 F7
    // still counts, with the lone F7 as its bytes.
    const struct {
        const char* label;
        const char* data;
        std::vector<const char*> messages;
    } cases[] = {
        {"bytes between messages", "00 F7 41 F0 01 F7 7F 7F F0 02 F7 55", {"01 F7", "02 F7"}},
        {"the data ends inside a message", "F0 01 F7 F0 02 03", {"01 F7"}},
        {"a message cut short by the next", "F0 01 02 F0 03 F7", {"03 F7"}},
        {"nothing but an F7", "F7 F7", {}},
        {"an empty message", "F0 F7", {"F7"}},
        {"no data", "", {}},
    };
    for (const auto& c : cases) {
        NewSong(*song);
        ASSERT_TRUE(InsertSysEx(*song, Hex(c.data), 10, 5)) << c.label;
        std::vector<Imported> expected;
        uint32_t time = 10;
        for (const char* m : c.messages)
            expected.push_back({std::exchange(time, time + 5), Hex(m)});
        EXPECT_EQ(SysExEvents(0), expected) << c.label;
        // A file without a message makes no track.
        EXPECT_EQ(song->trackCount, c.messages.empty() ? 0 : 1) << c.label;
    }
}

TEST_F(SysExTest, EventsJoinTheTrackInTimeOrder) {
    Event* notes = nullptr;
    ASSERT_EQ(ReserveNotes(*song, 0, 3), 0);
    notes = LockNotes(*song, 0, true);
    notes[0] = Event{0, 0x90, 60, 64, 0, 10};
    notes[1] = Event{20, 0x90, 62, 64, 0, 10};
    song->tracks[0].noteCount = 2;
    UnlockNotes(*song, 0, true);

    // With a start of 10 and an interval of 12 the messages fall at 10 and 22: one between the
    // notes at 0 and 20, one after both. Appending them at the end would break the order.
    ASSERT_TRUE(ImportSysEx(*song, WriteFile("order.syx", Hex("F0 01 F7 F0 02 F7")), 10, 12));
    const Track& t = song->tracks[0];
    ASSERT_EQ(t.noteCount, 4u);
    std::vector<std::pair<uint32_t, uint8_t>> order;
    for (uint32_t i = 0; i < t.noteCount; ++i)
        order.emplace_back((*t.notes)[i].time, (*t.notes)[i].Type());
    EXPECT_EQ(order, (std::vector<std::pair<uint32_t, uint8_t>>{
                         {0, kTypeNote}, {10, kTypeSysEx}, {20, kTypeNote}, {22, kTypeSysEx}}));
    // The import is one undoable change.
    ASSERT_EQ(Undo(*song), 0);
    EXPECT_EQ(song->tracks[0].noteCount, 2u);
}

// Whole files of dumps: the tree's fixtures, and the corpus's where it is.
TEST_F(SysExTest, DumpFilesImportTheirCompleteMessages) {
    Bytes block;
    ASSERT_TRUE(ReadSysExFile(kFixtures + "id-request.syx", block, report));
    ASSERT_TRUE(InsertSysEx(*song, block, 0, 15));
    EXPECT_EQ(SysExEvents(0), (std::vector<Imported>{{0, Hex("7E 7F 06 01 F7")}}));

    // The first of five messages is the only one closed by its F7.
    for (const std::string& file : fixtures::CaseFiles("syx", "unclosed.syx", "RolandJV880.init")) {
        NewSong(*song);
        ASSERT_TRUE(ReadSysExFile(file, block, report));
        ASSERT_TRUE(InsertSysEx(*song, block, 0, 15));
        const std::vector<Imported> jv = SysExEvents(0);
        ASSERT_EQ(jv.size(), 1u) << file;
        // 0x2C is 44 bytes with the F7 but without the F0, so the message takes 45 bytes in the
        // file.
        EXPECT_EQ(jv[0].bytes.size(), 0x2Cu) << file;
    }

    for (const std::string& folder : fixtures::Folders("syx")) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            NewSong(*song);
            ASSERT_TRUE(ReadSysExFile(entry.path().string(), block, report)) << entry.path();
            ASSERT_EQ(block.size(), std::filesystem::file_size(entry.path()));
            ASSERT_TRUE(InsertSysEx(*song, block, 0, 1)) << entry.path();
            // These checks hold for a dump of whatever content: an F0 within the bytes would mean
            // that an unclosed message had been joined to the next.
            for (const Imported& m : SysExEvents(0)) {
                ASSERT_FALSE(m.bytes.empty());
                EXPECT_EQ(m.bytes.back(), 0xF7) << entry.path();
                EXPECT_EQ(std::count(m.bytes.begin(), m.bytes.end(), 0xF0), 0) << entry.path();
            }
        }
    }
    EXPECT_TRUE(Texts().empty());
}

TEST_F(SysExTest, FileProblemsAreReported) {
    const std::string missing =
        (std::filesystem::temp_directory_path() / "no such dump.syx").string();
    const std::string directory = std::filesystem::temp_directory_path().string();
    const std::string big = WriteFile("big.syx", Bytes(5000, 0xF0));
    Bytes block{1};
    EXPECT_FALSE(ReadSysExFile(missing, block, report));
    EXPECT_FALSE(ReadSysExFile(directory, block, report));
    // Refuses requests of 4000 bytes or more, which the 5000 byte file runs into.
    SetAllocationGate([](size_t bytes) { return bytes < 4000; });
    EXPECT_FALSE(ReadSysExFile(big, block, report));
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Cannot find the file " + missing + " to load.",
                                                 "Cannot find the file " + directory + " to load.",
                                                 kMsgSysExFileNoMemory}));
}

TEST_F(SysExTest, ATrackThatCannotGrowIsLeftAsItWas) {
    ASSERT_TRUE(InsertSysEx(*song, Hex("F0 01 F7"), 0, 15));
    // The gate lets through requests below `limit`. The first block is 4000 F0 bytes and closes no
    // message, yet the insert is expected to fail on the room for its events. In the second, 02 F7
    // fits and the 3001 bytes of the next message are refused, so the first has to be taken back.
    const struct {
        const char* label;
        Bytes data;
        size_t limit;
    } cases[] = {
        {"no room for the events", Bytes(4000, 0xF0), 1000},
        // The events fit, the second message's bytes do not.
        {"no room for a message", Hex("F0 02 F7 F0") + Bytes(3000, 0x10) + Hex("F7"), 2000},
    };
    for (const auto& c : cases) {
        Texts();
        SetAllocationGate([limit = c.limit](size_t bytes) { return bytes < limit; });
        EXPECT_FALSE(InsertSysEx(*song, c.data, 100, 15)) << c.label;
        SetAllocationGate(nullptr);
        EXPECT_EQ(Texts(), std::vector<std::string>{kMsgSysExTrackTooBig}) << c.label;
        EXPECT_EQ(SysExEvents(0), (std::vector<Imported>{{0, Hex("01 F7")}})) << c.label;
        // The one block is the message from before the loop; a second would be bytes of the failed
        // insert left behind in the track's heap.
        EXPECT_EQ(song->tracks[0].subHeap->BlockCount(), 1u) << c.label;
    }
}

TEST_F(SysExTest, TimesDoNotWrapToTheStartOfTheSong) {
    // Wrapped, the second and third events would land at ticks 4 and 3. They are held at the
    // last tick a track can hold instead, and every message stays.
    ASSERT_TRUE(InsertSysEx(*song, Hex("F0 01 F7 F0 02 F7 F0 03 F7"), 5, 0xFFFFFFFFu));
    // 5 + 0xFFFFFFFF is 0x100000004, which 32 bits would cut to 4, and one more step would give 3.
    std::vector<uint32_t> times;
    for (const Imported& m : SysExEvents(0)) times.push_back(m.time);
    EXPECT_EQ(times, (std::vector<uint32_t>{5, kOpenEnd - 1, kOpenEnd - 1}));
    EXPECT_EQ(Texts(), std::vector<std::string>{});
}

TEST_F(SysExTest, TheFirstUseProposesAThirtySecondNote) {
    // A thirty-second note is an eighth of a beat: 15 ticks at 120 ticks per beat, 60 at the 480
    // set below. An interval in the settings goes before this, as the 40 shows, and is not scaled
    // to the resolution.
    EXPECT_EQ(ProposeSysExImport(*song).interval, 15u);
    EXPECT_EQ(ProposeSysExImport(*song).firstTime, 0u);
    SysExImportSettings().interval = 40;
    song->ticksPerBeat = 480;
    EXPECT_EQ(ProposeSysExImport(*song).interval, 40u);
    SysExImportSettings() = SysExImportValues{};
    EXPECT_EQ(ProposeSysExImport(*song).interval, 60u);
}

}  // namespace
}  // namespace cx
