// MIDI arriving from the machine's sequencer ports: through the engine's interface on the real
// clock, a phrase written to a virtual raw MIDI device is recorded into a take, passed thru,
// recorded with a dump in it, and stored by raw receive; an input that went away or is taken
// fails to open with its message. Below the interface, the ALSA input device on its own: arrivals
// carry the kernel's time of arrival on our clock, and dumps reach the engine whole.
#include <algorithm>
#include <memory>

#include "engine/devices/alsa_seq.h"
#include "engine/tests/alsa_check_support.h"

namespace tb::alsacheck {
namespace {

// A tick at 120 beats per minute and 96 ticks per quarter note (AlsaEngineTest::Own).
constexpr Nanos kTickNs = 500'000'000 / 96;
// How late a message may reach the engine under emulation; anything later is a fault.
constexpr Nanos kArrivalLimit = 500 * kMs;

// One step of what a keyboard sends: the bytes on the wire, with running status where the
// device would use it, and the message they carry.
struct WireStep {
    const char* wire;
    uint32_t message;
};

// Notes under running status (the last one ends a note with velocity 0), a program change, a
// controller, a note-off, a note-on with velocity 0 under its own status, a pitch bend.
const std::vector<WireStep> kPhrase = {
    {"C3 05", Msg(0xC3, 0x05)},          {"B3 07 64", Msg(0xB3, 0x07, 0x64)},
    {"93 3C 40", Msg(0x93, 0x3C, 0x40)}, {"3E 48", Msg(0x93, 0x3E, 0x48)},
    {"40 50", Msg(0x93, 0x40, 0x50)},    {"3C 00", Msg(0x93, 0x3C, 0x00)},
    {"83 3E 20", Msg(0x83, 0x3E, 0x20)}, {"93 40 00", Msg(0x93, 0x40, 0x00)},
    {"E3 00 48", Msg(0xE3, 0x00, 0x48)},
};
// Counted as events: everything from 0xA0 up and the note-ons that sound.
constexpr intptr_t kPhraseEvents = 6;

std::vector<uint32_t> PhraseMessages() {
    std::vector<uint32_t> out;
    for (const WireStep& step : kPhrase) out.push_back(step.message);
    return out;
}

std::vector<uint32_t> Messages(const std::vector<Arrival>& arrivals) {
    std::vector<uint32_t> out;
    for (const Arrival& a : arrivals) out.push_back(a.message);
    return out;
}

// F0, a manufacturer byte, `size` - 3 counting data bytes, F7.
std::vector<uint8_t> Dump(size_t size, uint8_t seed = 0) {
    std::vector<uint8_t> dump = {0xF0, 0x7D};
    while (dump.size() + 1 < size)
        dump.push_back(static_cast<uint8_t>((dump.size() + seed) & 0x7F));
    dump.push_back(0xF7);
    return dump;
}

// One event of a take as it stands in the track body.
struct TakeEvent {
    int64_t tick = 0;
    uint32_t message = 0;        // a channel message; 0 for system exclusive
    bool statusWritten = false;  // or carried over by running status
    std::vector<uint8_t> sysex;  // F0 or F7, then the bytes after the length
};

bool ReadVlq(const std::vector<uint8_t>& body, size_t& at, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 5 && at < body.size(); ++i) {
        const uint8_t byte = body[at++];
        value = value << 7 | (byte & 0x7F);
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

// Reads a take byte by byte. The empty text when it is a track body that ends exactly with its
// end of track, else what is wrong with it.
std::string ReadTake(const std::vector<uint8_t>& body, std::vector<TakeEvent>& events) {
    events.clear();
    size_t at = 0;
    int64_t tick = 0;
    uint8_t running = 0;
    while (at < body.size()) {
        uint32_t delta = 0;
        if (!ReadVlq(body, at, delta) || at >= body.size()) return "a delta runs off the end";
        tick += delta;
        TakeEvent event;
        event.tick = tick;
        const uint8_t first = body[at];
        if (first == 0xFF) {
            if (at + 3 > body.size() || body[at + 1] != 0x2F || body[at + 2] != 0) {
                return "a meta event other than the end of track";
            }
            return at + 3 == body.size() ? "" : "bytes after the end of track";
        }
        if (first == 0xF0 || first == 0xF7) {
            uint32_t length = 0;
            ++at;
            if (!ReadVlq(body, at, length) || at + length > body.size()) {
                return "a system-exclusive length runs off the end";
            }
            event.sysex.push_back(first);
            event.sysex.insert(event.sysex.end(), body.begin() + static_cast<long>(at),
                               body.begin() + static_cast<long>(at + length));
            at += length;
            running = 0;
        } else {
            event.statusWritten = (first & 0x80) != 0;
            if (event.statusWritten) {
                running = first;
                ++at;
            }
            if (running < 0x80 || running >= 0xF0) return "data without a channel status";
            const size_t count = (running & 0xE0) == 0xC0 ? 1 : 2;
            if (at + count > body.size()) return "a message runs off the end";
            event.message = Msg(running, body[at], count == 2 ? body[at + 1] : 0);
            at += count;
        }
        events.push_back(std::move(event));
    }
    return "no end of track";
}

class AlsaInput : public AlsaEngineTest {
  protected:
    // The input, one output (a through port, never the input's own) and the engine owned.
    void Configure(const std::string& input, const std::vector<std::string>& outputs) {
        ASSERT_EQ(X04(ConfigText(outputs, input).c_str()), 1) << TakeError();
        char name[64] = {};
        ASSERT_EQ(X39(-1, name, sizeof name), Checksum(input)) << "the input is the one asked for";
        Own();
    }

    // A silent song long enough for any check.
    void PlaySilence() {
        ASSERT_EQ(AddTrack("00 FF 21 01 00 8F 50 FF 2F 00", 1), 1);  // 2000 ticks, over 10 s
        before = MonotonicNow();
        ASSERT_EQ(X45(), 1) << TakeError();
        after = MonotonicNow();
    }

    // Writes the steps to the raw MIDI device, `gap` apart while the engine is pumped, noting
    // when each went.
    void Send(RawMidiWriter& device, const std::vector<std::vector<uint8_t>>& steps,
              milliseconds gap) {
        for (const std::vector<uint8_t>& bytes : steps) {
            sentAt.push_back(MonotonicNow());
            ASSERT_TRUE(device.Write(bytes));
            window.PumpFor(gap);
        }
    }

    // Waits until `count` echoes of recorded events have come.
    void AwaitEchoes(size_t count) {
        EXPECT_TRUE(window.PumpUntil([&] { return window.Of(TbMsgRecordEcho).size() >= count; },
                                     milliseconds(5000)))
            << window.Of(TbMsgRecordEcho).size() << " of " << count << " events recorded";
    }

    // X27 ends the take before it returns; X16 once the stop is complete.
    void StopAndRelease() {
        ASSERT_EQ(X27(), 1) << TakeError();
        EXPECT_TRUE(window.TakeEnded()) << "MsgRecordEnded comes before X27 returns";
        EXPECT_TRUE(window.PumpUntil([] { return X16() == 1; }, milliseconds(3000)));
    }

    Nanos before = 0;  // around X45, which starts the clock
    Nanos after = 0;
    std::vector<Nanos> sentAt;
};

std::vector<std::vector<uint8_t>> PhraseWire() {
    std::vector<std::vector<uint8_t>> out;
    for (const WireStep& step : kPhrase) out.push_back(Bytes(step.wire));
    return out;
}

TEST_F(AlsaInput, ATakeHoldsThePhraseInOrderUnderRunningStatusAtItsTimes) {
    Configure(VirmidiName(0), {ThroughName(0)});
    RawMidiWriter keyboard(0);
    ASSERT_TRUE(keyboard.Ready());
    ASSERT_EQ(X49(TbSwEchoStream1, 1), 1);  // echo: says when each event is in
    // Buffers far smaller than the take, so that it crosses from buffer to spare and back.
    ASSERT_TRUE(window.ArmTake(16)) << TakeError();
    PlaySilence();
    ASSERT_TRUE(window.OfferSpare()) << TakeError();
    window.PumpFor(milliseconds(100));
    Send(keyboard, PhraseWire(), milliseconds(40));
    AwaitEchoes(kPhrase.size());
    StopAndRelease();

    EXPECT_GE(window.Of(TbMsgRecordBufferFull).size(), 2u);
    EXPECT_TRUE(window.Of(TbMsgRecordOverflow).empty());
    const std::vector<TbNotification> echoes = window.Of(TbMsgRecordEcho);
    ASSERT_FALSE(echoes.empty());
    EXPECT_EQ(static_cast<intptr_t>(echoes.back().wParam), kPhraseEvents)
        << "velocity-0 note-ons and note-offs are not counted";

    std::vector<TakeEvent> events;
    ASSERT_EQ(ReadTake(window.Take(), events), "");
    ASSERT_EQ(events.size(), kPhrase.size());
    uint32_t lastStatus = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(kPhrase[i].wire);
        EXPECT_EQ(events[i].message, kPhrase[i].message);
        const uint32_t status = kPhrase[i].message & 0xFF;
        EXPECT_EQ(events[i].statusWritten, status != lastStatus) << "running status";
        lastStatus = status;
        // Loose bounds: the tick of the moment it was sent, give or take how late it arrived.
        const auto earliest = (sentAt[i] - after - kEarlyTolerance) / kTickNs - 1;
        const auto latest = (sentAt[i] - before + kArrivalLimit) / kTickNs + 1;
        EXPECT_GE(events[i].tick, earliest);
        EXPECT_LE(events[i].tick, latest);
    }
}

TEST_F(AlsaInput, ThruEchoesWhatArrivesToTheThruPortOnly) {
    Configure(VirmidiName(0), {ThroughName(1), ThroughName(2)});
    SeqListener listener;
    ASSERT_TRUE(listener.Listen(ThroughName(1)));
    ASSERT_TRUE(listener.Listen(ThroughName(2)));
    RawMidiWriter keyboard(0);
    ASSERT_TRUE(keyboard.Ready());
    ASSERT_EQ(X49(TbSwThru, 1), 1);
    ASSERT_EQ(X22(TbOptThruPort, 1), 1);
    Send(keyboard, PhraseWire(), milliseconds(10));
    ASSERT_TRUE(listener.WaitForCount(kPhrase.size(), milliseconds(3000)));
    listener.WaitQuiet(milliseconds(200), milliseconds(2000));
    EXPECT_EQ(Messages(listener.From(ThroughName(2))), PhraseMessages());
    EXPECT_TRUE(listener.From(ThroughName(1)).empty()) << "port 0 is not the thru port";
}

TEST_F(AlsaInput, ADumpInTheKernelsPiecesIsRecordedAsOneEvent) {
    Configure(VirmidiName(0), {ThroughName(0)});
    RawMidiWriter keyboard(0);
    ASSERT_TRUE(keyboard.Ready());
    ASSERT_EQ(X49(TbSwEchoStream1, 1), 1);
    ASSERT_EQ(X49(TbSwSysexRecording, 1), 1);
    ASSERT_TRUE(window.ArmTake(8192)) << TakeError();
    PlaySilence();
    ASSERT_TRUE(window.OfferSpare()) << TakeError();
    // The kernel passes on 256 bytes at a time; the note-off after it needs its status again.
    const std::vector<uint8_t> dump = Dump(1000);
    Send(keyboard, {Bytes("90 40 50"), dump, Bytes("80 40 00")}, milliseconds(40));
    AwaitEchoes(3);
    StopAndRelease();

    std::vector<TakeEvent> events;
    ASSERT_EQ(ReadTake(window.Take(), events), "");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].message, Msg(0x90, 0x40, 0x50));
    EXPECT_EQ(events[1].sysex, dump) << "F0, then every byte after it with its length";
    EXPECT_EQ(events[2].message, Msg(0x80, 0x40, 0x00));
    EXPECT_TRUE(events[2].statusWritten);
    EXPECT_LE(events[0].tick, events[1].tick);
    EXPECT_LE(events[1].tick, events[2].tick);
}

TEST_F(AlsaInput, RawReceiveStoresADumpAndTheMessagesAfterItAndNothingElseHappens) {
    Configure(VirmidiName(0), {ThroughName(0)});
    SeqListener listener;
    ASSERT_TRUE(listener.Listen(ThroughName(0)));
    RawMidiWriter keyboard(0);
    ASSERT_TRUE(keyboard.Ready());
    ASSERT_EQ(X49(TbSwThru, 1), 1);  // thru, which raw receive keeps from happening
    std::vector<uint8_t> memory(4096, 0xEE);
    ASSERT_EQ(X44(TbBlock{memory.data(), static_cast<uint32_t>(memory.size())}), 1) << TakeError();
    const std::vector<uint8_t> dump = Dump(600, 3);
    // Messages as wholes: the running status undone.
    std::vector<uint8_t> expected = dump;
    for (const char* message : {"C2 11", "B2 07 40", "92 3C 40", "92 3E 40"}) {
        const std::vector<uint8_t> bytes = Bytes(message);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    Send(keyboard, {dump, Bytes("C2 11 B2 07 40 92 3C 40 3E 40")}, milliseconds(20));
    const auto stored = static_cast<int32_t>(expected.size());
    EXPECT_TRUE(window.PumpUntil([&] { return X37(-1) >= stored; }, milliseconds(3000)))
        << X37(-1) << " of " << stored << " bytes";
    ASSERT_EQ(X25(), 1) << TakeError();
    ASSERT_EQ(X37(-1), stored);
    EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.begin() + stored), expected);
    EXPECT_EQ(memory[expected.size()], 0xEE);
    listener.WaitQuiet(milliseconds(200), milliseconds(1000));
    EXPECT_TRUE(listener.Arrivals().empty()) << "no thru while raw receive is on";
}

class AlsaInputOpenFailure : public AlsaOpenFailureTest {
  protected:
    AlsaInputOpenFailure() : AlsaOpenFailureTest(true) {}

    // A note from the input, passed thru to port 0.
    void ExpectNoteArrives() {
        ASSERT_EQ(X40(window.Handle()), 1);
        ASSERT_EQ(X49(TbSwThru, 1), 1);
        SeqListener listener;
        ASSERT_TRUE(listener.Listen(ThroughName(0)));
        if (trouble->Virmidi() < 0) {
            ASSERT_TRUE(trouble->Source().Note(4, 61, 99));
        } else {
            RawMidiWriter writer(trouble->Virmidi());
            ASSERT_TRUE(writer.Ready());
            ASSERT_TRUE(writer.Write(Bytes("94 3D 63")));
        }
        ASSERT_TRUE(listener.WaitForCount(1, milliseconds(2000)));
        EXPECT_EQ(Messages(listener.Arrivals()), std::vector<uint32_t>{Msg(0x94, 61, 99)});
    }

    std::string ExpectedText() const {
        if (GetParam() != Failure::Occupied) {
            return "Invalid MIDI Input device.\nPlease reconfigure your setup.";
        }
        return "The input device:\n" + Listed(device) +
               "\nis currently being used by another\nprogram.  (Sound Blaster 1.0 can't be\n"
               "used for input and output together.)";
    }
};

TEST_P(AlsaInputOpenFailure, ReopeningFailsWithTheCodeAndWorksOnceTheInputIsBack) {
    ExpectReopeningFailsUntilRepaired(ConfigText({ThroughName(0)}, device));
    ExpectNoteArrives();
}

TEST_P(AlsaInputOpenFailure, DialogOkShowsTheInputsMessageAndLeavesNothingOpen) {
    ExpectDialogOkFails(
        [&](TbWindow d) {
            AddToPorts(d, Listed(ThroughName(0)));
            ChooseInput(d, Listed(device));
        },
        ExpectedText());
}

INSTANTIATE_TEST_SUITE_P(Ways, AlsaInputOpenFailure, AllFailures(), FailureName);

// What the input device hands the engine, kept with the time it came. The first message can be
// made to hold the input thread up, as a busy machine would.
class CollectingSink final : public InputSink {
  public:
    struct Item {
        uint32_t message = 0;
        std::vector<uint8_t> bytes;
        Nanos stamp = 0;
        Nanos delivered = 0;
    };

    void OnShortMessage(uint32_t message, Nanos stamp) noexcept override {
        Keep(Item{message, {}, stamp, MonotonicNow()});
    }
    void OnLongMessage(const uint8_t* data, size_t size, Nanos stamp) noexcept override {
        Keep(Item{0, std::vector<uint8_t>(data, data + size), stamp, MonotonicNow()});
    }

    std::vector<Item> Items() {
        std::lock_guard lock(mutex_);
        return items_;
    }
    bool WaitForCount(size_t count, milliseconds limit) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] { return items_.size() >= count; });
    }

    milliseconds holdFirst{0};

  private:
    void Keep(Item item) {
        if (holdFirst.count() > 0 && Items().empty()) std::this_thread::sleep_for(holdFirst);
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        arrived_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Item> items_;
};

// The input device reading a through port, into which a client of ours sends.
class AlsaInputDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_OUTSIDE_CHECK_MACHINE();
        ASSERT_TRUE(sender.ConnectTo(ThroughName(3)));
        std::vector<DeviceDesc> inputs;
        backend.ListInputs(inputs);
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i].name != ThroughName(3)) continue;
            ASSERT_EQ(backend.OpenInput(i, &sink, input), OpenError::None);
            input->Start();
            return;
        }
        FAIL() << ThroughName(3) << " is not listed";
    }

    AlsaSeqBackend backend;
    CollectingSink sink;
    SeqSender sender;
    std::unique_ptr<InputDevice> input;
};

TEST_F(AlsaInputDevice, ArrivalsCarryTheKernelsTimeOfArrivalOnOurClock) {
    // The first message holds the input thread up; the second waits in the kernel meanwhile,
    // and its stamp must still be the time it arrived, not the time it was read.
    sink.holdFirst = milliseconds(300);
    const Nanos first = MonotonicNow();
    ASSERT_TRUE(sender.Note(0, 60, 1));
    std::this_thread::sleep_for(milliseconds(50));
    const Nanos second = MonotonicNow();
    ASSERT_TRUE(sender.Note(0, 61, 2));
    ASSERT_TRUE(sink.WaitForCount(2, milliseconds(3000)));
    const std::vector<CollectingSink::Item> items = sink.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].message, Msg(0x90, 60, 1));
    EXPECT_EQ(items[1].message, Msg(0x90, 61, 2));
    EXPECT_GE(items[0].stamp, first - kEarlyTolerance);
    EXPECT_GE(items[1].stamp, second - kEarlyTolerance);
    EXPECT_LE(items[1].stamp, second + 150 * kMs) << "stamped when read, not when it came";
    EXPECT_GE(items[1].delivered, first + 300 * kMs);
}

TEST_F(AlsaInputDevice, DumpsInPiecesReachTheEngineWholeAndNothingOfALongerOneIsLost) {
    const std::vector<uint8_t> small = Dump(1000);
    // Longer than the device's 64 KiB assembly buffer, in pieces that do not divide it.
    const std::vector<uint8_t> large = Dump(70000, 1);
    const std::vector<uint8_t> cut = Bytes("F0 7D 01 02 03");  // never gets its F7
    const std::vector<uint8_t> next = Bytes("F0 7D 04 F7");
    ASSERT_TRUE(sender.Sysex(small, 100));
    // Paced, so that the kernel's pool for the input never runs over.
    for (size_t at = 0; at < large.size(); at += 8000) {
        const std::vector<uint8_t> part(
            large.begin() + static_cast<long>(at),
            large.begin() + static_cast<long>(std::min(at + 8000, large.size())));
        ASSERT_TRUE(sender.Sysex(part, 1000));
        std::this_thread::sleep_for(milliseconds(20));
    }
    ASSERT_TRUE(sender.Sysex(cut, 100));
    ASSERT_TRUE(sender.Sysex(next, 100));
    ASSERT_TRUE(sink.WaitForCount(5, milliseconds(5000)));
    const std::vector<CollectingSink::Item> items = sink.Items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].bytes, small);
    constexpr size_t kAssembly = 65536;
    EXPECT_EQ(items[1].bytes, std::vector<uint8_t>(large.begin(), large.begin() + kAssembly));
    EXPECT_EQ(items[2].bytes, std::vector<uint8_t>(large.begin() + kAssembly, large.end()));
    EXPECT_EQ(items[3].bytes, cut) << "a dump cut off goes on as far as it came";
    EXPECT_EQ(items[4].bytes, next);
}

}  // namespace
}  // namespace tb::alsacheck
