// Recording from the loopback input (stream -1) and of what X28 sends (stream -2), and thru,
// under the virtual clock. Every take is read back as a track body, the way the sequencer reads
// it: delta times, running status, system exclusive, end of track.
#include <chrono>
#include <list>
#include <sstream>
#include <thread>
#include <utility>

#include "engine_test_support.h"

namespace tbtest {
namespace {

struct Event {
    int64_t tick;
    std::string bytes;  // the message as hex text: "90 3C 40", "F0 7E 01 F7", "F7 01 02"
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{" << e.tick << ", " << e.bytes << "}";
}

std::string Hex(const uint8_t* bytes, size_t size) {
    std::ostringstream out;
    static const char* digits = "0123456789ABCDEF";
    for (size_t i = 0; i < size; ++i) {
        if (i) out << ' ';
        out << digits[bytes[i] >> 4] << digits[bytes[i] & 15];
    }
    return out.str();
}

// Reads a take as a Standard MIDI File track body, strictly: every event whole, running status
// cancelled by system-exclusive and meta events, and the end of track as the last four bytes.
std::vector<Event> ReadTake(const std::vector<uint8_t>& body) {
    std::vector<Event> events;
    size_t pos = 0;
    int64_t tick = 0;
    uint8_t running = 0;
    auto quantity = [&](uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4 && pos < body.size(); ++i) {
            const uint8_t b = body[pos++];
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    };
    while (pos < body.size()) {
        uint32_t delta = 0;
        if (!quantity(delta) || pos >= body.size()) break;
        tick += delta;
        const size_t at = pos;
        const uint8_t first = body[pos];
        if (first == 0xFF) {
            if (pos + 3 == body.size() && body[pos + 1] == 0x2F && body[pos + 2] == 0) {
                return events;
            }
            ADD_FAILURE() << "a meta event other than the end of track at " << at;
            return events;
        }
        if (first == 0xF0 || first == 0xF7) {
            ++pos;
            uint32_t length = 0;
            if (!quantity(length) || pos + length > body.size()) break;
            std::vector<uint8_t> message{first};
            message.insert(message.end(), body.begin() + static_cast<ptrdiff_t>(pos),
                           body.begin() + static_cast<ptrdiff_t>(pos + length));
            pos += length;
            running = 0;
            events.push_back(Event{tick, Hex(message.data(), message.size())});
            continue;
        }
        if (first & 0x80) {
            running = first;
            ++pos;
        }
        if (running < 0x80 || running >= 0xF0) {
            ADD_FAILURE() << "a data byte without a status at " << at;
            return events;
        }
        const size_t count = (running & 0xE0) == 0xC0 ? 1 : 2;
        if (pos + count > body.size()) break;
        uint8_t message[3] = {running, body[pos], count == 2 ? body[pos + 1] : uint8_t{0}};
        pos += count;
        events.push_back(Event{tick, Hex(message, 1 + count)});
    }
    ADD_FAILURE() << "the take does not end with an end of track: "
                  << Hex(body.data(), body.size());
    return events;
}

// The messages one loopback output received, as hex text.
std::vector<std::string> SentText(int16_t output) {
    std::vector<std::string> out;
    for (const TbSentMessage& m : Sent(output)) {
        const uint8_t bytes[3] = {static_cast<uint8_t>(m.message),
                                  static_cast<uint8_t>(m.message >> 8),
                                  static_cast<uint8_t>(m.message >> 16)};
        out.push_back(Hex(bytes, (bytes[0] & 0xE0) == 0xC0 ? 2 : 3));
    }
    return out;
}

uint32_t Low32(intptr_t value) {
    return static_cast<uint32_t>(value);
}

// The fixture plays the client's part as the sequencer does: it lends the buffers, collects each
// buffer it gets back (MsgRecordBufferFull) and the rest at MsgRecordEnded, and hands the
// engine's internal notifications back to X31.
class Record : public EngineTest {
  protected:
    struct Take {
        std::vector<TbBlock> lent;  // in the order the engine fills them
        size_t returned = 0;
        std::vector<uint8_t> bytes;
        int64_t endedWith = -1;  // MsgRecordEnded's byte count
        bool giveBack = false;   // lend every returned buffer again, as the sequencer does
        int16_t givenBack = -1;  // X36's result for it
    };

    void SetUp() override {
        EngineTest::SetUp();
        // Thru is one of the settings a claim keeps.
        ASSERT_EQ(X49(TbSwThru, 0), 1);
        current = this;
        window.onSend = OnSend;
    }
    void TearDown() override {
        window.onSend = nullptr;
        current = nullptr;
        // Kept by a claim: back to what the other tests expect.
        X49(TbSwThru, 0);
        X49(TbSwExternalStart, 0);
        X22(TbOptInputBufferSize, 4096);
        EngineTest::TearDown();
    }

    static Take& TakeOf(int16_t stream) { return current->takes_[stream == -1 ? 0 : 1]; }

    TbBlock Block(size_t size) {
        memory_.emplace_back(size, 0xEE);
        return TbBlock{memory_.back().data(), static_cast<uint32_t>(size)};
    }
    void Lend(int16_t stream, size_t size) {
        const TbBlock block = Block(size);
        ASSERT_EQ(X19(block, stream), 1) << LastErrorText();
        TakeOf(stream).lent.push_back(block);
    }
    int16_t Spare(int16_t stream, size_t size) {
        const TbBlock block = Block(size);
        const int16_t result = X36(block, stream, 0);
        if (result == 1) TakeOf(stream).lent.push_back(block);
        return result;
    }
    void Start() {
        start = TbTestNow();
        ASSERT_EQ(X45(), 1) << LastErrorText();
        window.Clear();
        handed_ = 0;
    }
    // Hands every posted MsgEngineInternal back, as the client's window procedure does.
    void HandBack() {
        const std::vector<Received> internal = window.Of(TbMsgEngineInternal);
        for (; handed_ < internal.size(); ++handed_)
            X31(internal[handed_].wParam, internal[handed_].lParam);
    }
    // Stops, completes the stop and releases; returns the take of `stream` as read back.
    std::vector<Event> Stop(int16_t stream = -1) {
        EXPECT_EQ(X27(), 1);
        TbTestAdvance(20);
        EXPECT_EQ(X16(), 1) << LastErrorText();
        return ReadTake(TakeOf(stream).bytes);
    }
    void Feed(uint32_t status, uint32_t data1 = 0, uint32_t data2 = 0) {
        TbTestLoopbackFeed(Msg(status, data1, data2));
    }
    void FeedLong(const std::string& hex) {
        const std::vector<uint8_t> bytes = Bytes(hex);
        TbTestLoopbackFeedLong(bytes.data(), bytes.size());
    }
    // The MsgRecordEcho words of one stream, and their event counts.
    std::vector<std::pair<uintptr_t, uint32_t>> Echoes() {
        std::vector<std::pair<uintptr_t, uint32_t>> out;
        for (const Received& r : window.Of(TbMsgRecordEcho))
            out.emplace_back(r.wParam, Low32(r.lParam));
        return out;
    }

  private:
    static void OnSend(TestWindow&, const Received& r) {
        if (r.message == TbMsgRecordBufferFull) {
            for (Take& take : current->takes_) {
                if (take.returned >= take.lent.size() ||
                    take.lent[take.returned].data != reinterpret_cast<void*>(r.wParam)) {
                    continue;
                }
                const TbBlock block = take.lent[take.returned++];
                const auto* bytes = static_cast<const uint8_t*>(block.data);
                take.bytes.insert(take.bytes.end(), bytes, bytes + r.lParam);
                if (take.giveBack) {
                    take.givenBack = X36(block, &take == &current->takes_[0] ? -1 : -2, 0);
                    if (take.givenBack == 1) take.lent.push_back(block);
                }
                return;
            }
            ADD_FAILURE() << "a buffer that was not lent came back";
        }
        if (r.message == TbMsgRecordEnded) {
            Take& take = TakeOf(static_cast<int16_t>(r.wParam));
            ASSERT_LT(take.returned, take.lent.size());
            const auto* bytes = static_cast<const uint8_t*>(take.lent[take.returned].data);
            take.bytes.insert(take.bytes.end(), bytes, bytes + r.lParam);
            take.endedWith = r.lParam;
        }
    }

    static Record* current;
    Take takes_[2];
    std::list<std::vector<uint8_t>> memory_;
    size_t handed_ = 0;  // internal notifications handed back so far
};

Record* Record::current = nullptr;

constexpr uintptr_t kInputStream = 0xFFFF;  // stream -1 as a 16-bit wParam
constexpr uintptr_t kOwnStream = 0xFFFE;

TEST_F(Record, RemappedNotesAreRecordedAndEchoedOnTheMappedChannelUnderOneStatusByte) {
    uint8_t map[18] = {18, 0};
    for (uint8_t c = 0; c < 16; ++c) map[2 + c] = c;
    map[2] = 4;  // channel 1 to channel 5
    ASSERT_EQ(X51(-1, 0, map, sizeof map), 1);
    Lend(-1, 64);
    Start();
    Feed(0x90, 0x3C, 0x40);
    TbTestAdvance(250);  // 60 ticks at 120 beats per minute
    Feed(0x90, 0x3E, 0x40);
    const std::vector<Event> expected = {{0, "94 3C 40"}, {60, "94 3E 40"}};
    EXPECT_EQ(Stop(), expected);
    EXPECT_EQ(TakeOf(-1).bytes, Bytes("00 94 3C 40  3C 3E 40  00 FF 2F 00"));
    EXPECT_EQ(TakeOf(-1).endedWith, 11);
    const std::vector<std::pair<uintptr_t, uint32_t>> echoes = {{1, 0xFF943C40}, {2, 0xFF943E40}};
    EXPECT_EQ(Echoes(), echoes);
}

TEST_F(Record, NoteOffsAreRecordedButNotCountedAsEvents) {
    Lend(-1, 64);
    Start();
    Feed(0x90, 0x3C, 0x40);
    Feed(0x90, 0x3C, 0x00);
    Feed(0x80, 0x3E, 0x00);
    Feed(0xB0, 0x07, 0x64);
    Feed(0xC0, 0x05);
    const std::vector<Event> expected = {
        {0, "90 3C 40"}, {0, "90 3C 00"}, {0, "80 3E 00"}, {0, "B0 07 64"}, {0, "C0 05"}};
    EXPECT_EQ(Stop(), expected);
    std::vector<uintptr_t> counts;
    for (const auto& echo : Echoes()) counts.push_back(echo.first);
    EXPECT_EQ(counts, (std::vector<uintptr_t>{1, 1, 1, 2, 3}));
}

// Five notes fill a 16-byte buffer exactly (4 + 4 x 3 bytes); two more go to the spare.
struct HandOverCase {
    const char* name;
    bool handBackDuringTheTake;  // X31 gets kind 2 before the stop, else the stop does it
};

class RecordHandOver : public Record, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(RecordHandOver, ATakeFillingOneBufferContinuesInTheSpare) {
    Lend(-1, 16);
    Start();
    ASSERT_EQ(Spare(-1, 16), 1);
    TakeOf(-1).giveBack = GetParam().handBackDuringTheTake;
    for (uint32_t key = 0x3C; key < 0x41; ++key) Feed(0x90, key, 0x40);
    EXPECT_EQ(X37(-1), 0) << "the filled buffer is no longer the current one";
    TbTestAdvance(250);
    Feed(0x90, 0x41, 0x40);
    Feed(0x90, 0x42, 0x40);
    EXPECT_EQ(X37(-1), 6);
    if (GetParam().handBackDuringTheTake) {
        HandBack();
        ASSERT_EQ(window.Of(TbMsgRecordBufferFull).size(), 1u);
        EXPECT_EQ(TakeOf(-1).givenBack, 1) << "the returned buffer is the next spare";
    }
    const std::vector<Event> expected = {{0, "90 3C 40"}, {0, "90 3D 40"}, {0, "90 3E 40"},
                                         {0, "90 3F 40"}, {0, "90 40 40"}, {60, "90 41 40"},
                                         {60, "90 42 40"}};
    EXPECT_EQ(Stop(), expected);
    HandBack();  // a hand-over the stop has done already does nothing
    std::vector<uint16_t> order;
    for (const Received& r : window.All()) {
        if (r.message == TbMsgRecordBufferFull || r.message == TbMsgRecordEnded) {
            order.push_back(r.message);
            EXPECT_TRUE(r.sent);
        }
    }
    EXPECT_EQ(order, (std::vector<uint16_t>{TbMsgRecordBufferFull, TbMsgRecordEnded}));
    EXPECT_EQ(window.Of(TbMsgRecordBufferFull)[0].lParam, 16);
    EXPECT_EQ(TakeOf(-1).endedWith, 10) << "only the second buffer: 6 bytes and the end of track";
    EXPECT_TRUE(window.Of(TbMsgRecordOverflow).empty());
}

INSTANTIATE_TEST_SUITE_P(Record, RecordHandOver,
                         ::testing::Values(HandOverCase{"HandedBackDuringTheTake", true},
                                           HandOverCase{"HandedBackByTheStop", false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(Record, ATakeWithoutASpareEndsAtItsLastWholeEvent) {
    Lend(-1, 16);
    Start();
    // 4 + 3 + 3 bytes leave 6: the next note would leave no room for the end of track.
    for (uint32_t key = 0x3C; key < 0x40; ++key) Feed(0x90, key, 0x40);
    ASSERT_EQ(window.Of(TbMsgRecordOverflow).size(), 1u);
    EXPECT_EQ(window.Of(TbMsgRecordOverflow)[0].wParam, kInputStream);
    // The take stays truncated even once a spare comes.
    ASSERT_EQ(Spare(-1, 16), 1);
    Feed(0x90, 0x41, 0x40);
    const std::vector<Event> expected = {{0, "90 3C 40"}, {0, "90 3D 40"}, {0, "90 3E 40"}};
    EXPECT_EQ(Stop(), expected);
    EXPECT_EQ(TakeOf(-1).endedWith, 14);
    EXPECT_EQ(window.Of(TbMsgRecordOverflow).size(), 1u);
    EXPECT_TRUE(window.Of(TbMsgRecordBufferFull).empty());
}

TEST_F(Record, ATakeThatLostReceivedSystemExclusiveEndsThereAndSaysSo) {
    ASSERT_EQ(X49(TbSwSysexRecording, 1), 1);
    Lend(-1, 2 << 20);  // room for what the engine can hold of it, and more
    Start();
    Feed(0x90, 0x3C, 0x40);
    // 8 MB in one go, before the timer side can take any of it: more than the engine holds for
    // what waits, so the message cannot be recorded whole.
    std::vector<uint8_t> dump(8 << 20, 0x11);
    dump.front() = 0xF0;
    dump.back() = 0xF7;
    TbTestLoopbackFeedLong(dump.data(), dump.size());
    ASSERT_EQ(window.Of(TbMsgRecordOverflow).size(), 1u);
    EXPECT_EQ(window.Of(TbMsgRecordOverflow)[0].wParam, kInputStream);
    EXPECT_EQ(X37(-1), -1) << "the count would pass for a whole take";
    EXPECT_EQ(X13(nullptr, 0), 22);
    Feed(0x90, 0x3E, 0x40);
    // The take keeps what came before the gap, in whole events, and nothing after it.
    const std::vector<Event> take = Stop();
    ASSERT_GE(take.size(), 2u);
    EXPECT_EQ(take.front(), (Event{0, "90 3C 40"}));
    EXPECT_EQ(take[1].bytes.substr(0, 6), "F0 11 ");
    for (size_t i = 2; i < take.size(); ++i) EXPECT_EQ(take[i].bytes.substr(0, 6), "F7 11 ");
    X49(TbSwSysexRecording, 0);
}

TEST_F(Record, TheRecordFilterKeepsProgramChangesOutOfTheTakeWhileThruSendsThem) {
    ASSERT_EQ(X49(TbSwThru, 1), 1);
    ASSERT_EQ(X22(TbOptThruPort, 1), 1);
    ASSERT_EQ(X22(TbOptStagingTypes, 0x10), 1);
    ASSERT_EQ(X22(TbOptRecordFilter, 0), 1);  // record filter: program changes blocked
    Lend(-1, 64);
    Start();
    Feed(0xC0, 0x05);
    TbTestAdvance(250);
    Feed(0x90, 0x3C, 0x40);
    EXPECT_EQ(SentText(1), (std::vector<std::string>{"C0 05", "90 3C 40"}));
    for (const TbSentMessage& m : Sent(1)) EXPECT_EQ(m.sentAt, m.due) << "thru goes out at once";
    const std::vector<Event> expected = {{60, "90 3C 40"}};
    EXPECT_EQ(Stop(), expected);
    EXPECT_EQ(Echoes().size(), 1u);
    // The note thru turned on and nobody turned off goes off with the release.
    EXPECT_EQ(SentText(1), (std::vector<std::string>{"C0 05", "90 3C 40", "90 3C 00"}));
}

TEST_F(Record, ThruGoesOutAtOnceWhileASongPlaysAheadOnTheSamePort) {
    ASSERT_EQ(X49(TbSwThru, 1), 1);  // thru on port 0, where the song plays
    TbTestLoopbackLead(0, 20);
    std::string song;
    for (int i = 0; i < 40; ++i) song += "0A 90 3C 40  00 80 3C 00 ";
    ASSERT_EQ(AddTrack(song + "00 FF 2F 00", 0), 1);
    PlayFor(200);
    const int64_t fed = TbTestNow();
    Feed(0x91, 0x40, 0x50);
    TbSentMessage thru{};
    int64_t songAhead = 0;
    for (const TbSentMessage& m : Sent(0)) {
        if (m.message == Msg(0x91, 0x40, 0x50)) {
            thru = m;
        } else {
            songAhead = std::max(songAhead, m.due);
        }
    }
    EXPECT_EQ(thru.sentAt, fed);
    EXPECT_EQ(thru.due, fed);
    EXPECT_GT(songAhead, fed) << "what the song placed ahead stays where it was";
    StopAndRelease();
}

TEST_F(Record, AChangedChannelMapSilencesWhatThruTurnedOn) {
    ASSERT_EQ(X49(TbSwThru, 1), 1);
    ASSERT_EQ(X22(TbOptThruPort, 1), 1);
    Lend(-1, 64);
    Start();
    Feed(0x90, 0x3C, 0x40);
    uint8_t map[18] = {18, 0};
    for (uint8_t c = 0; c < 16; ++c) map[2 + c] = c;
    ASSERT_EQ(X51(-1, 0, map, sizeof map), 1);
    EXPECT_EQ(SentText(1).size(), 1u) << "the same map changes nothing";
    map[2] = 2;
    ASSERT_EQ(X51(-1, 0, map, sizeof map), 1);
    EXPECT_EQ(SentText(1), (std::vector<std::string>{"90 3C 40", "90 3C 00"}));
    Feed(0x80, 0x3C, 0x00);
    const std::vector<Event> expected = {{0, "90 3C 40"}, {0, "82 3C 00"}};
    EXPECT_EQ(Stop(), expected);
    EXPECT_EQ(SentText(1), (std::vector<std::string>{"90 3C 40", "90 3C 00", "82 3C 00"}));
}

TEST_F(Record, SystemExclusiveIsRecordedOnlyWhileItsRecordingIsOn) {
    ASSERT_EQ(X49(TbSwSysexRecording, 1), 1);
    ASSERT_EQ(X22(TbOptInputBufferSize, 16), 1);
    Lend(-1, 256);
    Start();
    FeedLong("F0 7E 01 F7");
    ASSERT_EQ(X49(TbSwSysexRecording, 0), 1);
    FeedLong("F0 7E 02 F7");
    ASSERT_EQ(X49(TbSwSysexRecording, 1),
              1);  // its input buffer came back: the next one is taken again
    TbTestAdvance(250);
    // 20 bytes arrive as two pieces; the second is written as a continuation.
    FeedLong("F0 41 10 42 12 40 00 7F 00 41 01 02 03 04 05 06 07 08 09 F7");
    Feed(0x90, 0x3C, 0x40);
    ASSERT_EQ(X49(TbSwSysexEchoForm, 1),
              1);  // report recorded system exclusive by its place in the buffer
    const int32_t before = X37(-1);
    FeedLong("F0 01 F7");
    const std::vector<Event> expected = {
        {0, "F0 7E 01 F7"},     {60, "F0 41 10 42 12 40 00 7F 00 41 01 02 03 04 05 06"},
        {60, "F7 07 08 09 F7"}, {60, "90 3C 40"},
        {60, "F0 01 F7"},
    };
    EXPECT_EQ(Stop(), expected);
    const std::vector<std::pair<uintptr_t, uint32_t>> echoes = {
        {1, 0xFFF00000}, {2, 0xFFF00000}, {3, 0xFFF00000}, {4, 0xFF903C40}};
    EXPECT_EQ(Echoes(), echoes);
    const auto recorded = window.Of(TbMsgSysexRecorded);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].wParam, kInputStream);
    EXPECT_EQ(recorded[0].lParam, before + 1) << "after its delta time";
}

TEST_F(Record, SystemExclusiveIsNotTakenWhenItsRecordingIsOffAtTheStart) {
    Lend(-1, 64);
    Start();
    FeedLong("F0 7E 01 F7");
    ASSERT_EQ(X49(TbSwSysexRecording, 1), 1);  // too late: the input buffers were not queued
    FeedLong("F0 7E 02 F7");
    Feed(0x90, 0x3C, 0x40);
    const std::vector<Event> expected = {{0, "90 3C 40"}};
    EXPECT_EQ(Stop(), expected);
}

struct CountInCase {
    const char* name;
    int32_t startPosition;
    int32_t countIn;
    std::vector<int64_t> ticks;  // of notes fed 0, 250, 1000 and 1500 ms after the start
};

class RecordCountIn : public Record, public ::testing::WithParamInterface<CountInCase> {};

TEST_P(RecordCountIn, EventsDuringTheCountInLieBeforeTheStartPositionButNeverBelowZero) {
    ASSERT_EQ(X38(TbCmdStartPosition, 0, GetParam().startPosition), 1);
    ASSERT_EQ(X23(GetParam().countIn, 0, 0, 0), 1);
    Lend(-1, 64);
    Start();
    int64_t now = 0;
    for (const int64_t at : {0, 250, 1000, 1500}) {
        TbTestAdvance(static_cast<uint32_t>(at - now));
        now = at;
        Feed(0x90, 0x3C, 0x40);
    }
    std::vector<int64_t> ticks;
    for (const Event& e : Stop()) ticks.push_back(e.tick);
    EXPECT_EQ(ticks, GetParam().ticks);
}

INSTANTIATE_TEST_SUITE_P(Record, RecordCountIn,
                         ::testing::Values(CountInCase{"FromBar2", 360, 240, {120, 180, 360, 480}},
                                           CountInCase{"FromTheBeginning", 0, 240, {0, 0, 0, 120}}),
                         [](const auto& test) { return std::string(test.param.name); });

// A start that waits for the input: what arrives before it lies at the start position, and a
// song position pointer received meanwhile moves that position.
TEST_F(Record, EventsWhileTheStartWaitsLieAtTheLatestSongPositionPointer) {
    ASSERT_EQ(X49(TbSwExternalStart, 1), 1);
    ASSERT_EQ(X49(TbSwSppResponse, 1), 1);
    ASSERT_EQ(X38(TbCmdStartPosition, 0, 480), 1);
    ASSERT_EQ(AddTrack("00 FF 2F 00", 0), 1);
    Lend(-1, 64);
    Start();
    Feed(0xF2, 4, 0);  // one quarter note in: tick 120
    TbTestAdvance(100);
    Feed(0x90, 0x3C, 0x40);
    Feed(0xFA);
    // The start message stands one clock before the position: 250 ms on is 60 ticks past it.
    TbTestAdvance(250);
    Feed(0x90, 0x3E, 0x40);
    const std::vector<Event> expected = {{120, "90 3C 40"}, {175, "90 3E 40"}};
    EXPECT_EQ(Stop(), expected);
}

TEST_F(Record, RecordedTicksFollowATempoChangeOfThePlayingSong) {
    // 120 beats per minute, then 60 from tick 240 (one second in).
    ASSERT_EQ(AddTrack("00 FF 51 03 07 A1 20  81 70 FF 51 03 0F 42 40  00 FF 2F 00", 0), 1);
    Lend(-1, 64);
    Start();
    int64_t now = 0;
    for (const int64_t at : {500, 1500, 2500}) {
        TbTestAdvance(static_cast<uint32_t>(at - now));
        now = at;
        Feed(0x90, 0x3C, 0x40);
    }
    const std::vector<Event> expected = {{120, "90 3C 40"}, {300, "90 3C 40"}, {420, "90 3C 40"}};
    EXPECT_EQ(Stop(), expected);
}

TEST_F(Record, StreamTwoRecordsWhatX28Sends) {
    ASSERT_EQ(X49(TbSwEchoStream2, 1), 1);
    Lend(-2, 64);
    Start();
    TbTestAdvance(500);
    ASSERT_EQ(X28(0x91, 0x3C, 0x64), 1);
    ASSERT_EQ(X28(0xF8, 0, 0), 1);  // not a track event: sent, never recorded
    TbTestAdvance(250);
    ASSERT_EQ(X28(0x81, 0x3C, 0x00), 1);
    Feed(0x90, 0x40, 0x40);  // the input has no stream of its own here
    const std::vector<Event> expected = {{120, "91 3C 64"}, {180, "81 3C 00"}};
    EXPECT_EQ(Stop(-2), expected);
    const std::vector<std::pair<uintptr_t, uint32_t>> echoes = {{1, 0xFE913C64}, {1, 0xFE813C00}};
    EXPECT_EQ(Echoes(), echoes);
    const auto ended = window.Of(TbMsgRecordEnded);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].wParam, kOwnStream);
    EXPECT_EQ(SentText(0), (std::vector<std::string>{"91 3C 64", "81 3C 00"}));
}

TEST_F(Record, BothStreamsRecordOnTheTimerThread) {
    Lend(-1, 64);
    Lend(-2, 64);
    TbTestUseRealClock();
    ASSERT_EQ(X45(), 1);
    Feed(0x90, 0x3C, 0x40);
    ASSERT_EQ(X28(0x91, 0x3E, 0x40), 1);
    Feed(0x80, 0x3C, 0x00);
    ASSERT_EQ(X28(0x81, 0x3E, 0x00), 1);
    // The stop takes what has arrived and not yet been handled.
    ASSERT_EQ(X27(), 1);
    for (int i = 0; i < 200 && window.Of(TbMsgPlayState).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(X16(), 1);
    TbTestUseVirtualClock(TbTestNow());
    for (const int16_t stream : {int16_t{-1}, int16_t{-2}}) {
        const std::vector<Event> take = ReadTake(TakeOf(stream).bytes);
        ASSERT_EQ(take.size(), 2u);
        EXPECT_EQ(take[0].bytes, stream == -1 ? "90 3C 40" : "91 3E 40");
        EXPECT_EQ(take[1].bytes, stream == -1 ? "80 3C 00" : "81 3E 00");
        EXPECT_LE(take[0].tick, take[1].tick);
    }
}

TEST_F(Record, ReleasingTheEngineEndsTheTake) {
    Lend(-1, 64);
    Start();
    Feed(0x90, 0x3C, 0x40);
    ASSERT_EQ(X10(), 1);
    EXPECT_EQ(ReadTake(TakeOf(-1).bytes), (std::vector<Event>{{0, "90 3C 40"}}));
    EXPECT_EQ(TakeOf(-1).endedWith, 8);
}

TEST_F(Record, TheRecordExportsRefuseWhatTheyCannotDo) {
    auto code = [] { return X13(nullptr, 0); };
    const TbBlock none{nullptr, 64};
    EXPECT_EQ(X19(none, -1), 0);
    EXPECT_EQ(code(), 13);
    for (const int16_t stream : {int16_t{0}, int16_t{-3}, int16_t{1}}) {
        EXPECT_EQ(X19(Block(64), stream), 0);
        EXPECT_EQ(code(), 10);
    }
    EXPECT_EQ(X36(Block(64), -1, 0), 0) << "a spare only while playing";
    EXPECT_EQ(code(), 8);
    EXPECT_EQ(X37(-1), 0) << "no stream: the raw-receive count";
    EXPECT_EQ(code(), 0);

    Lend(-1, 64);
    EXPECT_EQ(X19(Block(64), -1), 0);
    EXPECT_EQ(code(), 12);
    EXPECT_EQ(X37(5), 0);
    EXPECT_EQ(code(), 10);
    Start();
    EXPECT_EQ(X19(Block(64), -2), 0);
    EXPECT_EQ(code(), 11);
    EXPECT_EQ(X36(Block(64), -2, 0), 0) << "stream -2 has no buffer";
    EXPECT_EQ(code(), 10);
    EXPECT_EQ(X36(none, -1, 0), 0);
    EXPECT_EQ(code(), 13);
    EXPECT_EQ(Spare(-1, 64), 1);
    EXPECT_EQ(X36(Block(64), -1, 0), 0);
    EXPECT_EQ(code(), 12);
    StopAndRelease();
    EXPECT_EQ(TakeOf(-1).endedWith, 0) << "nothing recorded, not even an end of track";

    // Without an input device only stream -2 can record.
    ASSERT_EQ(X10(), 1);
    ASSERT_EQ(X34(), 1);
    const std::string outputs = "D0" + LoopbackConfig().substr(LoopbackConfig().find(','));
    ASSERT_EQ(X04(outputs.c_str()), 1) << LastErrorText();
    ASSERT_EQ(X40(window.Handle()), 1);
    EXPECT_EQ(X19(Block(64), -1), 0);
    EXPECT_EQ(code(), 2);
    EXPECT_EQ(X19(Block(64), -2), 1);
    // Leave the engine as the other tests expect it.
    ASSERT_EQ(X10(), 1);
    ASSERT_EQ(X34(), 1);
    ASSERT_EQ(X04(LoopbackConfig().c_str()), 1);
    ASSERT_EQ(X40(window.Handle()), 1);
}

}  // namespace
}  // namespace tbtest
