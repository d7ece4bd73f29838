// The pump of a playing song allocates nothing once it runs: beats, played events, tempo
// changes, the followed track and WAVE markers are handled with what is already there. The
// program's allocations are counted while the pump runs.
#include <atomic>
#include <cstdlib>
#include <new>

#include "song/codec.h"
#include "song/testing/quiet_host.h"
#include "transport/tests/transport_test_support.h"

namespace {
thread_local bool counting = false;
std::atomic<size_t> allocations{0};
}  // namespace

// Out of line, all of them: inlined into a caller, GCC pairs the malloc() of one with the free()
// or the delete of another and takes them for a mismatch.
[[gnu::noinline]] void* operator new(size_t size) {
    if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace cx::transport_test {
namespace {

class QuietView final : public QuietTransportView {
  public:
    void ShowPosition(uint32_t ticks, int, int) override { last = ticks; }
    void ShowTempo(int32_t) override { ++tempos; }
    void SendPlayProgress(ProgressTarget, int32_t) override { ++progress; }
    void PatchDisplayChanged(int, int, uintptr_t, intptr_t) override { ++patches; }
    void NotificationsWaiting() override { waiting = true; }
    uint32_t last = 0;
    int tempos = 0, progress = 0, patches = 0;
    bool waiting = false;
};

class SilentWaves final : public WaveSounds {
  public:
    void PrepareWave(int) override { ++prepared; }
    void PlayWave(int, bool, int64_t) override { ++played; }
    void FinishAll() override {}
    void Poll() override {}
    bool Sounding() const override { return false; }
    void ListenWave(int) override {}
    int prepared = 0, played = 0;
};

// Every beat a program change, a bank select, a tempo change and a WAVE event with its
// preparation, for 16 beats.
std::string BusyTrack() {
    std::string hex = "00 FF 51 03 07 A1 20";
    for (int beat = 0; beat < 16; ++beat) {
        hex += " 00 C0 05  00 B0 00 02  00 FF 51 03 07 A1 20";
        hex += " 00 FF 7F 06 00 00 5B 11 00 00  00 FF 7F 06 00 00 5B 10 00 00";
        hex += " 00 90 3C 40  78 80 3C 00";
    }
    return hex + " 00 FF 2F 00";
}

TEST(PumpAllocation, ThePumpOfAPlayingSongAllocatesNothing) {
    const EngineTestApi& t = TestExports();
    t.UseVirtualClock(t.Now() + 1000);
    ASSERT_TRUE(ConfigureLoopback(false));
    // The test host keeps a text of every meter change.
    struct Quiet {
        QuietHost host;
        Quiet() { SetHost(&host); }
        ~Quiet() { SetHost(nullptr); }
    } quiet;
    Settings settings;
    Song song;
    QuietView view;
    SilentWaves waves;
    const EngineApi& engine = RealEngine();
    {
        Transport transport(song, settings, engine, view);
        transport.SetWaveSounds(&waves);
        transport.ApplyMidiOptions(true);
        song.tracks[0].packed = Hex(BusyTrack());
        song.trackCount = 1;
        ScanTrack(song, 0);
        ASSERT_TRUE(transport.StartTransport(false));
        // Beat messages and the followed track as well.
        engine.SetSwitch(TbSwBeatMessages, 1);
        engine.TrackCommand(TbCmdFollow, 0, 0);
        size_t counted = 0;
        for (int step = 0; step < 800 && transport.Playing(); ++step) {
            t.Advance(10);
            if (!view.waiting) continue;
            view.waiting = false;
            const size_t before = allocations.load();
            counting = step >= 100;  // after the first second
            transport.OnEngineNotification();
            counting = false;
            counted += allocations.load() - before;
        }
        EXPECT_EQ(counted, 0u);
        // It did all of it.
        EXPECT_GT(view.tempos, 10);
        EXPECT_GT(view.patches, 20);
        EXPECT_GT(view.progress, 20);
        EXPECT_GT(waves.played, 10);
        EXPECT_GT(view.last, 1000u);
        transport.StopTransport();
        t.Advance(100);
        transport.OnEngineNotification();
    }
}

}  // namespace
}  // namespace cx::transport_test
