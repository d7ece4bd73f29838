// The ALSA output device on its own, against the machine's ports: messages handed over ahead wait
// on the sequencer's queue until their stamps, a drop takes back what is due from its cut on, a
// closing port lets what is queued sound, and system exclusive goes out whole.
#include <atomic>
#include <memory>

#include "engine/devices/alsa_seq.h"
#include "engine/tests/alsa_check_support.h"

namespace tb::alsacheck {
namespace {

// The checks send stamped messages through output devices opened by their listed names and compare
// what comes out the other side, in order and in time. Each test takes one reading of the
// monotonic clock and places its stamps as offsets from it. Three tests catch the output with the
// fixture's sequencer listener; the system exclusive test reads raw bytes from the virtual MIDI
// port. The receiving side has to be attached before the first send, or early messages would be
// missed.
std::vector<uint32_t> Messages(const std::vector<Arrival>& arrivals) {
    std::vector<uint32_t> out;
    for (const Arrival& a : arrivals) out.push_back(a.message);
    return out;
}

// Returns at once when the time has already passed, so a slow machine does not add a further
// delay.
void SleepUntil(Nanos when) {
    const Nanos left = when - MonotonicNow();
    if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

class AlsaQueue : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_OUTSIDE_CHECK_MACHINE();
        ASSERT_TRUE(listener.Ready());
        backend.ListOutputs(outputs);
    }

    // The position in the fixture's list is the index given to the backend, so the list must keep
    // the order ListOutputs filled it in. An unlisted name records a failure and returns null,
    // which callers assert on.
    std::unique_ptr<OutputDevice> Open(const std::string& name) {
        for (size_t i = 0; i < outputs.size(); ++i) {
            if (outputs[i].name != name) continue;
            std::unique_ptr<OutputDevice> device;
            // An ASSERT cannot be used here, as it returns without a value and this function
            // returns a device.
            EXPECT_EQ(backend.OpenOutput(i, device), OpenError::None) << name;
            return device;
        }
        ADD_FAILURE() << name << " is not listed";
        return nullptr;
    }

    AlsaSeqBackend backend;
    std::vector<DeviceDesc> outputs;
    SeqListener listener;
};

TEST_F(AlsaQueue, MessagesHandedOverAtOnceSoundAtTheirStamps) {
    auto out = Open(ThroughName(0));
    ASSERT_TRUE(out);
    ASSERT_TRUE(listener.Listen(ThroughName(0)));
    const Nanos now = MonotonicNow();
    std::vector<Nanos> due;
    std::vector<uint32_t> sent;
    for (uint32_t i = 0; i < 8; ++i) {
        // Stamps run from 300 ms for the first message to 300 + 7 * 40 = 580 ms for the last.
        due.push_back(now + 300 * kMs + static_cast<Nanos>(i) * 40 * kMs);
        sent.push_back(Msg(0x90, 60 + i, 100));
        ASSERT_TRUE(out->Send(sent.back(), due.back()));
    }
    // Wakes 50 ms before the first stamp, leaving room for a late wake-up.
    SleepUntil(now + 250 * kMs);
    EXPECT_TRUE(listener.Arrivals().empty()) << "nothing sounds before its time";
    ASSERT_TRUE(listener.WaitForCount(sent.size(), milliseconds(3000)));
    const std::vector<Arrival> arrivals = listener.Arrivals();
    EXPECT_EQ(Messages(arrivals), sent);
    for (size_t i = 0; i < arrivals.size(); ++i) {
        SCOPED_TRACE(i);
        // Comparing distances from the first message makes the origin of the arrival stamps
        // irrelevant.
        EXPECT_EQ(arrivals[i].stamp - arrivals[0].stamp, due[i] - due[0]) << "stamped exactly";
        EXPECT_GE(arrivals[i].received, due[i] - kEarlyTolerance);
        EXPECT_LE(arrivals[i].received, due[i] + 500 * kMs) << "only emulation is this slow";
    }
}

TEST_F(AlsaQueue, DropPendingTakesBackWhatIsDueFromTheCutOnThatOutputOnly) {
    auto a = Open(ThroughName(0));
    auto b = Open(ThroughName(1));
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(listener.Listen(ThroughName(0)));
    ASSERT_TRUE(listener.Listen(ThroughName(1)));
    const Nanos now = MonotonicNow();
    const Nanos cut = now + 300 * kMs;
    // On the first output the stamps are 150, 300 and 450 ms with the cut at 300. The one exactly
    // on the cut is taken back too, so just the first survives.
    ASSERT_TRUE(a->Send(Msg(0x90, 1, 1), now + 150 * kMs));
    ASSERT_TRUE(a->Send(Msg(0x90, 2, 2), cut));
    ASSERT_TRUE(a->Send(Msg(0x90, 3, 3), now + 450 * kMs));
    ASSERT_TRUE(b->Send(Msg(0x91, 4, 4), now + 400 * kMs));
    a->DropPending(cut);
    // What is handed over after the drop stays, even when due after the cut.
    ASSERT_TRUE(a->Send(Msg(0x90, 5, 5), cut + 50 * kMs));
    // Past the latest stamp of 450 ms, so a message that wrongly survived the drop would have
    // arrived by now.
    SleepUntil(now + 600 * kMs);
    listener.WaitQuiet(milliseconds(200), milliseconds(2000));
    EXPECT_EQ(Messages(listener.From(ThroughName(0))),
              (std::vector<uint32_t>{Msg(0x90, 1, 1), Msg(0x90, 5, 5)}));
    EXPECT_EQ(Messages(listener.From(ThroughName(1))), std::vector<uint32_t>{Msg(0x91, 4, 4)});
}

TEST_F(AlsaQueue, ClosingLetsWhatIsQueuedSound) {
    auto out = Open(ThroughName(2));
    ASSERT_TRUE(out);
    ASSERT_TRUE(listener.Listen(ThroughName(2)));
    const Nanos now = MonotonicNow();
    ASSERT_TRUE(out->Send(Msg(0x92, 70, 90), now + 20 * kMs));
    // Velocity 0 ends the note, so losing this message on close would leave the note hanging.
    ASSERT_TRUE(out->Send(Msg(0x92, 70, 0), now + 150 * kMs));
    out.reset();
    ASSERT_TRUE(listener.WaitForCount(2, milliseconds(2000)));
    EXPECT_EQ(Messages(listener.Arrivals()),
              (std::vector<uint32_t>{Msg(0x92, 70, 90), Msg(0x92, 70, 0)}));
}

TEST_F(AlsaQueue, SystemExclusiveGoesOutWholeAndInTurn) {
    auto out = Open(VirmidiName(0));
    ASSERT_TRUE(out);
    RawMidiReader raw(0);
    ASSERT_TRUE(raw.Ready());
    // Longer than the pieces the backend cuts it into, with a message placed just after it.
    std::vector<uint8_t> dump = {0xF0, 0x7D};
    // Data bytes must keep the top bit clear. With the two bytes before and the end byte, the dump
    // is 703 bytes long.
    for (int i = 0; i < 700; ++i) dump.push_back(static_cast<uint8_t>(i & 0x7F));
    dump.push_back(0xF7);
    std::atomic<int> done{0};
    const Nanos now = MonotonicNow();
    // The lambda captures nothing so that it converts to a plain function pointer; the counter
    // reaches it through the context argument.
    ASSERT_TRUE(out->SendLong(
        dump.data(), dump.size(), now + 50 * kMs,
        [](void* ctx) { static_cast<std::atomic<int>*>(ctx)->fetch_add(1); }, &done));
    ASSERT_TRUE(out->Send(Msg(0x90, 60, 1), now + 60 * kMs));
    EXPECT_EQ(done.load(), 1) << "the bytes are copied, so they are handed back at once";
    // 703 bytes of dump plus the three of the note that follows.
    ASSERT_TRUE(raw.WaitForBytes(dump.size() + 3, milliseconds(3000)));
    std::vector<uint8_t> expected = dump;
    expected.insert(expected.end(), {0x90, 60, 1});
    EXPECT_EQ(raw.Bytes(), expected);
}

}  // namespace
}  // namespace tb::alsacheck
