// The JACK input device against a real (private, dummy-driver) JACK server: a second client plays
// scheduled streams at exact frames into an input opened through the backend as the engine opens
// it, and every message must arrive, in order, stamped with its frame's time. Run through
// jack_private_server.sh, which starts and stops the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "engine/devices/jack.h"
#include "engine/devices/midi_bytes.h"
#include "engine/tests/jack_player.h"
#include "engine/tests/jack_test_client.h"

namespace tb {
namespace {

using testing::JackPlayer;
using testing::Schedule;

// Keeps everything it is handed, in arrival order; long messages by their bytes.
class CollectingSink final : public InputSink {
  public:
    struct Item {
        uint32_t message = 0;  // 0 for a long message
        uint32_t longOffset = 0;
        uint32_t longSize = 0;
        Nanos stamp = 0;
    };
    static constexpr size_t kCapacity = 1 << 16;

    // Each call first takes the count with acquire: it pairs with Clear's release, so whatever
    // the client read before it emptied the sink comes before the entries written over it.
    void OnShortMessage(uint32_t message, Nanos stamp) noexcept override {
        Add(count_.load(std::memory_order_acquire), Item{message, 0, 0, stamp});
    }
    void OnLongMessage(const uint8_t* data, size_t size, Nanos stamp) noexcept override {
        const size_t n = count_.load(std::memory_order_acquire);
        const size_t used = longUsed_.load(std::memory_order_relaxed);
        if (used + size > longBytes_.size()) return;
        std::memcpy(longBytes_.data() + used, data, size);
        longUsed_.store(used + size, std::memory_order_relaxed);
        Add(n, Item{0, static_cast<uint32_t>(used), static_cast<uint32_t>(size), stamp});
    }

    size_t Count() const { return count_.load(std::memory_order_acquire); }
    const Item& At(size_t i) const { return items_[i]; }
    const uint8_t* LongBytes(const Item& item) const { return longBytes_.data() + item.longOffset; }
    // Only while nothing arrives: an entry added meanwhile could keep its place.
    void Clear() {
        longUsed_.store(0, std::memory_order_relaxed);
        count_.store(0, std::memory_order_release);
    }

  private:
    void Add(size_t n, const Item& item) noexcept {
        if (n == items_.size()) return;
        items_[n] = item;
        count_.store(n + 1, std::memory_order_release);
    }

    std::array<Item, kCapacity> items_{};
    std::array<uint8_t, 1 << 16> longBytes_{};
    std::atomic<size_t> longUsed_{0};
    std::atomic<size_t> count_{0};
};

class JackInputDevice : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (std::getenv("JACK_DEFAULT_SERVER") == nullptr) return;
        player_ = new JackPlayer;
        if (!player_->Open("cx-player")) return;
        backend_ = new JackBackend;
        if (!backend_->Connect()) return;
        std::vector<DeviceDesc> inputs;
        backend_->ListInputs(inputs);
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i].name != player_->OutputName()) continue;
            if (backend_->OpenInput(i, &sink_, input_) == OpenError::None) input_->Start();
        }
        // Until JACK has made the connection nothing would arrive.
        if (input_ != nullptr && !testing::WaitForConnections(player_->OutputPort())) {
            input_.reset();
        }
    }
    static void TearDownTestSuite() {
        input_.reset();
        delete backend_;
        delete player_;
        backend_ = nullptr;
        player_ = nullptr;
    }
    void SetUp() override {
        if (std::getenv("JACK_DEFAULT_SERVER") == nullptr) {
            GTEST_SKIP() << "run through jack_private_server.sh";
        }
        ASSERT_NE(input_, nullptr) << "the player's output could not be opened as an input";
        sink_.Clear();
    }

    // A frame far enough ahead that the whole schedule is in the callback's hands in time: a
    // quarter of a second ahead: the test's thread may wait that long for a processor while
    // the whole suite runs in parallel, and the schedule must reach the player before it
    // begins.
    static uint32_t Soon() {
        return player_->FrameNow() +
               std::max(4 * player_->BufferSize(), player_->SampleRate() / 4) + 17;
    }

    // Plays the schedule `make` lays out from a start frame and checks what the sink received
    // against it: every message, in order, with the time of the frame it left at (p99 within
    // 1 ms). An attempt in which the player itself was late is played again from a new start,
    // once everything of it has arrived, so that none of it lands in the next one.
    static void PlayAndCompare(const std::function<Schedule(uint32_t)>& make) {
        for (int attempt = 1; attempt <= testing::kHarnessAttempts; ++attempt) {
            sink_.Clear();
            const Schedule schedule = make(Soon());
            bool onTime = false;
            PlayAttempt(schedule, onTime);
            if (::testing::Test::HasFatalFailure()) return;
            if (!onTime) {
                AwaitArrivals(schedule.Size());
                continue;
            }
            ::testing::Test::RecordProperty("attempts", attempt);
            if (attempt > 1) std::printf("played on time at attempt %d\n", attempt);
            Compare(schedule);
            return;
        }
        FAIL() << "the player itself was late in all " << testing::kHarnessAttempts
               << " attempts; the check means nothing";
    }

    static void PlayAttempt(const Schedule& schedule, bool& onTime) {
        const size_t total = schedule.Size();
        player_->Play(schedule);
        const auto seconds = std::chrono::milliseconds(
            2000 + 1000ull * (schedule.LastFrame() - player_->FrameNow()) / player_->SampleRate());
        ASSERT_TRUE(player_->WaitDone(seconds));
        onTime = player_->Late() == 0;
        if (onTime) AwaitArrivals(total);
    }

    // Everything has left the player; what the input still has to hand over comes within a few
    // cycles once its thread runs, so this waits on the count, with time to spare for load.
    static void AwaitArrivals(size_t total) {
        const auto end = std::chrono::steady_clock::now() + testing::kJackPatience;
        while (sink_.Count() < total && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    static void Compare(const Schedule& schedule) {
        const size_t total = schedule.Size();
        ASSERT_EQ(sink_.Count(), total) << "messages lost or added";

        const int64_t jackToMonotonic = testing::JackToMonotonicNanos();
        const std::vector<testing::Placement> placements = player_->Placements();
        std::vector<double> errors;
        for (size_t i = 0; i < total; ++i) {
            const CollectingSink::Item& got = sink_.At(i);
            const uint32_t size = schedule.At(i).size;
            if (size <= 3) {
                ASSERT_EQ(got.message, schedule.ShortAt(i)) << "message " << i;
            } else {
                ASSERT_EQ(got.longSize, size) << "message " << i;
                EXPECT_EQ(std::memcmp(sink_.LongBytes(got), schedule.BytesOf(i), size), 0);
            }
            ASSERT_EQ(placements[i].frame, schedule.At(i).frame);
            const auto due = static_cast<int64_t>(placements[i].micros) * 1000 + jackToMonotonic;
            errors.push_back(std::abs(static_cast<double>(got.stamp - due)));
        }
        std::sort(errors.begin(), errors.end());
        const double p99 = errors[static_cast<size_t>(0.99 * static_cast<double>(total - 1))];
        EXPECT_LT(p99, 1'000'000.0) << "p99 of |stamp - frame time| in ns";
        ::testing::Test::RecordProperty("stamp_p99_ns", std::to_string(p99));
        ::testing::Test::RecordProperty("stamp_max_ns", std::to_string(errors.back()));
    }

    static JackPlayer* player_;
    static JackBackend* backend_;
    static CollectingSink sink_;
    static std::unique_ptr<InputDevice> input_;
};

JackPlayer* JackInputDevice::player_ = nullptr;
JackBackend* JackInputDevice::backend_ = nullptr;
CollectingSink JackInputDevice::sink_;
std::unique_ptr<InputDevice> JackInputDevice::input_;

TEST_F(JackInputDevice, ThePhraseArrivesWholeInOrderWithItsFramesTimes) {
    // A system-exclusive message after it takes the long path.
    std::vector<uint8_t> dump(300);
    dump.front() = 0xF0;
    for (size_t i = 1; i + 1 < dump.size(); ++i) dump[i] = static_cast<uint8_t>(i * 5 & 0x7F);
    dump.back() = 0xF7;
    PlayAndCompare([&](uint32_t first) {
        Schedule phrase = testing::Phrase(first, player_->SampleRate());
        phrase.Add(phrase.LastFrame() + 301, dump.data(), dump.size());
        return phrase;
    });
}

// The system messages synchronisation lives on, and a stream dense enough to put many messages
// into one period.
TEST_F(JackInputDevice, ClockTimeCodeAndAFloodArriveWholeWithTheirFramesTimes) {
    const uint32_t rate = player_->SampleRate();
    const struct {
        const char* name;
        std::function<Schedule(uint32_t)> make;
    } kCases[] = {
        {"MIDI clock at 125 bpm",
         [&](uint32_t f) { return testing::MidiClock(f, rate, 480000, 48); }},
        {"time code from 01:02:03:04",
         [&](uint32_t f) {
             return testing::TimeCode(f, rate, {1, 2, 3, 4}, 6);
         }},
        {"3,000 controllers a second",
         [&](uint32_t f) { return testing::ControllerFlood(f, rate, 1.0); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PlayAndCompare(c.make);
    }
}

TEST(JackInputSchedules, GeneratorsLayOutWhatTheyPromise) {
    const Schedule clock = testing::MidiClock(1000, 48000, 500000, 25);
    ASSERT_EQ(clock.Size(), 26u);
    EXPECT_EQ(clock.ShortAt(0), 0xFAu);
    EXPECT_EQ(clock.At(1).frame, 1000u);
    EXPECT_EQ(clock.At(25).frame - clock.At(1).frame, 24000u) << "24 clocks to half a second";

    // Pieces 0..7 of 23:59:59:24 and then of the time two frames on, 00:00:00:01.
    const Schedule code = testing::TimeCode(0, 48000, {23, 59, 59, 24}, 2);
    ASSERT_EQ(code.Size(), 16u);
    const uint8_t expected[16] = {0x08, 0x11, 0x2B, 0x33, 0x4B, 0x53, 0x67, 0x73,
                                  0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x72};
    for (size_t i = 0; i < code.Size(); ++i) {
        EXPECT_EQ(code.ShortAt(i), 0xF1u | uint32_t{expected[i]} << 8) << i;
        EXPECT_EQ(code.At(i).frame, 480 * i) << "one quarter frame every 10 ms";
    }
    EXPECT_EQ(testing::PackSmpte({1, 2, 3, 4}), 0x21020304u);

    const Schedule flood = testing::ControllerFlood(0, 48000, 2.0);
    EXPECT_EQ(flood.Size(), 6000u);
    EXPECT_EQ(flood.At(3000).frame, 48000u);
}

}  // namespace
}  // namespace tb
