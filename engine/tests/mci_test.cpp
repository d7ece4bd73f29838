// MCI command events and the interpreter behind them.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "engine_test_support.h"

namespace tbtest {
namespace {

// A track event FF 7F carrying an MCI command, as hex.
std::string MciEvent(const std::string& command) {
    // The result is hex text for AddTrack, so it can be joined with other events. The caller
    // supplies the delta time before it, as in "00 " + MciEvent(...).
    static const char* digits = "0123456789ABCDEF";
    std::string hex = "FF 7F ";
    // The length counts the four prefix bytes 00 00 5B 00 as well as the command. "stop x" has 6
    // characters, giving 10, written 0A. Only one length byte is written, and a MIDI length of 128
    // or more needs a second, so a command may have at most 123 characters.
    const size_t length = command.size() + 4;
    hex += digits[length >> 4];
    hex += digits[length & 15];
    hex += " 00 00 5B 00";
    // Unsigned, so that c >> 4 stays within 0 to 15 and indexes the digits even for bytes above
    // 7F.
    for (unsigned char c : command) {
        hex += ' ';
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

class MciEvents : public EngineTest {};

TEST_F(MciEvents, ARejectedCommandGivesCode30WithTheMciTextAndPlayingGoesOn) {
    ASSERT_EQ(AddTrack("00 " + MciEvent("open song.wav alias song") +
                           " 00 90 3C 40  78 80 3C 00  00 FF 2F 00",
                       0),
              1);
    PlayFor(100);
    const auto internal = window.Of(TbMsgEngineInternal);
    ASSERT_EQ(internal.size(), 1u);
    EXPECT_EQ(internal[0].wParam, 5u);
    // Handing the notification back is what runs the command. X31 still returns 1 when the command
    // fails; the failure shows only in the last error.
    ASSERT_EQ(X31(internal[0].wParam, internal[0].lParam), 1);
    int16_t code = 0;
    EXPECT_EQ(LastErrorText(&code), "There is no sound output to play the file on.");
    EXPECT_EQ(code, 30);
    // The note-off is due 120 ticks in, 500 ms at the default tempo. 100 ms have played, so 600
    // more pass it, and both note messages must have gone out despite the rejected command.
    TbTestAdvance(600);
    EXPECT_EQ(Sent(0).size(), 2u);
    // A pointer that is not an MCI event of a lent track is ignored.
    EXPECT_EQ(X31(TbInternalMci, internal[0].lParam + 1), 1);
    // Code 30 was pending earlier, so zero shows that it has been consumed and that the ignored
    // pointer raised no error of its own.
    EXPECT_EQ(X13(nullptr, 0), 0);
}

// Calls the interpreter directly, with no track playing, against the fake audio output and one
// sound file in a fresh directory.
class Mci : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place.
        char name[] = "/tmp/cx_mci_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        sound_ = dir_ + "/beep.wav";
        // The temporary stream closes at the end of the statement, so the file is on disk before a
        // test opens it. Its four bytes hold no sound, so the length of 1000 expected below cannot
        // come from its content.
        std::ofstream(sound_) << "RIFF";
        TbTestUseFakeAudio(true);
        X13(nullptr, 0);
    }
    void TearDown() override {
        // Open devices belong to the interpreter, not to the fixture, so an alias left by a failed
        // test would otherwise still be taken in the next one.
        TbMciCommand("close all", nullptr, 0);
        TbTestUseFakeAudio(false);
        std::remove(sound_.c_str());
        // Removes only an empty directory, hence the sound file goes first.
        rmdir(dir_.c_str());
    }
    std::string dir_;
    std::string sound_;
};

// The steps share one device and depend on their order: each status checks the state left by the
// commands before it. For example, seeking to the end stops the playing sound and leaves its
// position at 1000, equal to its length.
TEST_F(Mci, CommandsAreTrackedAgainstTheAudioOutput) {
    struct Step {
        std::string command;
        const char* reply;  // nullptr: the command fails
        const char* error;
    };
    const std::string open = "open \"" + sound_ + "\" type waveaudio alias beep";
    const Step steps[] = {
        {open, "", nullptr},
        {open, nullptr, "The alias is already in use by another MCI device."},
        {"status beep mode", "stopped", nullptr},
        {"play beep from 100 notify", "", nullptr},
        {"status BEEP mode", "playing", nullptr},
        {"status beep position", "100", nullptr},
        {"pause beep", "", nullptr},
        {"status beep mode", "paused", nullptr},
        {"resume beep", "", nullptr},
        {"status beep mode", "playing", nullptr},
        {"seek beep to end", "", nullptr},
        {"status beep mode", "stopped", nullptr},
        {"status beep position", "1000", nullptr},
        {"status beep length", "1000", nullptr},
        {"play beep from soon", nullptr, "The MCI command has a parameter that is not valid."},
        {"stop beep", "", nullptr},
        {"close beep", "", nullptr},
        {"status beep mode", nullptr, "The MCI device is not open."},
    };
    for (const Step& step : steps) {
        // Filled beforehand so that an expected empty reply proves the interpreter wrote one; an
        // untouched buffer would still read "unset".
        char reply[64] = "unset";
        const int16_t ok = TbMciCommand(step.command.c_str(), reply, sizeof reply);
        if (step.reply) {
            EXPECT_EQ(ok, 1) << step.command << ": " << LastErrorText();
            EXPECT_STREQ(reply, step.reply) << step.command;
        } else {
            EXPECT_EQ(ok, 0) << step.command;
            int16_t code = 0;
            EXPECT_EQ(LastErrorText(&code), step.error) << step.command;
            // The code is 30 for every failing command, so only the text tells the causes apart.
            EXPECT_EQ(code, 30);
        }
    }
}

TEST_F(Mci, OnlyWaveFilesThatExistAreOpened) {
    struct Case {
        std::string command;
        const char* error;
    };
    // No case may leave a device open. notes.txt does not exist either, yet the error names the
    // file type, so the type is checked before the file is looked for.
    const Case cases[] = {
        {"open " + dir_ + "/missing.wav", "The sound file cannot be found."},
        {"open " + dir_ + "/notes.txt", "Only WAVE sound files can be opened."},
        {"open cdaudio!" + sound_, "Only WAVE sound files can be opened."},
        {"open " + sound_ + " type sequencer", "Only WAVE sound files can be opened."},
        {"open " + sound_ + " alias", "The MCI command is missing a parameter."},
        {"open " + sound_ + " shell", "The MCI command has a parameter that is not valid."},
        {"open", "The MCI command is missing a parameter."},
        {"play", "The MCI command is missing a parameter."},
        {"sysinfo all quantity", "The MCI command is not recognized."},
        {"", "The MCI command is not recognized."},
        {"close nothing", "The MCI device is not open."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TbMciCommand(c.command.c_str(), nullptr, 0), 0) << c.command;
        EXPECT_EQ(LastErrorText(), c.error) << c.command;
    }
    // Opened under its own name when no alias is given; close all closes it.
    ASSERT_EQ(TbMciCommand(("open " + sound_).c_str(), nullptr, 0), 1);
    char reply[16] = {};
    EXPECT_EQ(TbMciCommand(("status " + sound_ + " mode").c_str(), reply, sizeof reply), 1);
    EXPECT_STREQ(reply, "stopped");
    EXPECT_EQ(TbMciCommand("close all", nullptr, 0), 1);
    EXPECT_EQ(TbMciCommand(("status " + sound_ + " mode").c_str(), reply, sizeof reply), 0);
}

// Has no fixture, so it switches the fake output off itself. The open reports the missing output
// without the test ever creating the file, and it leaves no alias behind, which is why the play
// then finds no device.
TEST(MciWithoutAudio, EveryCommandOnASoundSaysSo) {
    TbTestUseFakeAudio(false);
    EXPECT_EQ(TbMciCommand("open /tmp/anything.wav alias a", nullptr, 0), 0);
    EXPECT_EQ(LastErrorText(), "There is no sound output to play the file on.");
    EXPECT_EQ(TbMciCommand("play a", nullptr, 0), 0);
    EXPECT_EQ(LastErrorText(), "The MCI device is not open.");
}

}  // namespace
}  // namespace tbtest
