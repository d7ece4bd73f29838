// Under the real clock, where the timer thread drains the output rings at its own pace: what a
// client call sends in a burst reaches the device whole, and a release never takes the tracks
// from a tick that still plays them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "engine_test_support.h"

namespace tbtest {
namespace {

class RealClock : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        TbTestUseRealClock();
    }
    void TearDown() override {
        TbTestLoopbackRefuse(0, false);
        X10();
        TbTestUseVirtualClock(TbTestNow());
        EngineTest::TearDown();
    }

    // Waits until `done` holds, with a deadline that only a hung engine reaches.
    static bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    static size_t Count(int16_t output, const std::function<bool(uint32_t)>& match) {
        size_t n = 0;
        for (const auto& m : Sent(output)) n += match(m.message) ? 1 : 0;
        return n;
    }

    // Waits until every message sent so far is due, so that all of it has sounded.
    static void WaitUntilSounded() {
        int64_t last = 0;
        for (const auto& m : Sent(0)) last = std::max(last, m.due);
        ASSERT_TRUE(WaitFor([&] { return TbTestNow() > last + 2; }));
    }

    // The output takes nothing for a moment, as a device whose buffer is full: a client burst
    // meets full rings at once.
    static std::thread PauseOutput() {
        TbTestLoopbackRefuse(0, true);
        return std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            TbTestLoopbackRefuse(0, false);
        });
    }

    void StopAndWait() {
        ASSERT_EQ(X27(), 1);
        ASSERT_TRUE(WaitFor([&] { return !window.Of(TbMsgPlayState).empty(); }));
    }
};

// 60 notes held on one channel from tick 0, and a controller four beats later.
std::string HeldNotes(int channel) {
    std::string hex;
    char event[16];
    for (int key = 30; key < 90; ++key) {
        std::snprintf(event, sizeof event, "00 %02X %02X 40 ", 0x90 | channel, key);
        hex += event;
    }
    std::snprintf(event, sizeof event, "83 60 %02X 07 64 ", 0xB0 | channel);
    return hex + event + "00 FF 2F 00";
}

TEST_F(RealClock, ReleaseSilencesEveryHeldNoteEvenBeyondTheQueuesRoom) {
    for (int16_t track = 0; track < 3; ++track) ASSERT_EQ(AddTrack(HeldNotes(track), track), 1);
    ASSERT_EQ(X45(), 1) << LastErrorText();
    const auto noteOn = [](uint32_t m) { return (m & 0xF0) == 0x90 && (m >> 16) != 0; };
    const auto noteOff = [](uint32_t m) { return (m & 0xF0) == 0x90 && (m >> 16) == 0; };
    ASSERT_TRUE(WaitFor([&] { return Count(0, noteOn) == 180; }));
    WaitUntilSounded();
    StopAndWait();
    X13(nullptr, 0);
    std::thread device = PauseOutput();
    const int16_t released = X16();
    device.join();
    ASSERT_EQ(released, 1) << LastErrorText();
    ASSERT_TRUE(WaitFor([&] { return Count(0, noteOff) >= 180; }));
    EXPECT_EQ(Count(0, noteOff), 180u);
    EXPECT_EQ(X13(nullptr, 0), 0);
}

TEST_F(RealClock, ABurstToAnOutputThatTakesNothingEndsSoonAndFailsWhatItDropped) {
    // The device's buffer is full and stays full for the whole burst.
    TbTestLoopbackRefuse(0, true);
    X13(nullptr, 0);
    constexpr int kCalls = 140;
    std::vector<int16_t> results;
    std::vector<int16_t> codes;
    const auto begun = std::chrono::steady_clock::now();
    // Each call's message tells which call it was.
    const auto message = [](int i) { return Msg(0xB0, 20 + (i >> 7), i & 0x7F); };
    for (int i = 0; i < kCalls; ++i) {
        const uint32_t m = message(i);
        const auto data1 = static_cast<int16_t>(m >> 8 & 0x7F);
        const auto data2 = static_cast<int16_t>(m >> 16);
        results.push_back(i % 2 == 0 ? X28(0xB0, data1, data2) : X52(0, 0xB0, data1, data2));
        codes.push_back(X13(nullptr, 0));
    }
    const auto took = std::chrono::steady_clock::now() - begun;
    // Far below what the burst cost when each call waited half a second for the output: 70 s.
    EXPECT_LT(took, std::chrono::seconds(15)) << "the burst waited call by call";
    // The queues hold about 127 messages: the calls that found room succeed, and the others had
    // nowhere to put their message and say so.
    std::vector<uint32_t> queued;
    for (int i = 0; i < kCalls; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(codes[i], results[i] == 1 ? 0 : 17);
        if (results[i] == 1) queued.push_back(message(i));
    }
    EXPECT_GE(queued.size(), 120u);
    EXPECT_LE(queued.size(), 130u);
    TbTestLoopbackRefuse(0, false);
    ASSERT_TRUE(WaitFor([&] { return Sent(0).size() >= queued.size(); }));
    std::vector<uint32_t> sent;
    for (const auto& m : Sent(0)) sent.push_back(m.message);
    EXPECT_EQ(sent, queued) << "what a call succeeded with goes out, and nothing else";
}

// One system-exclusive message of `size` bytes whose data bytes tell where they stand.
std::vector<uint8_t> Dump(size_t size) {
    std::vector<uint8_t> dump(size);
    for (size_t i = 0; i < size; ++i) dump[i] = static_cast<uint8_t>((i * 7 + i / 127) & 0x7F);
    dump.front() = 0xF0;
    dump.back() = 0xF7;
    return dump;
}

// The system exclusive of a take, its pieces put back together: the F0 event's bytes and those
// of the continuation (F7) events after it.
std::vector<uint8_t> SysexOfTake(const uint8_t* body, size_t size) {
    std::vector<uint8_t> out;
    size_t pos = 0;
    auto quantity = [&] {
        uint32_t value = 0;
        while (pos < size) {
            const uint8_t b = body[pos++];
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        return value;
    };
    while (pos < size) {
        quantity();
        if (pos >= size || (body[pos] != 0xF0 && body[pos] != 0xF7)) break;
        if (body[pos++] == 0xF0) out.push_back(0xF0);
        const uint32_t length = quantity();
        if (length > size - pos) break;
        out.insert(out.end(), body + pos, body + pos + length);
        pos += length;
    }
    return out;
}

class RealClockDump : public RealClock, public ::testing::WithParamInterface<size_t> {};

TEST_P(RealClockDump, RawReceiveStoresEveryByteOfOneBigMessage) {
    const std::vector<uint8_t> dump = Dump(GetParam());
    std::vector<uint8_t> memory(dump.size() + 16, 0xEE);
    ASSERT_EQ(X44(TbBlock{memory.data(), static_cast<uint32_t>(memory.size())}), 1)
        << LastErrorText();
    // Handed over in one go, faster than the timer side takes it.
    TbTestLoopbackFeedLong(dump.data(), dump.size());
    ASSERT_EQ(X25(), 1) << LastErrorText();
    EXPECT_EQ(X37(-1), static_cast<int32_t>(dump.size()));
    EXPECT_EQ(X13(nullptr, 0), 0);
    EXPECT_TRUE(std::equal(dump.begin(), dump.end(), memory.begin()));
}

TEST_P(RealClockDump, SystemExclusiveRecordingKeepsEveryByteOfOneBigMessage) {
    const std::vector<uint8_t> dump = Dump(GetParam());
    ASSERT_EQ(X49(TbSwSysexRecording, 1), 1);
    // Room for the pieces' own delta times and lengths and the end of track.
    std::vector<uint8_t> take(dump.size() + dump.size() / 64 + 64, 0xEE);
    ASSERT_EQ(X19(TbBlock{take.data(), static_cast<uint32_t>(take.size())}, -1), 1)
        << LastErrorText();
    ASSERT_EQ(X45(), 1) << LastErrorText();
    TbTestLoopbackFeedLong(dump.data(), dump.size());
    StopAndWait();
    X49(TbSwSysexRecording, 0);
    const auto ended = window.Of(TbMsgRecordEnded);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(window.Of(TbMsgRecordOverflow).empty());
    EXPECT_EQ(X13(nullptr, 0), 0);
    const auto bytes = static_cast<size_t>(ended[0].lParam);
    ASSERT_LE(bytes, take.size());
    const std::vector<uint8_t> recorded = SysexOfTake(take.data(), bytes);
    EXPECT_EQ(recorded.size(), dump.size());
    EXPECT_TRUE(recorded == dump);
    ASSERT_EQ(X16(), 1) << LastErrorText();
}

INSTANTIATE_TEST_SUITE_P(Dumps, RealClockDump, ::testing::Values(size_t{60000}, size_t{200000}),
                         [](const auto& test) { return std::to_string(test.param) + "Bytes"; });

struct ChaseCase {
    const char* name;
    std::vector<uint32_t> before;  // all at tick 0, before the start at tick 10
};

void PrintTo(const ChaseCase& c, std::ostream* os) {
    *os << c.name;
}

class RealClockChase : public RealClock, public ::testing::WithParamInterface<ChaseCase> {};

TEST_P(RealClockChase, AMidSongStartSendsTheWholeChaseState) {
    std::string hex;
    char event[16];
    for (const uint32_t m : GetParam().before) {
        const bool oneByte = (m & 0xE0) == 0xC0;
        std::snprintf(event, sizeof event, oneByte ? "00 %02X %02X " : "00 %02X %02X %02X ",
                      m & 0xFF, (m >> 8) & 0x7F, (m >> 16) & 0x7F);
        hex += event;
    }
    hex += "14 90 3C 40  78 80 3C 00  00 FF 2F 00";
    ASSERT_EQ(X38(TbCmdStartPosition, 0, 10), 1);
    X13(nullptr, 0);
    std::thread device = PauseOutput();
    const int16_t added = AddTrack(hex, 0);
    device.join();
    ASSERT_EQ(added, 1);
    const size_t wanted = GetParam().before.size();
    ASSERT_TRUE(WaitFor([&] { return Sent(0).size() >= wanted; }));
    EXPECT_EQ(X13(nullptr, 0), 0);
    std::vector<uint32_t> sent;
    for (const auto& m : Sent(0)) sent.push_back(m.message);
    std::vector<uint32_t> expected = GetParam().before;
    std::sort(sent.begin(), sent.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);
}

std::vector<uint32_t> EveryChannelChased() {
    std::vector<uint32_t> out;
    for (uint32_t channel = 0; channel < 16; ++channel) {
        for (const uint32_t controller : {1u, 7u, 10u, 11u, 71u, 91u, 93u}) {
            out.push_back(Msg(0xB0 | channel, controller, 20 + channel));
        }
        out.push_back(Msg(0xC0 | channel, 5 + channel));
        out.push_back(Msg(0xE0 | channel, 0, 0x50));
    }
    return out;
}

std::vector<uint32_t> DataEntries() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < 200; ++i) out.push_back(Msg(0xB0, 6, i % 128));
    return out;
}

INSTANTIATE_TEST_SUITE_P(Chase, RealClockChase,
                         ::testing::Values(ChaseCase{"SixteenChannels", EveryChannelChased()},
                                           ChaseCase{"DataEntry", DataEntries()}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RealClock, ReleaseWaitsForTheTickToLetGoOfTheTracks) {
    ASSERT_EQ(AddTrack("00 90 3C 40  8F 00 80 3C 00  00 FF 2F 00", 0), 1);
    ASSERT_EQ(X45(), 1) << LastErrorText();
    ASSERT_TRUE(WaitFor([&] { return Sent(0).size() == 1; }));
    // A device that takes nothing, with a message waiting for it, keeps the tick from
    // completing the stop.
    TbTestLoopbackRefuse(0, true);
    X28(0xB0, 7, 100);
    X13(nullptr, 0);
    EXPECT_EQ(X10(), 0);
    EXPECT_EQ(X13(nullptr, 0), 11);
    EXPECT_EQ(X16(), 0);  // still the owner, and still not idle
    EXPECT_EQ(X13(nullptr, 0), 11);
    EXPECT_TRUE(window.Of(TbMsgPlayState).empty());

    TbTestLoopbackRefuse(0, false);
    ASSERT_TRUE(WaitFor([&] { return !window.Of(TbMsgPlayState).empty(); }));
    EXPECT_EQ(X10(), 1) << LastErrorText();
    // The held note was silenced once the tracks were free.
    const auto sent = Sent(0);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].message, Msg(0xB0, 7, 100));
    EXPECT_EQ(sent[2].message, Msg(0x90, 0x3C, 0));
}

}  // namespace
}  // namespace tbtest
