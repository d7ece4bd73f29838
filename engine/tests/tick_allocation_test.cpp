// The tick must never allocate: this program's operator new counts every allocation made while
// tick code runs, on whatever thread runs it.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "engine_test_support.h"

namespace {
std::atomic<int> tickAllocations{0};

void* Allocate(size_t size) {
    if (TbTestInTick()) tickAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace tbtest {
namespace {

// Everything the tick does in one song: notes on two ports, tempo and meter changes, a system
// exclusive message, a marker, an MCI command, repeats with replacement data, a scheduled mute,
// the metronome and the clock output.
class TickAllocation : public EngineTest {
  protected:
    void Prepare() {
        ASSERT_EQ(X22(TbOptClockOutputOn, 0), 1);
        ASSERT_EQ(X22(TbOptStartStopOutputOn, 0), 1);
        ASSERT_EQ(X23(5, 2, 0, 0), 1);
        ASSERT_EQ(X49(TbSwMarkers, 1), 1);
        ASSERT_EQ(AddTrack("00 FF 58 04 03 02 18 08  00 90 3C 40  30 FF 51 03 03 D0 90"
                           "  30 F0 03 7E 7F F7  10 FF 7F 03 01 02 03"
                           "  10 FF 7F 08 00 00 5B 00 73 74 6F 70  20 FF 58 04 06 03 18 08"
                           "  40 80 3C 00  83 00 FF 2F 00",
                           0),
                  1);
        ASSERT_EQ(AddTrack("00 FF 21 01 01  00 91 40 40  00 B1 40 7F  60 81 40 00  00 FF 2F 00", 1),
                  1);
        ASSERT_EQ(X38(TbCmdRepeat, 1, 4), 1);
        ASSERT_EQ(X22(TbOptStagingTypes, 0xFF), 1);
        ASSERT_EQ(X38(TbCmdScheduleSwitch, 0, 200), 1);
        ASSERT_EQ(X22(TbOptStagingTypes, 0), 1);
    }
};

TEST_F(TickAllocation, NoTickAllocatesUnderTheVirtualClock) {
    Prepare();
    tickAllocations = 0;
    PlayFor(300);
    ASSERT_EQ(X36(Lend("00 91 43 40  60 81 43 00  00 FF 2F 00"), -3, 1), 1);
    TbTestAdvance(3000);
    for (const Received& r : window.Of(TbMsgEngineInternal)) X31(r.wParam, r.lParam);
    EXPECT_EQ(tickAllocations.load(), 0);
    EXPECT_GT(Sent(0, false).size(), 20u);
    EXPECT_FALSE(window.Of(TbMsgPlayState).empty());
}

TEST_F(TickAllocation, NoTickAllocatesOnTheTimerThread) {
    Prepare();
    TbTestUseRealClock();
    tickAllocations = 0;
    ASSERT_EQ(X45(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(X36(Lend("00 91 43 40  60 81 43 00  00 FF 2F 00"), -3, 1), 1);
    X27();
    for (int i = 0; i < 200 && window.Of(TbMsgPlayState).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(window.Of(TbMsgPlayState).empty());
    EXPECT_EQ(tickAllocations.load(), 0);
    EXPECT_FALSE(Sent(0, false).empty());
    TbTestUseVirtualClock(TbTestNow());
}

// What the input's synchronisation does on the timer side: received clock, a song position
// pointer and a start in MIDI clock sync, then a time code lock that is lost.
TEST_F(TickAllocation, NoSynchronisationInputAllocates) {
    if (X39(-1, nullptr, 0) == 0) GTEST_SKIP() << "needs the loopback input";
    ASSERT_EQ(X22(TbOptSyncMidiClock, 0), 1);
    ASSERT_EQ(X49(TbSwExternalStart, 1), 1);
    ASSERT_EQ(X49(TbSwSppResponse, 1), 1);
    ASSERT_EQ(X22(TbOptClockOutputOn, 0), 1);
    ASSERT_EQ(AddTrack("00 90 3C 40  60 80 3C 00  00 FF 2F 00", 0), 1);
    tickAllocations = 0;
    ASSERT_EQ(X45(), 1);
    TbTestLoopbackFeed(0xF2 | 1 << 8);
    for (int i = 0; i < 40; ++i) {
        if (i == 3) TbTestLoopbackFeed(0xFA);
        TbTestLoopbackFeed(0xF8);
        TbTestAdvance(20);
    }
    EXPECT_FALSE(Sent(0).empty());
    StopAndRelease();
    ASSERT_EQ(X22(TbOptSyncSmpte, 0), 1);
    ASSERT_EQ(AddTrack("00 90 3C 40  60 80 3C 00  00 FF 2F 00", 0), 1);
    ASSERT_EQ(X45(), 1);
    for (uint32_t piece = 0; piece < 20; ++piece) {
        TbTestLoopbackFeed(0xF1 | (piece % 8 << 4 | 1) << 8);
        TbTestAdvance(piece == 16 ? 30 : 10);
    }
    TbTestAdvance(700);
    EXPECT_EQ(X50(TbQuerySmpteTime), -1);
    TbTestAdvance(50);
    EXPECT_EQ(tickAllocations.load(), 0);
    EXPECT_FALSE(window.Of(TbMsgPlayState).empty());
    X22(TbOptSyncInternal, 0);
    X49(TbSwExternalStart, 0);
}

// Recording on the timer side: thru, both streams with their echoes, system exclusive, a switch
// to the spare buffer and a truncated take.
TEST_F(TickAllocation, NoRecordingAllocates) {
    ASSERT_EQ(AddTrack("00 90 3C 40  60 80 3C 00  00 FF 2F 00", 0), 1);
    ASSERT_EQ(X49(TbSwThru, 1), 1);
    ASSERT_EQ(X49(TbSwSysexRecording, 1), 1);
    ASSERT_EQ(X49(TbSwEchoStream2, 1), 1);
    // Zeroed blocks of 32 and 64 bytes, given as hex text.
    const TbBlock input = Lend(std::string(64, '0'));
    const TbBlock own = Lend(std::string(128, '0'));
    ASSERT_EQ(X19(input, -1), 1);
    ASSERT_EQ(X19(own, -2), 1);
    tickAllocations = 0;
    ASSERT_EQ(X45(), 1);
    ASSERT_EQ(X36(Lend(std::string(64, '0')), -1, 0), 1);
    const uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    for (uint32_t i = 0; i < 40; ++i) {
        TbTestLoopbackFeed(0x90 | (0x3C + i % 8) << 8 | 0x40 << 16);
        if (i % 10 == 0) TbTestLoopbackFeedLong(sysex, sizeof sysex);
        ASSERT_EQ(X28(0xB0, 7, static_cast<int16_t>(i)), 1);
        TbTestAdvance(5);
    }
    X27();
    TbTestAdvance(50);
    for (const Received& r : window.Of(TbMsgEngineInternal)) X31(r.wParam, r.lParam);
    EXPECT_EQ(tickAllocations.load(), 0);
    EXPECT_FALSE(window.Of(TbMsgRecordBufferFull).empty());
    EXPECT_FALSE(window.Of(TbMsgRecordOverflow).empty());
    EXPECT_EQ(window.Of(TbMsgRecordEnded).size(), 2u);
    ASSERT_EQ(X16(), 1);
    X49(TbSwThru, 0);
}

}  // namespace
}  // namespace tbtest
