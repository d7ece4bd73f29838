// Offline rendering on the virtual clock, and the due times of posted markers.
#include <vector>

#include "engine_test_support.h"

namespace tbtest {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlock = 480;  // 10 ms

// One entry per mix callback. The test owns the vector and passes its address as `ctx`, so it must
// outlive the source.
struct MixCall {
    int64_t start;
    uint32_t frames;
    uint32_t rate;
    int64_t engineMs;  // the engine's clock while the block was mixed
};

// Adds to the first sample instead of setting it: a buffer not cleared between pulls would read
// 2.0 on the second pull, and the test would see it.
void RecordMix(void* ctx, float* buffer, uint32_t frames, int64_t start, uint32_t rate) {
    static_cast<std::vector<MixCall>*>(ctx)->push_back({start, frames, rate, TbTestNow()});
    buffer[0] += 1.0f;
}

class Render : public EngineTest {
  protected:
    void TearDown() override {
        // Runs for each test, including those that leave a render active, so the next one can
        // begin its own.
        TbRenderEnd();
        // Back on a virtual clock of its own for the fixture's release.
        TbTestUseVirtualClock(TbTestNow() + 1000);
        EngineTest::TearDown();
    }
};

TEST_F(Render, EachPullMixesTheNextBlockWithTheEngineABlockAhead) {
    ASSERT_EQ(TbRenderBegin(kRate, kBlock), 1) << LastErrorText();
    const int64_t origin = TbTestNow();
    std::vector<MixCall> calls;
    const int16_t source = TbAddAudioSource(&RecordMix, &calls);
    ASSERT_NE(source, 0);
    std::vector<float> buffer(2 * kBlock);
    for (int64_t k = 0; k < 3; ++k) {
        // A pull returns the block's start in nanoseconds, while the test clock counts
        // milliseconds. Block 2 starts at origin + 20 ms.
        EXPECT_EQ(TbRenderPull(buffer.data()), (origin + 10 * k) * 1'000'000);
        EXPECT_EQ(buffer[0], 1.0f) << "the block starts from silence";
    }
    // Removed while `calls` is still alive, since the source holds a pointer to it.
    TbRemoveAudioSource(source);
    ASSERT_EQ(calls.size(), 3u);
    for (int64_t k = 0; k < 3; ++k) {
        EXPECT_EQ(calls[k].start, (origin + 10 * k) * 1'000'000);
        EXPECT_EQ(calls[k].frames, kBlock);
        EXPECT_EQ(calls[k].rate, kRate);
        // Block 1 covers origin + 10 to origin + 20 ms, and the engine has by then run to origin +
        // 30, one block past its end.
        EXPECT_EQ(calls[k].engineMs, origin + 10 * k + 20);
    }
}

TEST_F(Render, OnlyOneRenderAtATimeAndOnlyWithSensibleSizes) {
    std::vector<float> buffer(2 * kBlock);
    EXPECT_EQ(TbRenderPull(buffer.data()), -1) << "not rendering";
    struct Bad {
        uint32_t rate, block;
    };
    // Each case spoils one argument and keeps the other valid, so the refusal can only come from
    // that one.
    for (const Bad& bad :
         {Bad{7999, kBlock}, Bad{192001, kBlock}, Bad{kRate, 63}, Bad{kRate, 8193}}) {
        EXPECT_EQ(TbRenderBegin(bad.rate, bad.block), 0);
        int16_t code = 0;
        LastErrorText(&code);
        EXPECT_EQ(code, 10);
    }
    // Succeeds only if the refused attempts above left no render active.
    ASSERT_EQ(TbRenderBegin(kRate, kBlock), 1);
    EXPECT_EQ(TbRenderBegin(kRate, kBlock), 0);
    int16_t code = 0;
    LastErrorText(&code);
    EXPECT_EQ(code, 11);
    EXPECT_EQ(TbRenderPull(nullptr), -1);
}

// A marker 480 ticks in (2 s at the default tempo) and a second one a beat later.
const char* const kMarkers =
    "00 90 3C 40  83 60 FF 7F 06 00 00 5B 11 02 00  78 FF 7F 06 00 00 5B 10 02 00"
    "  00 80 3C 00  00 FF 2F 00";

TEST_F(Render, AMarkerIsKnownBeforeTheBlockItIsDueInIsMixed) {
    ASSERT_EQ(TbRenderBegin(kRate, kBlock), 1);
    ASSERT_EQ(X49(TbSwMarkers, 1), 1);
    ASSERT_EQ(AddTrack(kMarkers, 0), 1);
    ASSERT_EQ(X45(), 1) << LastErrorText();
    std::vector<float> buffer(2 * kBlock);
    std::vector<int64_t> dues;
    // The start of the block just mixed plus its 10 ms is the start of the next one, the earliest
    // time a newly posted marker may have.
    int64_t nextBlock = TbRenderPull(buffer.data()) + 10'000'000;
    // At most 400 blocks, or 4 s, which covers the second marker at 2.5 s and ends the loop if
    // none arrives.
    for (int k = 0; k < 400 && dues.size() < 2; ++k) {
        for (const Received& r : window.Of(TbMsgMarker)) {
            const int64_t due = TbMarkerDue(reinterpret_cast<const void*>(r.wParam), r.lParam);
            ASSERT_GE(due, nextBlock) << "known before its block is mixed";
            dues.push_back(due);
        }
        // Asking for a due time uses it up, so a message left here would give -1 on the next round
        // and fail the check.
        window.Clear();
        nextBlock = TbRenderPull(buffer.data()) + 10'000'000;
    }
    ASSERT_EQ(dues.size(), 2u);
    // 120 ticks at 500 ms per 120 ticks.
    EXPECT_EQ(dues[1] - dues[0], 500'000'000);
    StopAndRelease();
}

TEST_F(Render, MarkerDueTimesAreTheTimesTheirEventsAreDue) {
    ASSERT_EQ(X49(TbSwMarkers, 1), 1);
    ASSERT_EQ(AddTrack(kMarkers, 0), 1);
    PlayFor(3000);
    const std::vector<Received> markers = window.Of(TbMsgMarker);
    ASSERT_EQ(markers.size(), 2u);
    const int64_t startNs = start * 1'000'000;
    // Both markers come from the one track, so the first message's block serves for both, and
    // `lParam` tells them apart.
    const auto block = reinterpret_cast<const void*>(markers[0].wParam);
    EXPECT_EQ(TbMarkerDue(block, markers[0].lParam), startNs + 2'000'000'000);
    EXPECT_EQ(TbMarkerDue(block, markers[1].lParam), startNs + 2'500'000'000);
    EXPECT_EQ(TbMarkerDue(block, markers[1].lParam), -1) << "each is told once";
    EXPECT_EQ(TbMarkerDue(nullptr, 0), -1);
    StopAndRelease();
}

}  // namespace
}  // namespace tbtest
