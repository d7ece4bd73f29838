// System exclusive out (X42, X18, X53, a playing track's events, chasing) and raw receive (X44,
// X25, X37) through the loopback pair under the virtual clock.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "engine_test_support.h"

namespace tbtest {
namespace {

// Drives the engine's system-exclusive output and raw input through loopback devices, comparing
// whole byte strings and the code X13 gives after a failing call. The Sysex fixture claims the
// engine with an input configured; tests then make the loopback hold, refuse or release a message
// to put X42 and a playing track into their waits. Receiving follows a fixed order: X44 hands over
// a buffer, fed bytes land in it, X25 ends the receive and X37(-1) gives the byte count. Held
// messages and the configuration outlast a test, so TearDown undoes them.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

// A system-exclusive event of `length` data bytes after its status (ending F7) for a track.
std::vector<uint8_t> SysexEvent(uint8_t status, uint32_t length) {
    std::vector<uint8_t> event{status};
    // The length is cut into groups of 7 bits, the lowest first, and each higher group goes in
    // front with its top bit set: 4095 gives 7F, then 9F before it, so the event starts F0 9F 7F.
    std::vector<uint8_t> vlq{static_cast<uint8_t>(length & 0x7F)};
    for (uint32_t rest = length >> 7; rest; rest >>= 7) {
        vlq.insert(vlq.begin(), static_cast<uint8_t>(0x80 | (rest & 0x7F)));
    }
    event.insert(event.end(), vlq.begin(), vlq.end());
    // The closing F7 counts towards length, so the loop writes length - 1 bytes, and length must
    // be at least 1. The remainder by 0x70 keeps them below 0x80, where status bytes begin.
    for (uint32_t i = 0; i + 1 < length; ++i) event.push_back(static_cast<uint8_t>(i % 0x70));
    event.push_back(0xF7);
    return event;
}

using Longs = std::vector<std::vector<uint8_t>>;

// The system-exclusive messages one loopback output received, in order.
Longs LongSent(int16_t output) {
    const auto all = Sent(output, false);
    Longs out;
    for (size_t i = 0; i < all.size(); ++i) {
        // Short messages have length 0. They are skipped but still counted by i, because
        // TbTestLoopbackLongData takes the index within the whole list.
        if (all[i].length == 0) continue;
        std::vector<uint8_t> bytes(all[i].length);
        TbTestLoopbackLongData(output, i, bytes.data(), bytes.size());
        out.push_back(bytes);
    }
    return out;
}

// The block only points into the vector. The engine writes there after X44 has returned, so the
// vector must not be resized or destroyed until the receive ends.
TbBlock BlockOf(std::vector<uint8_t>& bytes, size_t size) {
    return TbBlock{bytes.data(), static_cast<uint32_t>(size)};
}

// The count of 15 bytes matters: the timeout expected in the SysexStuck test is worked out from
// it.
const std::vector<uint8_t> kRequest = Bytes("F0 43 20 7E 4C 4D 20 20 38 39 37 36 41 45 F7");

int16_t SendRequest() {
    return X42(kRequest.data(), static_cast<int32_t>(kRequest.size()));
}

// The fixture's engine with the loopback input added when the configuration has none.
class Sysex : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so it has to be checked
        // here before the engine is used.
        if (HasFatalFailure()) return;
        std::array<char, TbEngineInfoSize> info{};
        MIDIVERSION(info.data(), TbEngineInfoSize);
        config_ = std::string(info.data() + 42);
        if (config_.rfind("D0,", 0) != 0) return;
        // substr(2) drops the D and the 0 but keeps the comma, so "D0,rest" becomes D, the
        // checksum of the input's name and ",rest".
        config_ = "D" + std::to_string(Checksum("Tonebus Loopback In")) + config_.substr(2);
        // Set before the calls that can fail, so that TearDown restores the usual configuration
        // even when an assertion below ends SetUp early.
        reconfigured_ = true;
        ASSERT_EQ(X10(), 1);
        ASSERT_EQ(X34(), 1);
        ASSERT_EQ(X04(config_.c_str()), 1) << LastErrorText();
        ClaimAgain();
    }

    void TearDown() override {
        // A test that stopped at a failed assertion may have left a message held, so both outputs
        // are freed whatever happened.
        for (const int16_t output : {int16_t{0}, int16_t{1}}) {
            TbTestLoopbackHoldLong(output, false);
            TbTestLoopbackReleaseLong(output);
        }
        window.onSend = nullptr;
        window.failPosts = false;
        if (reconfigured_) {
            // Leave the engine as the other tests expect it.
            X10();
            X34();
            X04(LoopbackConfig().c_str());
        }
        EngineTest::TearDown();
    }

    // For use once X10 has released the engine. Both logs are emptied last, so that nothing sent
    // while claiming counts in a test.
    void ClaimAgain() {
        ASSERT_EQ(X40(window.Handle()), 1) << LastErrorText();
        ASSERT_EQ(X49(TbSwSppOutput, 0), 1);
        TbTestLoopbackClear();
        window.Clear();
    }

    std::string config_;
    bool reconfigured_ = false;
};

// X42 and X18 follow the port set by TbOptSysexPort, while X53 goes to the port in its second
// argument. X53 is called between the other two, so a port it had changed would show in the second
// copy of kRequest.
TEST_F(Sysex, X42SendsOnTheSysexPortAndX53OnThePortItNames) {
    ASSERT_EQ(X22(TbOptSysexPort, 1), 1);
    EXPECT_EQ(SendRequest(), 1);
    const auto identity = Bytes("F0 7E 7F 06 01 F7");
    EXPECT_EQ(X53(0, 0, identity.data(), static_cast<int32_t>(identity.size())), 1);
    // X53 does not move the system-exclusive port.
    EXPECT_EQ(X18(kRequest.data(), static_cast<uint16_t>(kRequest.size())), 1);
    EXPECT_EQ(LongSent(1), (Longs{kRequest, kRequest}));
    EXPECT_EQ(LongSent(0), (Longs{identity}));

    EXPECT_EQ(X53(0, 2, identity.data(), 6), 0);
    EXPECT_EQ(X13(nullptr, 0), 10);
    EXPECT_EQ(X42(nullptr, 6), 0);
    EXPECT_EQ(X13(nullptr, 0), 10);
}

// Set by the window while X42 waits: what releases the held message, and when.
int64_t releasedAt = -1;
// Called from inside X42's wait for what is sent to the window. Direct delivery brings
// TbMsgRecordBufferFull and queued delivery TbMsgQueueReady, so accepting either makes the release
// work in both modes.
void ReleaseOnSend(TestWindow&, const Received& received) {
    if (received.message == TbMsgRecordBufferFull || received.message == TbMsgQueueReady) {
        releasedAt = TbTestNow();
        TbTestLoopbackReleaseLong(0);
    }
}

class SysexWait : public Sysex, public ::testing::WithParamInterface<bool> {};

// The device holds the message until the client's window is sent the MsgRecordBufferFull that
// X31 sends for a looping track's replacement, which the tick asks for only when the track ends
// (400 ms in): so X42 returns only because its wait carried out that internal notification.
TEST_P(SysexWait, X42WaitsForTheDeviceAndCarriesOutInternalNotificationsMeanwhile) {
    const bool queued = GetParam();
    if (queued) {
        ASSERT_EQ(X49(TbSwQueued, 1), 1);
        // With every post failing, the ready notification goes out only as the synchronous send
        // that MsgRecordBufferFull makes.
        window.failPosts = true;
    }
    // 0x60 is 96 ticks, the 400 ms named above. The repeat count of 2 gives the replacement a
    // round in which to be heard.
    ASSERT_EQ(AddTrack("00 90 3C 40  60 80 3C 00  00 FF 2F 00", 0), 1);
    ASSERT_EQ(X38(TbCmdRepeat, 0, 2), 1);
    PlayFor(10);
    ASSERT_EQ(X36(Lend("00 90 3E 40  60 80 3E 00  00 FF 2F 00"), -3, 0), 1);
    TbTestLoopbackHoldLong(0, true);
    window.onSend = ReleaseOnSend;
    // Back to -1, so that a hook that never ran fails the check for 380 ms instead of passing on
    // an older time.
    releasedAt = -1;

    EXPECT_EQ(SendRequest(), 1) << LastErrorText();
    // The test itself played only 10 ms, so the rest of the time passed inside X42. The next check
    // shows that X42 returned at the very moment of the release.
    EXPECT_GE(releasedAt - start, 380);
    EXPECT_EQ(TbTestNow(), releasedAt);
    EXPECT_EQ(LongSent(0), (Longs{kRequest}));

    std::vector<intptr_t> full;
    if (queued) {
        // No post got through, but the notifications stayed in the engine's queue, so X48 can
        // still hand them out until it stops returning 1.
        window.failPosts = false;
        TbNotification next{};
        while (X48(&next) == 1) {
            if (next.message == TbMsgRecordBufferFull) full.push_back(next.lParam);
        }
    } else {
        for (const Received& r : window.Of(TbMsgRecordBufferFull)) full.push_back(r.lParam);
    }
    EXPECT_EQ(full, (std::vector<intptr_t>{-1}));
    // The second time round plays the replacement.
    TbTestAdvance(100);
    // About 500 ms after the start, the second round's note has begun and ends only near 800 ms,
    // so the last message is its note-on, with key 3E instead of 3C.
    ASSERT_FALSE(Sent(0).empty());
    EXPECT_EQ(Sent(0).back().message, Msg(0x90, 0x3E, 0x40));
}

INSTANTIATE_TEST_SUITE_P(Delivery, SysexWait, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Queued" : "Direct"; });

TEST_F(Sysex, X42WaitsForTheDeviceOnTheTimerThreadToo) {
    TbTestUseRealClock();
    TbTestLoopbackHoldLong(0, true);
    // Taken before the device's thread starts, so its 50 ms all lie inside what is measured.
    const auto before = std::chrono::steady_clock::now();
    std::thread device([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        TbTestLoopbackReleaseLong(0);
    });
    // EXPECT and not ASSERT: returning from here would destroy a thread that has not been joined,
    // which ends the program.
    EXPECT_EQ(SendRequest(), 1) << LastErrorText();
    const auto waited = std::chrono::steady_clock::now() - before;
    device.join();
    TbTestUseVirtualClock(TbTestNow());
    EXPECT_GE(waited, std::chrono::milliseconds(50));
    EXPECT_EQ(LongSent(0), (Longs{kRequest}));
}

struct StuckCase {
    const char* name;
    bool refuse;  // never takes the message; else takes it and never finishes
};

class SysexStuck : public Sysex, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(SysexStuck, X42GivesUpWithCode20AndLeavesNothingPending) {
    // Exactly one fault is on at a time: the device either takes nothing, or takes the message and
    // holds it.
    const bool refuse = GetParam().refuse;
    TbTestLoopbackRefuse(0, refuse);
    TbTestLoopbackHoldLong(0, !refuse);
    const int64_t before = TbTestNow();
    EXPECT_EQ(SendRequest(), 0);
    EXPECT_EQ(X13(nullptr, 0), 20);
    // Two seconds plus four times the 15 bytes' 4.8 ms at MIDI speed.
    EXPECT_EQ(TbTestNow() - before, 2019);

    TbTestLoopbackRefuse(0, false);
    TbTestLoopbackHoldLong(0, false);
    TbTestLoopbackReleaseLong(0);
    TbTestAdvance(10);
    // A message the device never took does not go out later.
    EXPECT_EQ(LongSent(0).size(), refuse ? 0u : 1u);
    // The port must work again after the timeout. A refusing device has received 0 messages and
    // then 1; a stuck one had already taken the first when X42 gave up, so its counts are 1 and 2.
    EXPECT_EQ(SendRequest(), 1);
    EXPECT_EQ(LongSent(0).size(), refuse ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Devices, SysexStuck,
                         ::testing::Values(StuckCase{"NotReady", true},
                                           StuckCase{"NeverDone", false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(Sysex, X53FromAnotherTaskSendsWhileTheOwnerKeepsTheEngine) {
    const auto message = Bytes("F0 41 10 42 11 F7");
    int16_t x42 = -1;
    int16_t badPort = -1;
    int16_t sent = -1;
    std::array<int16_t, 2> codes{};
    // The second thread plays the other task. It reads its code right after each failing call,
    // before another call is made, and the results are compared after the join.
    std::thread other([&] {
        x42 = X42(message.data(), 6);
        codes[0] = X13(nullptr, 0);
        badPort = X53(0, 2, message.data(), 6);
        codes[1] = X13(nullptr, 0);
        sent = X53(0, 1, message.data(), 6);
    });
    other.join();
    EXPECT_EQ(x42, 0);
    EXPECT_EQ(badPort, 0);
    EXPECT_EQ(codes, (std::array<int16_t, 2>{5, 10}));
    EXPECT_EQ(sent, 1) << LastErrorText();
    EXPECT_EQ(LongSent(1), (Longs{message}));
    EXPECT_EQ(X22(TbOptSysexPort, 1), 1);
}

TEST_F(Sysex, X53WithNoOwnerOwnsTheEngineForTheCall) {
    const auto message = Bytes("F0 41 10 42 11 F7");
    ASSERT_EQ(X10(), 1);
    // With no owner, X53 needs a window and refuses a handle of 0 with code 10, though it accepts
    // 0 while somebody owns the engine.
    EXPECT_EQ(X53(0, 0, message.data(), 6), 0);
    EXPECT_EQ(X13(nullptr, 0), 10);
    EXPECT_EQ(X53(window.Handle(), 0, message.data(), 6), 1) << LastErrorText();
    EXPECT_EQ(LongSent(0), (Longs{message}));
    // The claim ended together with X53, so setting an option now fails with 4.
    EXPECT_EQ(X22(TbOptSysexPort, 1), 0);
    EXPECT_EQ(X13(nullptr, 0), 4);

    ASSERT_EQ(X34(), 1);
    EXPECT_EQ(X53(window.Handle(), 0, message.data(), 6), 0);
    EXPECT_EQ(X13(nullptr, 0), 2);
    ASSERT_EQ(X04(config_.c_str()), 1);
    ClaimAgain();
}

TEST_F(Sysex, DirectDeliveryWithoutAClientWindowRefusesWith8) {
    ASSERT_EQ(X10(), 1);
    // Unlike X40, X15 claims the engine without naming a window.
    ASSERT_EQ(X15(), 1);
    EXPECT_EQ(SendRequest(), 0);
    EXPECT_EQ(X13(nullptr, 0), 8);
    int16_t other = -1;
    int16_t code = 0;
    std::thread([&] {
        other = X53(0, 0, kRequest.data(), static_cast<int32_t>(kRequest.size()));
        code = X13(nullptr, 0);
    }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(code, 8);
    EXPECT_TRUE(LongSent(0).empty());
    // Queued delivery needs no window for the wait.
    ASSERT_EQ(X49(TbSwQueued, 1), 1);
    EXPECT_EQ(SendRequest(), 1);
    EXPECT_EQ(LongSent(0), (Longs{kRequest}));
}

struct TrackSysexCase {
    const char* name;
    std::vector<uint8_t> event;  // after its delta time
    uint16_t typeMask;           // of the track's filter
    Longs sent;
    // What X13 gives after playing: an oversized event leaves 22, while a filtered one is no
    // failure and leaves 0.
    int16_t code;
};

std::vector<TrackSysexCase> TrackSysexCases() {
    // 4095 bytes plus the F0 put back in front make 4096, which still goes out. The next case
    // comes to 4097 and is dropped.
    const auto fits = SysexEvent(0xF0, 4095);
    std::vector<uint8_t> withF0{0xF0};
    // Skips the status and the two length bytes, 9F 7F, which are not part of the message sent.
    withF0.insert(withF0.end(), fits.begin() + 3, fits.end());
    return {
        {"FillsTheBufferWithItsF0", fits, 0, {withF0}, 0},
        {"OneByteTooLong", SysexEvent(0xF0, 4096), 0, {}, 22},
        {"EscapeGoesUnchanged", Bytes("F7 04 43 12 00 F7"), 0, {Bytes("43 12 00 F7")}, 0},
        {"BlockedByTheFilter", Bytes("F0 04 7E 7F 09 F7"), 0x80, {}, 0},
    };
}

class TrackSysex : public Sysex, public ::testing::WithParamInterface<TrackSysexCase> {};

TEST_P(TrackSysex, IsSentFromABufferOfItsPort) {
    const TrackSysexCase& c = GetParam();
    ASSERT_EQ(X22(TbOptStagingTypes, c.typeMask), 1);
    // After the start: what lies at the start position is chased instead.
    ASSERT_EQ(AddTrack("0A " + Hex(c.event) + " 00 90 3C 40  00 FF 2F 00", 0), 1);
    // At 96 ticks in 400 ms, the delay of 10 ticks takes about 42 ms, so 50 ms reach the event and
    // the note behind it.
    PlayFor(50);
    EXPECT_EQ(LongSent(0), c.sent);
    // The tick goes on after it.
    ASSERT_EQ(Sent(0).size(), 1u);
    EXPECT_EQ(Sent(0)[0].message, Msg(0x90, 0x3C, 0x40));
    EXPECT_EQ(X13(nullptr, 0), c.code);
}

INSTANTIATE_TEST_SUITE_P(Events, TrackSysex, ::testing::ValuesIn(TrackSysexCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(Sysex, FiveEventsAtOneTickTakeTheFiveBuffersAndASixthWaitsForOne) {
    std::string track;
    for (int i = 0; i < 6; ++i)
        track += (i ? "00" : "0A") + (" F0 03 7D 0" + std::to_string(i)) + " F7  ";
    ASSERT_EQ(AddTrack(track + "00 90 3C 40  60 80 3C 00  00 FF 2F 00", 0), 1);
    TbTestLoopbackHoldLong(0, true);
    PlayFor(150);
    const auto held = LongSent(0);
    ASSERT_EQ(held.size(), 5u);
    EXPECT_EQ(held[4], Bytes("F0 7D 04 F7"));
    // The note shares the tick of the six events, yet it must not overtake the sixth, so it is
    // held back as well.
    EXPECT_TRUE(Sent(0).empty());

    TbTestLoopbackReleaseLong(0);
    TbTestAdvance(10);
    const auto all = Sent(0, false);
    // Six messages and the note-on. The note-off is due at tick 106, about 442 ms in, and only 160
    // ms have been played.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(LongSent(0).back(), Bytes("F0 7D 05 F7"));
    EXPECT_EQ(all[6].message, Msg(0x90, 0x3C, 0x40));
}

TEST_F(Sysex, AnEventTheDeviceIsNotReadyForStaysPending) {
    ASSERT_EQ(AddTrack("0A F0 03 7D 01 F7  00 90 3C 40  60 80 3C 00  00 FF 2F 00", 0), 1);
    TbTestLoopbackRefuse(0, true);
    PlayFor(100);
    EXPECT_TRUE(Sent(0, false).empty());
    TbTestLoopbackRefuse(0, false);
    TbTestAdvance(10);
    const auto sent = Sent(0, false);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(LongSent(0), (Longs{Bytes("F0 7D 01 F7")}));
    EXPECT_EQ(sent[1].message, Msg(0x90, 0x3C, 0x40));
}

// Chasing sends through the same path as X42, yet without asking for a client window.
TEST_F(Sysex, ChasedSystemExclusiveGoesOutOnTheTracksPortWhileTheTrackIsAdded) {
    ASSERT_EQ(X10(), 1);
    ASSERT_EQ(X15(), 1);
    ASSERT_EQ(X49(TbSwSppOutput, 0), 1);
    // The messages lie at ticks 0 and 16. The note's delta, 83 50, is 464, and 16 + 464 puts it
    // exactly at 480, so it is played while the two messages before it are chased.
    ASSERT_EQ(X38(TbCmdStartPosition, 0, 480), 1);
    ASSERT_EQ(AddTrack("00 FF 21 01 01  00 F0 03 7D 01 F7  10 F7 02 7D 02"
                       "  83 50 90 3C 40  00 FF 2F 00",
                       0),
              1);
    const Longs chased{Bytes("F0 7D 01 F7"), Bytes("7D 02")};
    EXPECT_EQ(LongSent(1), chased);
    EXPECT_TRUE(Sent(0, false).empty());
    PlayFor(50);
    // Still the same two: starting playback does not send the chased messages again.
    EXPECT_EQ(LongSent(1), chased);
    ASSERT_EQ(Sent(1).size(), 1u);
}

struct RawCase {
    const char* name;
    uint32_t message;
    const char* stored;
};

class RawShort : public Sysex, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawShort, StoresTheStatusAndItsDataBytes) {
    // 0xEE marks bytes that were not written. The byte after the expected ones must still hold it;
    // for the lone data byte, which stores nothing, that is the first byte.
    std::vector<uint8_t> buffer(16, 0xEE);
    ASSERT_EQ(X44(BlockOf(buffer, buffer.size())), 1) << LastErrorText();
    TbTestLoopbackFeed(GetParam().message);
    ASSERT_EQ(X25(), 1);
    const auto stored = Bytes(GetParam().stored);
    EXPECT_EQ(X37(-1), static_cast<int32_t>(stored.size()));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + stored.size()), stored);
    EXPECT_EQ(buffer[stored.size()], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, RawShort,
    ::testing::Values(RawCase{"NoteOn", Msg(0x90, 0x3C, 0x40), "90 3C 40"},
                      RawCase{"ProgramChange", Msg(0xC3, 0x05), "C3 05"},
                      RawCase{"ChannelPressure", Msg(0xD0, 0x40), "D0 40"},
                      RawCase{"PitchBend", Msg(0xE0, 0x00, 0x40), "E0 00 40"},
                      RawCase{"TimeCodeQuarter", Msg(0xF1, 0x31), "F1 31"},
                      RawCase{"SongPosition", Msg(0xF2, 0x10, 0x01), "F2 10 01"},
                      RawCase{"SongSelect", Msg(0xF3, 0x03), "F3 03"},
                      RawCase{"Clock", Msg(0xF8), "F8"}, RawCase{"TuneRequest", Msg(0xF6), "F6"},
                      RawCase{"DataByteWithoutStatus", 0x3C, ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Sysex, RawReceiveStoresALongDumpWholeAndDropsWhatDoesNotFitSilently) {
    // More than two input buffers' worth, so it arrives in pieces.
    std::vector<uint8_t> dump = SysexEvent(0xF0, 9999);
    // A track event carries its length, here CE 0F, but the message on the wire does not. Without
    // those two bytes, F0 and 9999 more remain.
    dump.erase(dump.begin() + 1, dump.begin() + 3);
    ASSERT_EQ(dump.size(), 10000u);
    std::vector<uint8_t> memory(12010, 0xEE);
    ASSERT_EQ(X44(BlockOf(memory, 12000)), 1) << LastErrorText();
    TbTestLoopbackFeedLong(dump.data(), dump.size());
    EXPECT_EQ(X37(-1), 10000);
    // Only 2000 of the 12000 bytes are left, so this piece is cut and the note after it is
    // dropped. Neither makes X25 fail or leaves a code.
    TbTestLoopbackFeedLong(dump.data(), 3000);
    TbTestLoopbackFeed(Msg(0x90, 0x3C, 0x40));
    ASSERT_EQ(X25(), 1);
    EXPECT_EQ(X37(-1), 12000);
    EXPECT_EQ(X13(nullptr, 0), 0);
    EXPECT_TRUE(std::equal(dump.begin(), dump.end(), memory.begin()));
    EXPECT_TRUE(std::equal(dump.begin(), dump.begin() + 2000, memory.begin() + 10000));
    EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 12000, memory.end()),
              std::vector<uint8_t>(10, 0xEE));
}

TEST_F(Sysex, RawReceiveOfAMessageBeyondWhatTheEngineCanHoldFailsInsteadOfEndingShort) {
    // 8 MB delivered in one go, before the timer side can take any of it: what the engine holds
    // for it runs out, and what the client gets is the start of it and a failure.
    std::vector<uint8_t> dump = SysexEvent(0xF0, 8 << 20);
    // The client's block has room for the whole dump, so a short result can only come from what
    // the engine itself holds.
    std::vector<uint8_t> memory(dump.size(), 0xEE);
    ASSERT_EQ(X44(BlockOf(memory, memory.size())), 1) << LastErrorText();
    TbTestLoopbackFeedLong(dump.data(), dump.size());
    EXPECT_EQ(X25(), 0);
    EXPECT_EQ(X13(nullptr, 0), 22);
    const int32_t stored = X37(-1);
    ASSERT_GT(stored, 0);
    ASSERT_LT(stored, static_cast<int32_t>(dump.size()));
    EXPECT_TRUE(std::equal(memory.begin(), memory.begin() + stored, dump.begin()));

    // The next receive starts afresh.
    ASSERT_EQ(X44(BlockOf(memory, memory.size())), 1) << LastErrorText();
    TbTestLoopbackFeedLong(dump.data(), 30000);
    EXPECT_EQ(X25(), 1);
    EXPECT_EQ(X37(-1), 30000);
}

TEST_F(Sysex, WhileRawReceiveIsOnNothingElseHappensWithTheInput) {
    // Thru and reporting are switched on first, so that their silence below is due to raw receive
    // and not to their being off.
    ASSERT_EQ(X49(TbSwThru, 1), 1);
    ASSERT_EQ(X22(TbOptThruPort, 1), 1);
    ASSERT_EQ(X22(TbOptReportMask, 0), 1);  // every system message reported
    std::vector<uint8_t> buffer(8, 0);
    ASSERT_EQ(X44(BlockOf(buffer, buffer.size())), 1) << LastErrorText();
    TbTestLoopbackFeed(0xFA);
    // Arrives just before X25, which stores it before it returns.
    X91(Msg(0x90, 0x3C, 0x40), TbTestNow() * 1000000);
    ASSERT_EQ(X25(), 1);
    EXPECT_EQ(X37(-1), 4);
    EXPECT_EQ(buffer, Bytes("FA 90 3C 40 00 00 00 00"));
    EXPECT_TRUE(Sent(1, false).empty());
    EXPECT_TRUE(window.Of(TbMsgSystemMessage).empty());

    // Once X25 has ended the receive, the same byte is reported and passed through, and the stored
    // count stays at 4.
    TbTestLoopbackFeed(0xFA);
    EXPECT_EQ(window.Of(TbMsgSystemMessage).size(), 1u);
    EXPECT_EQ(Sent(1, false).size(), 1u);
    EXPECT_EQ(X37(-1), 4);
}

TEST_F(Sysex, WhileRawReceiveIsOnPlaybackAndOptionsAreRefusedWith6) {
    EXPECT_EQ(X25(), 0);
    EXPECT_EQ(X13(nullptr, 0), 8);
    std::vector<uint8_t> buffer(8, 0);
    const TbBlock track = Lend("00 90 3C 40  00 FF 2F 00");
    ASSERT_EQ(X44(BlockOf(buffer, buffer.size())), 1) << LastErrorText();
    // Held as functions so that each call runs only in the loop, while the receive is on. X44 is
    // among them: a second receive cannot replace the first one's buffer.
    const std::vector<std::pair<const char*, std::function<int16_t()>>> refused = {
        {"X41", [&] { return X41(track, static_cast<int32_t>(track.size), 0); }},
        {"X45", [] { return X45(); }},
        {"X16", [] { return X16(); }},
        {"X22", [] { return X22(TbOptThruOn, 1); }},
        {"X49", [] { return X49(TbSwPlayNotify, 0); }},
        {"X21", [] { return X21(96); }},
        {"X43", [] { return X43(400000); }},
        {"X38", [] { return X38(TbCmdStartPosition, 0, 0); }},
        {"X28", [] { return X28(0x90, 0x3C, 0x40); }},
        {"X44", [&] { return X44(BlockOf(buffer, buffer.size())); }},
    };
    for (const auto& [name, call] : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), 0);
        EXPECT_EQ(X13(nullptr, 0), 6);
    }
    // A librarian asks for a dump while it receives.
    EXPECT_EQ(SendRequest(), 1);
    EXPECT_EQ(LongSent(0), (Longs{kRequest}));

    // Releasing the engine ends raw receive: nothing more goes into the buffer.
    ASSERT_EQ(X10(), 1);
    ClaimAgain();
    TbTestLoopbackFeed(Msg(0x90, 0x3C, 0x40));
    EXPECT_EQ(X25(), 0);
    EXPECT_EQ(X13(nullptr, 0), 8);
    EXPECT_EQ(X37(-1), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(X22(TbOptThruOn, 0), 1);
}

TEST_F(Sysex, RawReceiveIsForAnIdleEngine) {
    // 83 60 is 480 ticks, or 2 seconds, so the track is still playing after 10 ms.
    ASSERT_EQ(AddTrack("00 90 3C 40  83 60 80 3C 00  00 FF 2F 00", 0), 1);
    PlayFor(10);
    std::vector<uint8_t> buffer(8, 0);
    EXPECT_EQ(X44(BlockOf(buffer, buffer.size())), 0);
    EXPECT_EQ(X13(nullptr, 0), 6);
    StopAndRelease();
    EXPECT_EQ(X44(BlockOf(buffer, buffer.size())), 1) << LastErrorText();
    EXPECT_EQ(X25(), 1);
}

}  // namespace
}  // namespace tbtest
