// The machine's sequencer ports as the engine's devices, through its interface: the lists, a
// configuration of 16 ports, a 17th device, and opens that fail because a device went away or is
// taken.
#include <algorithm>
#include <memory>

#include "engine/tests/alsa_check_support.h"

namespace tb::alsacheck {
namespace {

const std::string kVanishedText =
    "One or more of the MIDI devices doesn't exist.\nPlease reconfigure your setup.";

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The clients that write to a port: for each, its name.
std::vector<std::string> Writers(snd_seq_t* seq, const std::string& device) {
    std::vector<std::string> names;
    int client = 0;
    int port = 0;
    if (!FindPort(seq, device, client, port)) return names;
    snd_seq_query_subscribe_t* query;
    snd_seq_query_subscribe_alloca(&query);
    const snd_seq_addr_t root{static_cast<unsigned char>(client), static_cast<unsigned char>(port)};
    snd_seq_query_subscribe_set_root(query, &root);
    snd_seq_query_subscribe_set_type(query, SND_SEQ_QUERY_SUBS_WRITE);
    snd_seq_query_subscribe_set_index(query, 0);
    while (snd_seq_query_port_subscribers(seq, query) >= 0) {
        snd_seq_client_info_t* info;
        snd_seq_client_info_alloca(&info);
        snd_seq_get_any_client_info(seq, snd_seq_query_subscribe_get_addr(query)->client, info);
        names.emplace_back(snd_seq_client_info_get_name(info));
        snd_seq_query_subscribe_set_index(query, snd_seq_query_subscribe_get_index(query) + 1);
    }
    return names;
}

class AlsaDevices : public AlsaEngineTest {
  protected:
    void TearDown() override {
        AlsaEngineTest::TearDown();
        if (InCheckMachine()) {
            EXPECT_TRUE(LoadVirmidi()) << "later checks need the device back";
        }
    }
};

TEST_F(AlsaDevices, ListsShowEveryPortByClientAndPortName) {
    // With a port open, the engine's own client has ports too, which no list may show.
    ASSERT_EQ(X04(ConfigText({ThroughName(5)}).c_str()), 1) << TakeError();
    std::vector<std::string> assigned;
    std::vector<std::string> available;
    std::vector<std::string> inputs;
    ScriptedDialog dialog([&](TbWindow d) {
        assigned = Lines(d, TbDlgOutputPorts);
        available = Lines(d, TbDlgAvailablePorts);
        inputs = Lines(d, TbDlgInputPort);
        X12(d, TbDlgCommand, TbDlgCancel, TbDlgClicked);
    });
    X11();
    std::vector<std::string> expected;
    for (const std::string& name : MachineOutputs()) expected.push_back(Listed(name));
    EXPECT_EQ(assigned, std::vector<std::string>{" 1. " + Listed(ThroughName(5))});
    available.push_back(Listed(ThroughName(5)));
    EXPECT_EQ(Sorted(available), Sorted(expected))
        << "no synthesizer, no JACK, neither our own nor the system's ports";
    ASSERT_FALSE(inputs.empty());
    EXPECT_EQ(inputs[0], "<none>");
    inputs.erase(inputs.begin());
    EXPECT_EQ(Sorted(inputs), Sorted(expected)) << "the through and raw MIDI ports also read";
}

TEST_F(AlsaDevices, SixteenDevicesOpenAsSixteenPortsByTheirFullNamesChecksums) {
    // Each port plays to another device than its own number, and the names that the lists cut
    // to the same text tell apart by the checksums of their full names.
    const std::vector<std::string> machine = MachineOutputs();
    std::vector<std::string> chosen;
    for (size_t p = 0; p < machine.size(); ++p) chosen.push_back(machine[(p * 5 + 3) % 16]);
    const std::string text = ConfigText(chosen);
    ASSERT_EQ(X04(text.c_str()), 1) << TakeError();
    EXPECT_EQ(PortCount(), 16);
    uint8_t info[TbEngineInfoSize] = {};
    MIDIVERSION(info, sizeof info);
    EXPECT_EQ(reinterpret_cast<const char*>(info + 42), text);

    for (int16_t p = 0; p < 16; ++p) {
        char name[64] = {};
        EXPECT_EQ(X39(p, name, sizeof name), Checksum(chosen[static_cast<size_t>(p)])) << p;
        EXPECT_EQ(name, Listed(chosen[static_cast<size_t>(p)])) << p;
    }
    snd_seq_t* seq = nullptr;
    ASSERT_EQ(snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0), 0);
    for (const std::string& device : machine) {
        EXPECT_EQ(Writers(seq, device), std::vector<std::string>{"Cantabrix"}) << device;
    }
    snd_seq_close(seq);
}

TEST_F(AlsaDevices, ASeventeenthDeviceLeavesFifteenListed) {
    // The lists keep 15 in the sequencer's order, where programs' clients come after the
    // kernel's: the extra device and the last raw MIDI device are left out.
    SeqListener extra(kCheckDevice, true);
    ASSERT_TRUE(extra.Ready());
    const std::vector<std::string> machine = MachineOutputs();
    const std::vector<std::string> first15(machine.begin(), machine.begin() + 15);
    EXPECT_EQ(X04(ConfigText(machine).c_str()), 0);
    EXPECT_EQ(TakeError(), 10) << "a 16th port with 15 entries";
    ASSERT_EQ(X04(ConfigText(first15).c_str()), 1) << TakeError();
    EXPECT_EQ(PortCount(), 15);
}

class AlsaOpenFailure : public AlsaOpenFailureTest {
  protected:
    AlsaOpenFailure() : AlsaOpenFailureTest(false) {}

    // Sends a note to port 1 and checks that the device got it.
    void ExpectNoteArrives() {
        const uint32_t note = Msg(0x95, 61, 99);
        if (trouble->Virmidi() < 0) {
            ASSERT_EQ(X52(1, 0x95, 61, 99), 1);
            ASSERT_TRUE(trouble->Receiver().WaitForCount(1, milliseconds(2000)));
            EXPECT_EQ(trouble->Receiver().Arrivals()[0].message, note);
            return;
        }
        RawMidiReader reader(trouble->Virmidi());
        ASSERT_TRUE(reader.Ready());
        ASSERT_EQ(X52(1, 0x95, 61, 99), 1);
        ASSERT_TRUE(reader.WaitForBytes(3, milliseconds(2000)));
        EXPECT_EQ(reader.Messages(), std::vector<uint32_t>{note});
    }

    std::string ExpectedText() const {
        if (GetParam() != Failure::Occupied) return kVanishedText;
        return "The output device:\n" + Listed(device) +
               "\nis currently being used by another\nprogram (possibly the built-in synthesizer).";
    }
};

TEST_P(AlsaOpenFailure, ReopeningFailsWithTheCodeAndWorksOnceTheDeviceIsBack) {
    ExpectReopeningFailsUntilRepaired(ConfigText({ThroughName(0), device}));
    ExpectNoteArrives();
}

TEST_P(AlsaOpenFailure, DialogOkShowsTheMessageAndStaysOpenCleared) {
    ExpectDialogOkFails([&](TbWindow d) { AddToPorts(d, Listed(device)); }, ExpectedText());
}

INSTANTIATE_TEST_SUITE_P(Ways, AlsaOpenFailure, AllFailures(), FailureName);

}  // namespace
}  // namespace tb::alsacheck
