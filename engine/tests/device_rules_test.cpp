// The device layer's rules on their own: checksums, the device lists, the configuration text,
// the MIDI Configure dialog's model, the open-failure texts, the ALSA event codec and the
// SoundFont search.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/devices/alsa_seq_codec.h"
#include "engine/devices/config_dialog.h"
#include "engine/devices/config_string.h"
#include "engine/devices/device_lists.h"
#include "engine/devices/open_failure.h"
#include "engine/devices/synth.h"

namespace tb {
namespace {

// Stands in for a real device source: it lists fixed names, in the order given, and refuses to
// open any of them. That is enough here, since building lists, parsing texts and running the
// dialog model work on names, codes and checksums without an open device.
class FakeBackend final : public Backend {
  public:
    explicit FakeBackend(std::vector<std::string> outputs, std::vector<std::string> inputs = {},
                         bool synth = false)
        : outputs_(std::move(outputs)), inputs_(std::move(inputs)), synth_(synth) {}
    void ListOutputs(std::vector<DeviceDesc>& out) override {
        for (const auto& name : outputs_) out.push_back(DeviceDesc{name, false});
    }
    void ListInputs(std::vector<DeviceDesc>& out) override {
        for (const auto& name : inputs_) out.push_back(DeviceDesc{name, false});
    }
    // Opening fails with Other and leaves the caller's pointer as it was, so a test that came to
    // depend on an open device would fail at once.
    OpenError OpenOutput(size_t, std::unique_ptr<OutputDevice>&) override {
        return OpenError::Other;
    }
    OpenError OpenInput(size_t, InputSink*, std::unique_ptr<InputDevice>&) override {
        return OpenError::Other;
    }
    bool IsBuiltInSynth() const override { return synth_; }

  private:
    std::vector<std::string> outputs_;
    std::vector<std::string> inputs_;
    bool synth_;
};

// Names count from one: Numbered("out ", 2) gives "out 1" and "out 2", so the entries of a long
// list stay distinct.
std::vector<std::string> Numbered(const char* prefix, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i + 1));
    return names;
}

// The sum wraps modulo 65536. The two bytes of the last case are -61 and -87 as signed values,
// which add up to -148 and are stored as 65388; summed as unsigned bytes they would give 364.
TEST(DeviceChecksum, SumsSignedBytesInSixteenBits) {
    struct Case {
        const char* name;
        uint16_t checksum;
    } const cases[] = {
        {"", 0},
        {"A", 65},
        {"Midi Through:Midi Through Port-0", 2916},
        {"\xC3\xA9", static_cast<uint16_t>(-61 - 87)},  // bytes above 0x7F count as negative
    };
    for (const Case& c : cases) EXPECT_EQ(NameChecksum(c.name), c.checksum) << c.name;
}

// Both names read "a2j:USB MIDI Interface (playbac" once cut, so the list shows two equal lines.
// Their checksums differ by one, because the final digit still counts, and that is what keeps the
// two ports apart in a configuration text.
TEST(DeviceLists, CutsNamesToThirtyOneBytesButSumsTheWholeName) {
    const std::string longA = "a2j:USB MIDI Interface (playback): port 1";
    const std::string longB = "a2j:USB MIDI Interface (playback): port 2";
    FakeBackend backend({longA, longB});
    const DeviceLists lists = BuildDeviceLists({&backend}, nullptr);
    ASSERT_EQ(lists.outputs.size(), 2u);
    EXPECT_EQ(lists.outputs[0].name, longA.substr(0, 31));
    EXPECT_EQ(lists.outputs[0].name, lists.outputs[1].name);
    EXPECT_EQ(lists.outputs[0].checksum, NameChecksum(longA));
    EXPECT_NE(lists.outputs[0].checksum, lists.outputs[1].checksum);
    // A cut never splits a character.
    EXPECT_EQ(ListedName(std::string(30, 'x') + "\xC3\xA9"), std::string(30, 'x'));
}

// Sixteen devices fit exactly and leave the synthesizer no room, but a seventeenth shortens the
// devices to fifteen. That is why 17 outputs list the synthesizer in the sixteenth place while 16
// do not, and why 20 outputs without a synthesizer, like 17 inputs, give 15 entries.
TEST(DeviceLists, SixteenEntriesAtMostWithTheSynthesizerAppendedWhenThereIsRoom) {
    struct Case {
        int outputs;
        int inputs;
        bool synth;
        size_t outputEntries;
        bool synthListed;
        size_t inputEntries;
    } const cases[] = {
        {2, 1, true, 3, true, 1},      {0, 0, true, 1, true, 0},     {15, 0, true, 16, true, 0},
        {16, 16, true, 16, false, 16}, {17, 17, true, 16, true, 15}, {20, 0, false, 15, false, 0},
    };
    FakeBackend synth({"Cantabrix GM Synth"}, {}, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.outputs << " outputs, " << c.inputs << " inputs");
        FakeBackend backend(Numbered("out ", c.outputs), Numbered("in ", c.inputs));
        const DeviceLists lists = BuildDeviceLists({&backend}, c.synth ? &synth : nullptr);
        ASSERT_EQ(lists.outputs.size(), c.outputEntries);
        EXPECT_EQ(lists.inputs.size(), c.inputEntries);
        // The synthesizer is recognised by its code in the last entry. The empty check comes first
        // because back() on an empty vector is undefined.
        const bool synthListed = !lists.outputs.empty() && lists.outputs.back().code == kSynthCode;
        EXPECT_EQ(synthListed, c.synthListed);
        if (synthListed) {
            EXPECT_EQ(lists.outputs.back().checksum, 65535);
            EXPECT_EQ(lists.outputs.back().name, "Cantabrix GM Synth");
        }
        // Ordinary devices are coded by position from 2 upward. The synthesizer's entry at the end
        // is left out by adding one to i; subtracting one from an unsigned size would wrap on an
        // empty list.
        for (size_t i = 0; i + (synthListed ? 1 : 0) < lists.outputs.size(); ++i) {
            EXPECT_EQ(lists.outputs[i].code, i + 2);
        }
    }
}

// Codes run on across backends while backendIndex starts again at 0 in each. "three" is third in
// the list, so its code is 4, yet it is entry 0 of its own backend, the number that backend knows
// it by.
TEST(DeviceLists, BackendsFollowEachOtherInOrder) {
    FakeBackend first({"one", "two"});
    FakeBackend second({"three"});
    const DeviceLists lists = BuildDeviceLists({&first, &second}, nullptr);
    ASSERT_EQ(lists.outputs.size(), 3u);
    EXPECT_EQ(lists.outputs[2].name, "three");
    EXPECT_EQ(lists.outputs[2].backend, &second);
    EXPECT_EQ(lists.outputs[2].backendIndex, 0u);
    EXPECT_EQ(lists.outputs[2].code, 4);
}

// Outputs "Alpha" (code 2), "Beta" (3), the synthesizer (1); one input "Keys" (2). "Ab" and
// "Ba" have the same checksum, so only the first of them can ever be chosen.
class ConfigStrings : public ::testing::Test {
  protected:
    FakeBackend backend_{{"Alpha", "Beta", "Ab", "Ba"}, {"Keys"}};
    FakeBackend synth_{{"Cantabrix GM Synth"}, {}, true};
    // Must stay below backend_ and synth_: members are initialised in declaration order, and the
    // list entries hold pointers to the backends.
    DeviceLists lists_ = BuildDeviceLists({&backend_}, &synth_);
    // A configuration text names a device by its checksum in decimal. "Alpha" is
    // 65+108+112+104+97, so this is "486"; "Beta" gives "380" and "Keys" "412".
    const std::string alpha_ = std::to_string(NameChecksum("Alpha"));
    const std::string beta_ = std::to_string(NameChecksum("Beta"));
    const std::string keys_ = std::to_string(NameChecksum("Keys"));

    std::vector<uint16_t> Codes(const Configuration& config) const {
        std::vector<uint16_t> codes;
        for (size_t i = 0; i < config.PortCount(); ++i) codes.push_back(config.ports[i].code);
        return codes;
    }
};

// The number after D is the input's checksum, and each one after a comma fills the next output
// port; 0 stands for no device. "D412,380,486" therefore gives input code 2 and ports 3 and 2, in
// the order of the text and not of the device list.
TEST_F(ConfigStrings, ParsesPortsAndInput) {
    struct Case {
        std::string text;
        std::vector<uint16_t> ports;
        uint16_t input;
    } const cases[] = {
        {"D0,65535", {1}, 0},
        {"D0,0", {}, 0},
        {"D0,", {}, 0},
        {"D0,65535,", {1}, 0},
        {"D" + keys_ + "," + beta_ + "," + alpha_, {3, 2}, 2},
        // A device no longer there ends the ports at its slot.
        {"D0," + alpha_ + ",999," + beta_, {2}, 0},
        {"D0,70000", {}, 0},
        {"D0," + std::to_string(NameChecksum("Ba")), {4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Configuration config;
        // A text whose output is not in the lists still parses; it just yields fewer ports. An
        // unknown input checksum is treated more strictly and fails the whole text, as the
        // malformed cases show.
        ASSERT_TRUE(ParseConfigString(c.text, lists_, config));
        EXPECT_EQ(Codes(config), c.ports);
        EXPECT_EQ(config.inputCode, c.input);
    }
}

// The letter must be a capital D at the very start, a number and a comma must follow, and nothing
// but digits and commas may come after. The last text names six ports where the lists hold five
// outputs, four devices and the synthesizer.
TEST_F(ConfigStrings, RejectsMalformedTexts) {
    const std::string texts[] = {
        "",
        "X0,65535",
        "d0,65535",
        "D,65535",
        "D0",
        "D12",
        " D0,65535",
        "D0,65535;",
        "D0,1 ",
        "D1234,65535",  // no input with that checksum
        // More ports than there are output devices.
        "D0," + alpha_ + "," + beta_ + ",65535,1,2,3",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Configuration config;
        EXPECT_FALSE(ParseConfigString(text, lists_, config));
        // A refused text leaves no half-read result: even ports that were valid before the error
        // are absent from the configuration.
        EXPECT_EQ(config.PortCount(), 0u);
        EXPECT_EQ(config.inputCode, 0);
    }
}

// FormatConfigString is given no device lists, so the checksums it writes come from the
// configuration that parsing filled in. Port 0 is written even when empty, as "D0,0"; later ports
// appear only up to the first empty slot.
TEST_F(ConfigStrings, BuildsPortZeroThenEveryFurtherPortWithADevice) {
    struct Case {
        std::string text;
        std::string built;
    } const cases[] = {
        {"D" + keys_ + "," + alpha_ + "," + beta_ + ",65535",
         "D" + keys_ + "," + alpha_ + "," + beta_ + ",65535"},
        // Ports after a missing device are gone from the text too.
        {"D0," + alpha_ + ",999," + beta_, "D0," + alpha_},
        {"D0,65535,," + alpha_, "D0,65535"},
        {"D0,0", "D0,0"},
    };
    for (const Case& c : cases) {
        Configuration config;
        ASSERT_TRUE(ParseConfigString(c.text, lists_, config));
        EXPECT_EQ(FormatConfigString(config), c.built);
    }
    EXPECT_EQ(FormatConfigString(Configuration{}), "D0,0");
}

// The dialog over outputs "delta", "Alpha", "charlie", "Bravo" (codes 2..5) and inputs
// "Keys", "Pads".
class ConfigDialog : public ::testing::Test {
  protected:
    FakeBackend backend_{{"delta", "Alpha", "charlie", "Bravo"}, {"Keys", "Pads"}};
    DeviceLists lists_ = BuildDeviceLists({&backend_}, nullptr);

    // Fills the slots from 0 upward with codes alone and leaves the checksums at their defaults.
    // The list must fit the ports array, as the slot is not checked.
    static Configuration Ports(std::initializer_list<uint16_t> codes, uint16_t input = 0) {
        Configuration config;
        size_t slot = 0;
        for (uint16_t code : codes) config.ports[slot++].code = code;
        config.inputCode = input;
        return config;
    }
    static std::vector<uint16_t> Chosen(const ConfigDialogModel& model) {
        std::vector<uint16_t> codes;
        const Configuration config = model.Chosen();
        for (size_t i = 0; i < config.PortCount(); ++i) codes.push_back(config.ports[i].code);
        return codes;
    }
    // Finds a line by its text, so tests need not know where sorting put it. A failed ASSERT
    // returns from this helper only, and the calling test runs on with nothing selected.
    static void SelectLine(ConfigDialogModel& model, uint16_t list, const std::string& text) {
        const auto& lines = model.Lines(list);
        const auto it = std::find(lines.begin(), lines.end(), text);
        ASSERT_NE(it, lines.end()) << text;
        model.Select(list, static_cast<size_t>(it - lines.begin()), true);
    }
};

TEST_F(ConfigDialog, ShowsAssignedPortsNumberedAndTheRestSortedWithoutCase) {
    ConfigDialogModel model(lists_, Ports({4, 2}, 3));
    EXPECT_EQ(model.Lines(kDlgOutputPorts), (std::vector<std::string>{" 1. charlie", " 2. delta"}));
    EXPECT_EQ(model.Lines(kDlgAvailablePorts), (std::vector<std::string>{"Alpha", "Bravo"}));
    EXPECT_EQ(model.Lines(kDlgInputPort), (std::vector<std::string>{"<none>", "Keys", "Pads"}));
    EXPECT_EQ(model.InputChoice(), 2u);
    EXPECT_FALSE(model.Enabled(kDlgAdd));
    EXPECT_FALSE(model.Enabled(kDlgDelete));
}

TEST_F(ConfigDialog, DeletingPortTwoOfFourRenumbersTheRest) {
    ConfigDialogModel model(lists_, Ports({2, 3, 4, 5}));
    SelectLine(model, kDlgOutputPorts, " 2. Alpha");
    EXPECT_TRUE(model.Enabled(kDlgDelete));
    // The focus is put on the button first because deleting clears the selection and so disables
    // it, and the focus must then move to the list the button serves.
    model.SetFocus(kDlgDelete);
    model.Delete();
    EXPECT_EQ(model.Lines(kDlgOutputPorts),
              (std::vector<std::string>{" 1. delta", " 2. charlie", " 3. Bravo"}));
    EXPECT_EQ(model.Lines(kDlgAvailablePorts), (std::vector<std::string>{"Alpha"}));
    EXPECT_EQ(Chosen(model), (std::vector<uint16_t>{2, 4, 5}));
    EXPECT_FALSE(model.Enabled(kDlgDelete));
    EXPECT_FALSE(model.Selected(kDlgOutputPorts, 0));
    EXPECT_EQ(model.Focus(), kDlgOutputPorts) << "the focus leaves the disabled button";
}

// Selecting a second line keeps the first one selected. Add walks the sorted list, so "Alpha"
// (code 3) takes slot 2 and "delta" (code 2) slot 3, and the chosen codes are 4, 3, 2.
TEST_F(ConfigDialog, AddingTwoInOneStepGivesThemTheNextSlotsInListOrder) {
    ConfigDialogModel model(lists_, Ports({4}));
    // Selected bottom first; the list order decides.
    SelectLine(model, kDlgAvailablePorts, "delta");
    SelectLine(model, kDlgAvailablePorts, "Alpha");
    EXPECT_TRUE(model.Enabled(kDlgAdd));
    model.SetFocus(kDlgAdd);
    model.Add();
    EXPECT_EQ(model.Lines(kDlgOutputPorts),
              (std::vector<std::string>{" 1. charlie", " 2. Alpha", " 3. delta"}));
    EXPECT_EQ(Chosen(model), (std::vector<uint16_t>{4, 3, 2}));
    EXPECT_FALSE(model.Enabled(kDlgAdd));
    EXPECT_EQ(model.Focus(), kDlgAvailablePorts);
}

TEST_F(ConfigDialog, UnselectingTheLastLineDisablesItsButton) {
    ConfigDialogModel model(lists_, Ports({}));
    model.Select(kDlgAvailablePorts, 1, true);
    model.Select(kDlgAvailablePorts, 3, true);
    model.Select(kDlgAvailablePorts, 1, false);
    EXPECT_TRUE(model.Enabled(kDlgAdd));
    model.Select(kDlgAvailablePorts, 3, false);
    EXPECT_FALSE(model.Enabled(kDlgAdd));
    model.Select(kDlgAvailablePorts, 99, true);  // past the end: ignored
    EXPECT_FALSE(model.Enabled(kDlgAdd));
}

TEST_F(ConfigDialog, ChosenInputAndRestartClearEverything) {
    ConfigDialogModel model(lists_, Ports({2}));
    model.Select(kDlgInputPort, 1, true);
    EXPECT_EQ(model.Chosen().inputCode, 2);
    EXPECT_EQ(model.Chosen().inputChecksum, NameChecksum("Keys"));
    model.Select(kDlgInputPort, 0, true);
    EXPECT_EQ(model.Chosen().inputCode, 0);

    model.Select(kDlgInputPort, 2, true);
    model.Restart(lists_);
    EXPECT_TRUE(model.Lines(kDlgOutputPorts).empty());
    EXPECT_EQ(model.Lines(kDlgAvailablePorts).size(), 4u);
    EXPECT_EQ(model.InputChoice(), 0u);
}

// The two flags say whether the device is an input and whether it is the built-in synthesizer;
// they choose the wording, while the code depends on the error alone in these cases. The Vanished
// texts leave the name out.
TEST(OpenFailure, TextsAndCodes) {
    struct Case {
        OpenFailure failure;
        const char* text;
        uint16_t code;
    } const cases[] = {
        {{OpenError::Vanished, false, false, "X"},
         "One or more of the MIDI devices doesn't exist.\nPlease reconfigure your setup.",
         2},
        {{OpenError::Vanished, true, false, "X"},
         "Invalid MIDI Input device.\nPlease reconfigure your setup.",
         2},
        {{OpenError::SynthSetup, false, true, "Cantabrix GM Synth"},
         "The built-in synthesizer is reporting a problem\nwith its setup.  Choose another "
         "output\nin MIDI Configure.",
         19},
        {{OpenError::InUse, false, true, "Cantabrix GM Synth"},
         "The built-in synthesizer is reporting that\nit is in use.  Either another program\nis "
         "using it, "
         "or it uses a device being\nused by another program.",
         3},
        {{OpenError::InUse, false, false, "Midi Through:Midi Through Port-0"},
         "The output device:\nMidi Through:Midi Through Port-0\nis currently being used by "
         "another\nprogram (possibly the built-in synthesizer).",
         3},
        {{OpenError::InUse, true, false, "Keys"},
         "The input device:\nKeys\nis currently being used by another\nprogram.  (Sound Blaster "
         "1.0 can't be\nused for input and output together.)",
         3},
        {{OpenError::Other, false, false, "Beta"}, "Error opening Beta.\n", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenFailureText(c.failure), c.text);
        EXPECT_EQ(OpenFailureCode(c.failure), c.code);
    }
}

// A message word holds the status in its low byte, then the two data bytes: 0x403C90 is status
// 0x90, key 0x3C, velocity 0x40. A note-on of velocity 0 (0x003C91) must stay a note-on, or
// decoding would not give back the same word.
TEST(AlsaSeqCodec, ShortMessagesRoundTrip) {
    struct Case {
        uint32_t message;
        snd_seq_event_type_t type;
    } const cases[] = {
        {0x403C90, SND_SEQ_EVENT_NOTEON},     {0x003C91, SND_SEQ_EVENT_NOTEON},
        {0x40258F, SND_SEQ_EVENT_NOTEOFF},    {0x1020A3, SND_SEQ_EVENT_KEYPRESS},
        {0x7F07B9, SND_SEQ_EVENT_CONTROLLER}, {0x0013C9, SND_SEQ_EVENT_PGMCHANGE},
        {0x0055D0, SND_SEQ_EVENT_CHANPRESS},  {0x4000E0, SND_SEQ_EVENT_PITCHBEND},
        {0x7F7FEF, SND_SEQ_EVENT_PITCHBEND},  {0x0000E2, SND_SEQ_EVENT_PITCHBEND},
        {0x0021F1, SND_SEQ_EVENT_QFRAME},     {0x1234F2 & 0x7F7FFF, SND_SEQ_EVENT_SONGPOS},
        {0x0005F3, SND_SEQ_EVENT_SONGSEL},    {0xF6, SND_SEQ_EVENT_TUNE_REQUEST},
        {0xF8, SND_SEQ_EVENT_CLOCK},          {0xFA, SND_SEQ_EVENT_START},
        {0xFB, SND_SEQ_EVENT_CONTINUE},       {0xFC, SND_SEQ_EVENT_STOP},
        {0xFE, SND_SEQ_EVENT_SENSING},        {0xFF, SND_SEQ_EVENT_RESET},
    };
    for (const Case& c : cases) {
        snd_seq_event_t event{};
        ASSERT_TRUE(EncodeAlsaShortMessage(c.message, event)) << std::hex << c.message;
        EXPECT_EQ(event.type, c.type) << std::hex << c.message;
        EXPECT_EQ(DecodeAlsaShortMessage(event), c.message) << std::hex << c.message;
    }
    // The round trip alone would pass if both directions shared a wrong offset, so the encoded
    // value is checked too. The data bytes 0x00 and 0x40 form 0x40 * 128 = 8192, and the sequencer
    // counts from that centre.
    snd_seq_event_t bend{};
    ASSERT_TRUE(EncodeAlsaShortMessage(0x4000E0, bend));
    EXPECT_EQ(bend.data.control.value, 0) << "the centre is 0 on the sequencer";
}

// 0x45 is a data byte without a status, 0xF0 and 0xF7 frame system exclusive data, which is no
// short message, and MIDI leaves the other four undefined.
TEST(AlsaSeqCodec, StatusesWithoutAnEventAreRefused) {
    for (uint32_t message : {0x45u, 0xF0u, 0xF7u, 0xF4u, 0xF5u, 0xF9u, 0xFDu}) {
        snd_seq_event_t event{};
        EXPECT_FALSE(EncodeAlsaShortMessage(message, event)) << std::hex << message;
    }
}

// The search reads CX_SOUNDFONT, which belongs to the whole process, so the fixture saves it
// before each test and puts it back afterwards.
class SoundFontSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* env = std::getenv("CX_SOUNDFONT");
        // The value is copied because a later setenv may invalidate the pointer from getenv. The
        // optional keeps an unset variable apart from an empty one, and TearDown restores each as
        // it was.
        saved_ = env != nullptr ? std::optional<std::string>(env) : std::nullopt;
        // The process id in the name keeps test processes running at the same time out of each
        // other's directory.
        dir_ = std::filesystem::temp_directory_path() / ("cx-sf-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        // One byte is enough, as FindSoundFont accepts the file without reading it as a SoundFont.
        // The temporary stream closes at the end of the statement, so the file is there before the
        // test body runs.
        std::ofstream(dir_ / "a.sf2") << "x";
    }
    void TearDown() override {
        if (saved_) {
            setenv("CX_SOUNDFONT", saved_->c_str(), 1);
        } else {
            unsetenv("CX_SOUNDFONT");
        }
        std::filesystem::remove_all(dir_);
    }
    std::optional<std::string> saved_;
    std::filesystem::path dir_;
};

// SoundFontCandidates lists paths in order of preference without checking that they exist, so the
// missing choice still comes first. FindSoundFont does the checking and returns the first that is
// present, or an empty string.
TEST_F(SoundFontSearch, ChosenThenEnvironmentThenTheSystemsFonts) {
    const std::string present = (dir_ / "a.sf2").string();
    const std::string missing = (dir_ / "missing.sf2").string();
    setenv("CX_SOUNDFONT", present.c_str(), 1);
    auto candidates = SoundFontCandidates(missing);
    ASSERT_GE(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], missing);
    EXPECT_EQ(candidates[1], present);
    EXPECT_EQ(candidates[2], "/usr/share/sounds/sf2/default-GM.sf2");
    EXPECT_EQ(FindSoundFont(candidates), present) << "a missing choice falls through";
    EXPECT_EQ(FindSoundFont({missing}), "");

    // The value "none" switches the search off altogether: even an explicit choice that exists
    // yields no candidates.
    setenv("CX_SOUNDFONT", "none", 1);
    EXPECT_TRUE(SoundFontCandidates(present).empty());
}

}  // namespace
}  // namespace tb
