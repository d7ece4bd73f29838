// Configuring, querying, opening and closing through the engine's interface, against the
// loopback pair and the built-in synthesizer (no JACK server, SDL's silent driver): X04, X08,
// X11/X12 with a scripted dialog, X39 and the open-failure message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/devices/device_lists.h"
#include "engine/devices/synth.h"
#include "tonebus.h"

namespace tb {
namespace {

// Device names reach the engine in two forms: checksums in the text given to X04, and full lines
// in the dialog's lists. The engine's configuration is shared by the whole process, so the fixture
// empties it before and after each test. Dialog tests register a script, call X11, which runs it
// to its end, and only then judge the outcome through X13's code, the information block and the
// captured messages.
const std::string kA = "Tonebus Loopback A";
const std::string kB = "Tonebus Loopback B";
const std::string kIn = "Tonebus Loopback In";
const std::string kSynthSetupText =
    "The built-in synthesizer is reporting a problem\nwith its setup.  Choose another output\n"
    "in MIDI Configure.";

// One field of the configuration text: the checksum in decimal. The text is "D", the input's field
// (0 for none), then a field for each output port in order.
std::string Sum(const std::string& name) {
    return std::to_string(NameChecksum(name));
}

uint16_t TakeError() {
    return static_cast<uint16_t>(X13(nullptr, 0));
}

// Runs a script inside X11's modal loop, as the program's dialog would.
class ScriptedDialog {
  public:
    // The engine is handed this object's address as the callback context, so the object must stay
    // in place and alive until X11 has returned.
    explicit ScriptedDialog(std::function<void(TbWindow)> script) : script_(std::move(script)) {
        const TbDialogUi ui{&Run, &Refresh, &Close};
        TbSetDialogUi(&ui, this);
    }
    // Clears whichever dialog is registered, not just this one, so two of these must not overlap
    // if the outer one is still to be used.
    ~ScriptedDialog() { TbSetDialogUi(nullptr, nullptr); }

    int refreshes = 0;
    bool closed = false;

  private:
    // Sends TbDlgShown before the script touches any control. The script runs inside X11, so its
    // captured locals are still alive.
    static void Run(void* ctx, TbWindow dialog) {
        auto* self = static_cast<ScriptedDialog*>(ctx);
        X12(dialog, TbDlgShown, 0, 0);
        self->script_(dialog);
    }
    static void Refresh(void* ctx, TbWindow) { ++static_cast<ScriptedDialog*>(ctx)->refreshes; }
    static void Close(void* ctx, TbWindow) { static_cast<ScriptedDialog*>(ctx)->closed = true; }

    std::function<void(TbWindow)> script_;
};

// Copies the lines out, so a script can keep them for checks made after the dialog has gone.
std::vector<std::string> Lines(TbWindow dialog, uint16_t control) {
    std::vector<std::string> lines;
    for (uint16_t i = 0; i < TbDialogLineCount(dialog, control); ++i) {
        char text[64];
        TbDialogLine(dialog, control, i, text, sizeof text);
        lines.emplace_back(text);
    }
    return lines;
}

// The last argument carries the line's index in its low 16 bits and a 1 above them: the third line
// gives 0x10002. A failed ASSERT leaves only this helper, and the script carries on with its next
// step.
void Choose(TbWindow dialog, uint16_t control, const std::string& text) {
    const auto lines = Lines(dialog, control);
    const auto it = std::find(lines.begin(), lines.end(), text);
    ASSERT_NE(it, lines.end()) << text;
    X12(dialog, TbDlgSelect, control, (it - lines.begin()) | (1 << 16));
}

void Click(TbWindow dialog, uint16_t control) {
    X12(dialog, TbDlgCommand, control, TbDlgClicked);
}

class DeviceExports : public ::testing::Test {
  protected:
    void SetUp() override {
        // The hook goes in before Unconfigure, so a message raised while clearing up lands in this
        // fixture.
        TbSetMessageHook(&Capture, this);
        Unconfigure();
        TakeError();
    }
    void TearDown() override {
        // The order matters: the broken SoundFont is dropped before the dialog runs again, the
        // hook goes only after the last call that might show a message, and the file is deleted
        // once the engine has been pointed away from it.
        TbSetSoundFont(nullptr);
        Unconfigure();
        TbSetMessageHook(nullptr, nullptr);
        if (!garbage_.empty()) std::filesystem::remove(garbage_);
    }

    // The dialog with every port deleted and Ok leaves the engine unconfigured.
    static void Unconfigure() {
        ScriptedDialog dialog([](TbWindow d) {
            while (TbDialogLineCount(d, TbDlgOutputPorts) > 0) {
                X12(d, TbDlgSelect, TbDlgOutputPorts, 1 << 16);
                Click(d, TbDlgDelete);
            }
            Click(d, TbDlgOk);
        });
        // The result is ignored, and the code left behind is discarded so that it cannot be taken
        // for the test's own.
        X11();
        TakeError();
    }

    static std::vector<uint8_t> Info() {
        std::vector<uint8_t> info(TbEngineInfoSize);
        MIDIVERSION(info.data(), static_cast<uint16_t>(info.size()));
        return info;
    }
    // A 16-bit count, low byte first: bytes 02 00 give 2.
    static int PortCount() { return Info()[20] | Info()[21] << 8; }
    // The text starts at byte 42 and ends at its NUL. Returning a std::string copies it before the
    // local block is freed.
    static std::string ConfigText() {
        const auto info = Info();
        return reinterpret_cast<const char*>(info.data() + 42);
    }
    static bool HasSynthesizer() { return !FindSoundFont(SoundFontCandidates("")).empty(); }
    // A readable file that is no SoundFont: the synthesizer is offered but cannot open.
    void BreakSynthesizer() {
        // One file per test process: ctest runs tests side by side, and another test's clean-up
        // must not take this one's broken SoundFont away.
        garbage_ = (std::filesystem::temp_directory_path() /
                    ("cx-not-a-soundfont-" + std::to_string(getpid()) + ".sf2"))
                       .string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to the engine.
        std::ofstream(garbage_) << "not a SoundFont";
        ASSERT_EQ(TbSetSoundFont(garbage_.c_str()), 1);
    }

    // Joins caption and text with a bar, so that one comparison checks both.
    static void Capture(void* ctx, const char* caption, const char* text) {
        static_cast<DeviceExports*>(ctx)->shown_.push_back(std::string(caption) + "|" + text);
    }

    std::vector<std::string> shown_;
    std::string garbage_;
};

TEST_F(DeviceExports, DefaultTextConfiguresTheSynthesizerAlone) {
    if (!HasSynthesizer()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    ASSERT_EQ(X04(nullptr), 1);
    EXPECT_EQ(TakeError(), 0);
    EXPECT_EQ(PortCount(), 1);
    char name[64] = "x";
    EXPECT_EQ(X39(0, name, sizeof name), 65535);
    EXPECT_STREQ(name, "Cantabrix GM Synth");
    EXPECT_EQ(ConfigText(), "D0,65535");

    // "D0,0" fails with code 2 on an unconfigured engine, so a result of 1 here shows that the
    // text was not acted on. Code 1 is left even though the call succeeds.
    EXPECT_EQ(X04("D0,0"), 1) << "already configured: nothing changes";
    EXPECT_EQ(TakeError(), 1);
    EXPECT_EQ(ConfigText(), "D0,65535");
    EXPECT_TRUE(shown_.empty());
}

TEST_F(DeviceExports, PortsAndInputByChecksumAndTheirQueries) {
    // B is put before A, so the queries below show that port numbers follow the text's order.
    const std::string text = "D" + Sum(kIn) + "," + Sum(kB) + "," + Sum(kA);
    ASSERT_EQ(X04(text.c_str()), 1);
    EXPECT_EQ(PortCount(), 2);
    EXPECT_EQ(ConfigText(), text);

    char name[64];
    EXPECT_EQ(X39(0, name, sizeof name), NameChecksum(kB));
    EXPECT_EQ(name, kB);
    EXPECT_EQ(X39(1, name, sizeof name), NameChecksum(kA));
    EXPECT_EQ(name, kA);
    EXPECT_EQ(X39(-1, name, sizeof name), NameChecksum(kIn));
    EXPECT_EQ(name, kIn);
    // Eight bytes hold "Tonebus" and its NUL; the checksum returned is still that of the full
    // name.
    EXPECT_EQ(X39(0, name, 8), NameChecksum(kB));
    EXPECT_STREQ(name, "Tonebus") << "cut to size - 1";
    EXPECT_EQ(X39(1, nullptr, 0), NameChecksum(kA));

    EXPECT_EQ(X39(2, name, sizeof name), 0);
    EXPECT_EQ(TakeError(), 10);
    EXPECT_STREQ(name, "") << "emptied first";
    EXPECT_EQ(X39(-2, name, sizeof name), 0);
    EXPECT_EQ(TakeError(), 10);
}

TEST_F(DeviceExports, QueriesWithoutPortsOrInput) {
    char name[64];
    EXPECT_EQ(X39(0, name, sizeof name), 0);
    EXPECT_EQ(TakeError(), 2);
    ASSERT_EQ(X04(("D0," + Sum(kA)).c_str()), 1);
    EXPECT_EQ(X39(-1, name, sizeof name), 0);
    // Code 21 means that ports exist but no input does; code 2 above means that nothing is
    // configured.
    EXPECT_EQ(TakeError(), 21);
}

// Code 2 is for well-formed texts that yield no port, code 10 for texts that are refused as such.
// Nothing is unconfigured between cases, so each must leave the engine empty, or the next X04
// would return 1 as already configured.
TEST_F(DeviceExports, TextsThatConfigureNothingFail) {
    struct Case {
        std::string text;
        uint16_t code;
    } const cases[] = {
        {"D0,0", 2},
        {"D0,999", 2},  // the only port's device is not there
        {"Q0,65535", 10},
        {"D,65535", 10},
        {"D5", 10},
        {"D0," + Sum(kA) + "x", 10},
        {"D" + Sum(kA) + "," + Sum(kA), 10},  // an output is no input
        {"D0," + Sum(kA) + "," + Sum(kB) + "," + Sum(kA) + "," + Sum(kB), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(X04(c.text.c_str()), 0);
        EXPECT_EQ(TakeError(), c.code);
        EXPECT_EQ(PortCount(), 0);
    }
    EXPECT_TRUE(shown_.empty()) << "no open was attempted";
}

TEST_F(DeviceExports, FailedOpenShowsTheMessageAndConfiguresNothing) {
    BreakSynthesizer();
    // The text written back at exit still names every port chosen, before and after the one
    // that failed, and the input: one busy device at start-up must not lose the others.
    const std::string texts[] = {
        "D0,65535",
        "D" + Sum(kIn) + "," + Sum(kA) + ",65535," + Sum(kB),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Cleared for each text, so the comparison below demands exactly one message per attempt,
        // even with working ports on both sides of the synthesizer.
        shown_.clear();
        EXPECT_EQ(X04(text.c_str()), 0);
        EXPECT_EQ(TakeError(), 2);
        EXPECT_EQ(PortCount(), 0);
        EXPECT_EQ(shown_, std::vector<std::string>{"TONEBUS|" + kSynthSetupText});
        EXPECT_EQ(ConfigText(), text);
    }
    char name[64];
    EXPECT_EQ(X39(0, name, sizeof name), 0) << "no port is configured";
    EXPECT_EQ(TakeError(), 2);
    ASSERT_EQ(X04(("D0," + Sum(kB)).c_str()), 1) << "unconfigured, so a new text is taken";
    EXPECT_EQ(ConfigText(), "D0," + Sum(kB));
}

TEST_F(DeviceExports, OpenAndCloseDirectly) {
    ASSERT_EQ(X04(("D0," + Sum(kA)).c_str()), 1);
    // The second argument selects the action: 1 and 2 are accepted, 3 is refused with code 10.
    // Neither accepted call changes the number of configured ports.
    EXPECT_EQ(X08(0, 2, 0), 1);
    EXPECT_EQ(X08(0, 1, 0), 1);
    EXPECT_EQ(PortCount(), 1);
    EXPECT_EQ(X08(0, 3, 0), 0);
    EXPECT_EQ(TakeError(), 10);
}

TEST_F(DeviceExports, DialogNeedsTheProgramsWindowAndAFreeEngine) {
    // No dialog callbacks are registered here, because the one in SetUp's Unconfigure removed them
    // when it was destroyed.
    EXPECT_EQ(X11(), 0);
    EXPECT_EQ(TakeError(), 2);

    ASSERT_EQ(X04(("D0," + Sum(kA)).c_str()), 1);
    ASSERT_EQ(X15(), 1);
    ScriptedDialog dialog([](TbWindow d) { Click(d, TbDlgOk); });
    EXPECT_EQ(X11(), 0);
    EXPECT_EQ(TakeError(), 3);
    EXPECT_FALSE(dialog.closed) << "never shown";
    // Must come before TearDown, whose own X11 would otherwise be refused with code 3 and leave
    // the port configured for the next test.
    EXPECT_EQ(X10(), 1);
}

TEST_F(DeviceExports, DialogAddsPortsAndInputAndOpensThem) {
    std::vector<std::string> assigned;
    ScriptedDialog dialog([&](TbWindow d) {
        // B is selected before A, yet A becomes port 1: Add takes the selected lines in list
        // order, not in the order of selection. It also uses up the selection, which disables the
        // button again.
        Choose(d, TbDlgAvailablePorts, kB);
        Choose(d, TbDlgAvailablePorts, kA);
        EXPECT_TRUE(TbDialogEnabled(d, TbDlgAdd));
        Click(d, TbDlgAdd);
        assigned = Lines(d, TbDlgOutputPorts);
        EXPECT_FALSE(TbDialogEnabled(d, TbDlgAdd));
        Choose(d, TbDlgInputPort, kIn);
        Click(d, TbDlgOk);
    });
    EXPECT_EQ(X11(), 1);
    EXPECT_TRUE(dialog.closed);
    EXPECT_EQ(assigned, (std::vector<std::string>{" 1. " + kA, " 2. " + kB}));
    EXPECT_EQ(ConfigText(), "D" + Sum(kIn) + "," + Sum(kA) + "," + Sum(kB));
    EXPECT_EQ(PortCount(), 2);
}

TEST_F(DeviceExports, DialogShowsTheCurrentPortsAndDeletes) {
    ASSERT_EQ(X04(("D0," + Sum(kA) + "," + Sum(kB)).c_str()), 1);
    std::vector<std::string> before;
    std::vector<std::string> after;
    ScriptedDialog dialog([&](TbWindow d) {
        before = Lines(d, TbDlgOutputPorts);
        Choose(d, TbDlgOutputPorts, " 1. " + kA);
        Click(d, TbDlgDelete);
        after = Lines(d, TbDlgOutputPorts);
        Click(d, TbDlgOk);
    });
    EXPECT_EQ(X11(), 1);
    EXPECT_EQ(before, (std::vector<std::string>{" 1. " + kA, " 2. " + kB}));
    // The remaining port is renumbered from 2 to 1.
    EXPECT_EQ(after, (std::vector<std::string>{" 1. " + kB}));
    EXPECT_EQ(ConfigText(), "D0," + Sum(kB));
}

TEST_F(DeviceExports, DialogCancelKeepsWhatWasThere) {
    ASSERT_EQ(X04(("D0," + Sum(kA)).c_str()), 1);
    {
        // The inner scope ends this dialog before Unconfigure registers and clears one of its own.
        ScriptedDialog dialog([](TbWindow d) {
            Choose(d, TbDlgAvailablePorts, kB);
            Click(d, TbDlgAdd);
            Click(d, TbDlgCancel);
        });
        EXPECT_EQ(X11(), 0);
        EXPECT_EQ(TakeError(), 0);
        EXPECT_EQ(ConfigText(), "D0," + Sum(kA));
    }
    Unconfigure();
    ScriptedDialog dialog([](TbWindow d) { Click(d, TbDlgCancel); });
    EXPECT_EQ(X11(), 0);
    EXPECT_EQ(TakeError(), 2) << "Cancel while unconfigured";
}

TEST_F(DeviceExports, DialogStaysAfterAFailedOpenWithEverythingCleared) {
    BreakSynthesizer();
    std::vector<std::string> assignedAfter;
    size_t availableAfter = 0;
    // Starts as true, so the check fails if the script never gets as far as Ok.
    bool closedAfterOk = true;
    // The lambda is made before the dialog exists, so it captures this pointer by reference; it is
    // filled in before X11 runs the script.
    ScriptedDialog* self = nullptr;
    ScriptedDialog dialog([&](TbWindow d) {
        Choose(d, TbDlgAvailablePorts, kA);
        Choose(d, TbDlgAvailablePorts, "Cantabrix GM Synth");
        Click(d, TbDlgAdd);
        Click(d, TbDlgOk);
        closedAfterOk = self->closed;
        assignedAfter = Lines(d, TbDlgOutputPorts);
        availableAfter = Lines(d, TbDlgAvailablePorts).size();
        Click(d, TbDlgCancel);
    });
    self = &dialog;
    EXPECT_EQ(X11(), 0);
    EXPECT_EQ(TakeError(), 2);
    EXPECT_FALSE(closedAfterOk);
    EXPECT_TRUE(assignedAfter.empty());
    // Both loopback outputs and the synthesizer are on offer again.
    EXPECT_EQ(availableAfter, 3u);
    EXPECT_EQ(shown_, std::vector<std::string>{"TONEBUS|" + kSynthSetupText});
    EXPECT_EQ(PortCount(), 0);
}

TEST_F(DeviceExports, DialogTemplateAndStrangers) {
    const TbDialogTemplate* dialog = TbConfigDialogTemplate();
    EXPECT_STREQ(dialog->caption, "MIDI Configure");
    EXPECT_EQ(dialog->width, 316);
    EXPECT_EQ(dialog->height, 106);
    std::vector<std::string> texts;
    for (uint16_t i = 0; i < dialog->itemCount; ++i) {
        if (dialog->items[i].text != nullptr) texts.emplace_back(dialog->items[i].text);
    }
    EXPECT_EQ(texts,
              (std::vector<std::string>{"&Output Ports:", "A&vailable Output Ports", "<- &Add",
                                        "&Delete", "&Input Port:", "Ok", "Cancel"}));
    EXPECT_EQ(X12(0x1234, TbDlgShown, 0, 0), 0) << "no dialog runs";
    EXPECT_EQ(TbDialogLineCount(0x1234, TbDlgOutputPorts), 0);
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

// The counters are atomic because the stream may call Mix on another thread while the test polls
// them.
struct MixCounter {
    std::atomic<int> calls{0};
    std::atomic<uint32_t> rate{0};
    static void Mix(void* ctx, float* buffer, uint32_t frames, int64_t, uint32_t sampleRate) {
        auto* self = static_cast<MixCounter*>(ctx);
        // Two floats per frame; adding zero touches every sample without changing the sound.
        for (uint32_t i = 0; i < 2 * frames; ++i) buffer[i] += 0.0f;
        // Stored before the call is counted, so whoever sees a count above zero also sees a rate.
        self->rate.store(sampleRate);
        self->calls.fetch_add(1);
    }
};

TEST(AudioSources, MixIntoTheStreamUntilRemoved) {
    MixCounter counter;
    const int16_t source = TbAddAudioSource(&MixCounter::Mix, &counter);
    ASSERT_GT(source, 0);
    // Waits at most 200 times 5 ms, about a second, and stops early after three calls.
    for (int i = 0; i < 200 && counter.calls.load() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(counter.calls.load(), 3) << "the silent driver still asks for buffers";
    EXPECT_GT(counter.rate.load(), 0u);
    TbRemoveAudioSource(source);
    // Read only after removal has returned: from then on no call may arrive, as the counter is a
    // local that dies with the test.
    const int after = counter.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(counter.calls.load(), after);
    TbRemoveAudioSource(source);  // twice is harmless
    EXPECT_EQ(TbAddAudioSource(nullptr, nullptr), 0);
}

}  // namespace
}  // namespace tb
