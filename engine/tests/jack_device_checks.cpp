// The JACK backend against a real (private, dummy-driver) JACK server: listing, 16 open ports,
// every note at its frame, dropping what is queued, system exclusive and input. Run through
// jack_private_server.sh, which starts and stops the server.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/devices/jack.h"
#include "engine/devices/midi_bytes.h"
#include "engine/tests/jack_recorder.h"
#include "engine/tests/jack_test_client.h"

namespace tb {
namespace {

using testing::Arrival;
using testing::JackRecorder;
using testing::NumberedNote;

constexpr int kPorts = 16;

// The deadline is absolute, so a sleep cut short by a signal resumes without growing longer, and a
// time already past returns at once. clock_nanosleep returns its error number instead of setting
// errno, hence the direct comparison with EINTR.
void SleepUntil(Nanos when) {
    timespec ts{static_cast<time_t>(when / 1'000'000'000), static_cast<long>(when % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Polls every 2 ms. The condition is tried before the clock, so one that already holds succeeds
// whatever the limit.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Holds the last short message, with 0 standing for none yet. Read Stamp() only after Message()
// has returned something other than 0, and before another message can arrive.
class RecordingSink final : public InputSink {
  public:
    void OnShortMessage(uint32_t message, Nanos stamp) noexcept override {
        // Written before the release store below: a reader that sees the new message through its
        // acquire load then also sees this stamp, although stamp_ itself is not atomic.
        stamp_ = stamp;
        message_.store(message, std::memory_order_release);
    }
    void OnLongMessage(const uint8_t*, size_t, Nanos) noexcept override {}
    uint32_t Message() const { return message_.load(std::memory_order_acquire); }
    Nanos Stamp() const { return stamp_; }

  private:
    std::atomic<uint32_t> message_{0};
    Nanos stamp_ = 0;
};

// Device indices are positions in the lists SetUp takes, so the recorder has to exist before the
// backend lists anything.
class JackDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("JACK_DEFAULT_SERVER") == nullptr) {
            GTEST_SKIP() << "run through jack_private_server.sh";
        }
        if (!recorder_.Open("cx-recorder", kPorts)) GTEST_SKIP() << "no JACK server";
        ASSERT_TRUE(backend_.Connect());
        backend_.ListOutputs(outputs_);
        backend_.ListInputs(inputs_);
    }

    size_t OutputIndex(const std::string& name) const {
        for (size_t i = 0; i < outputs_.size(); ++i) {
            if (outputs_[i].name == name) return i;
        }
        // ASSERT and FAIL need a void function, so a missing name is recorded as a non-fatal
        // failure and the caller carries on with index 0.
        ADD_FAILURE() << name << " not listed";
        return 0;
    }

    // Multiplies before dividing so that the integer division loses less than a nanosecond: 1024
    // frames at 48000 Hz give 21,333,333 ns.
    Nanos PeriodNanos() const {
        return Nanos{recorder_.BufferSize()} * 1'000'000'000 / recorder_.SampleRate();
    }

    // Opens one output per recorder input, waiting until JACK has made the connections.
    std::vector<std::unique_ptr<OutputDevice>> OpenAll(int count) {
        std::vector<std::unique_ptr<OutputDevice>> devices(static_cast<size_t>(count));
        for (int port = 0; port < count; ++port) {
            EXPECT_EQ(backend_.OpenOutput(OutputIndex(recorder_.InputName(port)),
                                          devices[static_cast<size_t>(port)]),
                      OpenError::None);
        }
        for (int port = 0; port < count; ++port) {
            EXPECT_TRUE(testing::WaitForConnections(recorder_.InputPort(port))) << port;
        }
        return devices;
    }

    JackRecorder recorder_;
    JackBackend backend_;
    std::vector<DeviceDesc> outputs_;
    std::vector<DeviceDesc> inputs_;
};

TEST_F(JackDevices, ListsOtherClientsPortsButNotItsOwn) {
    for (int port = 0; port < kPorts; ++port) {
        EXPECT_EQ(outputs_[OutputIndex(recorder_.InputName(port))].name,
                  "cx-recorder:in_" + std::to_string(port + 1));
    }
    EXPECT_TRUE(std::any_of(inputs_.begin(), inputs_.end(),
                            [&](const DeviceDesc& d) { return d.name == recorder_.OutputName(); }));

    std::unique_ptr<OutputDevice> device;
    // One port of the backend's own must be open before the second listing, or leaving it out
    // would prove nothing.
    ASSERT_EQ(backend_.OpenOutput(OutputIndex(recorder_.InputName(0)), device), OpenError::None);
    std::vector<DeviceDesc> again;
    backend_.ListOutputs(again);
    const std::string own = std::string(jack_get_client_name(backend_.Client())) + ":";
    // rfind with position 0 can match only at the very start: it gives 0 for a name with our
    // prefix and npos for the rest.
    for (const DeviceDesc& desc : again) EXPECT_NE(desc.name.rfind(own, 0), 0u) << desc.name;

    const std::string ownPort = own + "midi_out_1";
    EXPECT_NE(jack_port_by_name(recorder_.Client(), ownPort.c_str()), nullptr);
    // Destroying the device must unregister its port. The lookup goes through the recorder's
    // client, so it shows what another client sees.
    device.reset();
    EXPECT_EQ(jack_port_by_name(recorder_.Client(), ownPort.c_str()), nullptr);
}

TEST_F(JackDevices, SixteenPortsPlaceEveryNoteAtItsFrame) {
    // The vector is a temporary, so this port is closed again at the end of the statement, before
    // the attempts open theirs.
    const Nanos lead = OpenAll(1)[0]->Lead();
    EXPECT_EQ(lead, PeriodNanos() + 1'000'000) << "a period and a millisecond";
    struct Note {
        Nanos due;
        int port;
        uint32_t id;
    };
    constexpr uint32_t kNotesPerPort = 60;
    // Handed over well ahead (the ring keeps each note until its cycle); with real-time
    // priority when the system grants it.
    sched_param param{};
    param.sched_priority = 50;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);  // quietly without when refused
    int attempt = 1;
    for (;; ++attempt) {
        ASSERT_LE(attempt, testing::kHarnessAttempts)
            << "the test's own threads were late in every attempt; the check means nothing";
        // Ports of its own for every attempt: what an abandoned one left queued goes with its
        // ports and never arrives in the next.
        auto devices = OpenAll(kPorts);
        ASSERT_TRUE(recorder_.Clear());
        std::vector<Note> notes;
        const Nanos start = MonotonicNow() + 100'000'000;
        for (int port = 0; port < kPorts; ++port) {
            for (uint32_t id = 1; id <= kNotesPerPort; ++id) {
                // Spacings that fall anywhere within a period, different on every port.
                const Nanos due =
                    start + Nanos{port} * 173'000 + Nanos{id} * 4'900'000 +
                    Nanos{(id * 7919 + static_cast<uint32_t>(port) * 104'729) % 3000} * 1000;
                // Port 2, id 3 falls at start + 346,000 + 14,700,000 + 2,215,000 ns, since (23,757
                // + 209,458) % 3000 is 2215. The scatter stays below 3 ms and the step is 4.9 ms,
                // so due times on one port strictly rise with the id; the order check below relies
                // on that.
                notes.push_back(Note{due, port, id});
                recorder_.SetDue(port, id, static_cast<uint64_t>(backend_.ToJackMicros(due)));
            }
        }
        // One thread sends for all ports, sleeping before each note. Left grouped by port, the
        // notes of port 1 would wait until the last of port 0 had gone, and be late.
        std::stable_sort(notes.begin(), notes.end(),
                         [](const Note& a, const Note& b) { return a.due < b.due; });
        // A note handed over less than the device's lead before it is due is not promised its
        // frame: when this thread got there that late, the attempt says nothing.
        bool senderLate = false;
        for (const Note& note : notes) {
            // The lead is one period and a millisecond, so waking four periods early leaves three
            // periods less a millisecond for delays of this thread.
            SleepUntil(note.due - 4 * PeriodNanos());
            ASSERT_TRUE(devices[static_cast<size_t>(note.port)]->Send(
                NumberedNote(note.id, note.port % 16), note.due));
            // The clock is read after Send returns, so time spent inside the call counts as
            // lateness too.
            if (MonotonicNow() > note.due - lead) senderLate = true;
        }
        // A single missed deadline already rules the attempt out, so there is no point in waiting
        // for the rest.
        ASSERT_TRUE(
            WaitFor([&] { return recorder_.Count() >= notes.size() || recorder_.Missed() != 0; },
                    testing::kJackPatience));
        if (senderLate || recorder_.Missed() != 0) continue;

        // Ids start at 1, so 0 means nothing has arrived on that port yet. Requiring exactly the
        // last id plus one catches a gap, a repeat and a swap alike.
        std::vector<uint32_t> lastId(kPorts, 0);
        for (const Arrival& arrival : recorder_.Arrivals()) {
            ASSERT_EQ(arrival.size, 3);
            // The sender used the port number as the channel, so the low half of the status byte
            // tells which output the note was meant for.
            EXPECT_EQ(arrival.bytes[0] & 0x0F, arrival.port) << "on the port it was sent to";
            EXPECT_EQ(arrival.lateness, 0) << "port " << arrival.port << " note " << arrival.id;
            EXPECT_EQ(arrival.id, lastId[arrival.port] + 1) << "in order, none lost";
            lastId[arrival.port] = arrival.id;
        }
        // Notes missing from the end of a port leave no gap for the loop above to notice; the
        // total does.
        EXPECT_EQ(recorder_.Count(), notes.size());
        break;
    }
    RecordProperty("attempts", attempt);
    // SCHED_OTHER accepts only priority 0. Going back to it keeps later tests in this process from
    // running with real-time priority.
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
}

TEST_F(JackDevices, DropPendingRemovesWhatIsDueFromItsCutButNotWhatFollows) {
    int attempt = 1;
    for (;; ++attempt) {
        ASSERT_LE(attempt, testing::kHarnessAttempts)
            << "the test's own threads were late in every attempt; the check means nothing";
        // A port of its own for every attempt, as above.
        auto devices = OpenAll(1);
        const Nanos lead = devices[0]->Lead();
        ASSERT_TRUE(recorder_.Clear());
        const Nanos base = MonotonicNow() + 200'000'000;
        auto send = [&](uint32_t id, Nanos due) {
            recorder_.SetDue(0, id, static_cast<uint64_t>(backend_.ToJackMicros(due)));
            return devices[0]->Send(NumberedNote(id, 0), due);
        };
        for (uint32_t id = 1; id <= 10; ++id) ASSERT_TRUE(send(id, base + Nanos{id} * 1'000'000));
        // The cut lies between note 5, due at base + 5 ms, and note 6, due at base + 6 ms. Notes 1
        // to 5 must stay and 6 to 10 must go, and none falls on the cut itself.
        devices[0]->DropPending(base + 5'500'000);
        // The cut must come before the cycle of the first note it drops may have begun.
        const bool cutLate = MonotonicNow() > base + 6'000'000 - lead;
        // Due after the cut but sent after the drop, so it must survive: dropping applies to what
        // was queued, not to what follows.
        ASSERT_TRUE(send(99, base + 20'000'000));
        // Six is the five notes kept plus 99.
        ASSERT_TRUE(WaitFor([&] { return recorder_.Count() >= 6 || recorder_.Missed() != 0; },
                            testing::kJackPatience));
        // Anything wrongly left after the cut would have come before 99.
        if (cutLate || recorder_.Missed() != 0) continue;
        std::vector<uint32_t> ids;
        for (const Arrival& arrival : recorder_.Arrivals()) ids.push_back(arrival.id);
        EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, 5, 99}));
        for (const Arrival& arrival : recorder_.Arrivals()) EXPECT_EQ(arrival.lateness, 0);
        break;
    }
    RecordProperty("attempts", attempt);
}

TEST_F(JackDevices, SystemExclusiveArrivesWholeAndIsReportedDone) {
    auto devices = OpenAll(1);
    std::vector<uint8_t> dump(600);
    dump.front() = 0xF0;
    // Data bytes must stay below 0x80, because a set high bit marks a status byte. The running
    // count, back to 0 at index 128, lets a lost or shifted piece show up in the comparison.
    for (size_t i = 1; i + 1 < dump.size(); ++i) dump[i] = static_cast<uint8_t>(i & 0x7F);
    dump.back() = 0xF7;
    std::atomic<int> done{0};
    auto report = [](void* ctx) { static_cast<std::atomic<int>*>(ctx)->fetch_add(1); };
    ASSERT_TRUE(
        devices[0]->SendLong(dump.data(), dump.size(), MonotonicNow() + 20'000'000, report, &done));
    // Arrival and the completion report are separate events, so both are awaited. The count must
    // be exactly 1, which a second report seen here would break.
    ASSERT_TRUE(WaitFor([&] { return recorder_.Count() >= 1 && done.load() == 1; },
                        std::chrono::seconds(2)));
    const Arrival arrival = recorder_.Arrivals()[0];
    ASSERT_EQ(arrival.size, dump.size());
    EXPECT_TRUE(
        std::equal(dump.begin(), dump.end(), recorder_.LongBytes().begin() + arrival.longOffset));
}

TEST_F(JackDevices, InputDeliversWithTheFramesTime) {
    // The list's size stands for not found, and the assertion after the loop turns it into a
    // failure.
    size_t index = inputs_.size();
    for (size_t i = 0; i < inputs_.size(); ++i) {
        if (inputs_[i].name == recorder_.OutputName()) index = i;
    }
    ASSERT_LT(index, inputs_.size());
    // Declared before the input, so it is destroyed after the device that holds a pointer to it.
    RecordingSink sink;
    std::unique_ptr<InputDevice> input;
    ASSERT_EQ(backend_.OpenInput(index, &sink, input), OpenError::None);
    input->Start();
    ASSERT_TRUE(testing::WaitForConnections(recorder_.OutputPort()));

    // Several periods ahead, so the event is in the recorder's hands before the cycle containing
    // its frame begins.
    const jack_nframes_t frame =
        jack_frame_time(recorder_.Client()) + 4 * recorder_.BufferSize() + 37;
    // Packed with the status in the lowest byte: 0x90 is note on, 0x3C the key and 0x7F the
    // velocity.
    recorder_.EmitAt(frame, 0x7F3C90);
    ASSERT_TRUE(WaitFor([&] { return sink.Message() != 0; }, std::chrono::seconds(2)));
    EXPECT_EQ(sink.Message(), 0x7F3C90u);
    const Nanos expected = backend_.FromJackMicros(jack_frames_to_time(recorder_.Client(), frame));
    // The tolerance of 50 microseconds is little more than two frames at 48000 Hz, so a stamp
    // taken from the period instead of the frame would normally miss it.
    EXPECT_NEAR(static_cast<double>(sink.Stamp()), static_cast<double>(expected), 50'000.0);
}

}  // namespace
}  // namespace tb
