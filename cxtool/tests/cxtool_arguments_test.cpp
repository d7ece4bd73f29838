// cxtool's arguments as a user types them: "--" ends the options, so that files whose names
// start with "-" can be named to every command.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cxtool/tests/run_command.h"

namespace {

// One note of a quarter, format 0 at 96 ticks a beat; and a song without events.
const std::string kHeader("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
const std::string kSong = kHeader + std::string("MTrk\0\0\0\x0C", 8) +
                          std::string("\x00\x90\x3C\x40\x60\x80\x3C\x00\x00\xFF\x2F\x00", 12);
const std::string kEmptySong = kHeader + std::string("MTrk\0\0\0\4\x00\xFF\x2F\x00", 12);
const std::string kSysEx("\xF0\x7E\x7F\x09\x01\xF7", 6);

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Case {
    const char* arguments;  // after "cxtool", run in a folder holding -x.mid, -e.mid, -x.syx
    int status;
    const char* output;   // a part of what it prints
    const char* written;  // a file it writes, or ""
};

TEST(CxtoolArguments, TwoDashesEndTheOptionsOfEveryCommand) {
    char pattern[] = "/tmp/cx-args-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    Write(dir + "/-x.mid", kSong);
    Write(dir + "/-e.mid", kEmptySong);
    Write(dir + "/-x.syx", kSysEx);
    const Case cases[] = {
        {"info -- -x.mid", 0, "file      -x.mid", ""},
        {"info --strict --encoding=utf-8 -- -x.mid", 0, "length    96 ticks", ""},
        {"dump -- -x.mid", 0, "0\t0\t90\t60\t64\t96\t", ""},
        {"convert -- -x.mid -converted.mid", 0, "", "-converted.mid"},
        {"op transpose -- -x.mid -transposed.mid", 0, "1 track(s) changed", "-transposed.mid"},
        {"import-sysex -- -x.syx -sysex.mid", 0, "", "-sysex.mid"},
        {"import-rol -- -missing.rol -rol.mid", 1, "-missing.rol", ""},
        {"play -- -e.mid", 1, "-e.mid has nothing to play", ""},
        {"render --tail 0 -- -x.mid -x.wav", 0, "-x.wav: ", "-x.wav"},
        {"devices --", 0, "outputs:", ""},
        // After "--" an option is a file name like any other.
        {"info -- --strict", 1, "could not read --strict", ""},
        // Without "--" such a name still reads as an option nobody knows.
        {"info -x.mid", 2, "usage: cxtool", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const cxtool::testing::Outcome run = cxtool::testing::RunShellCommand(
            "cd " + dir + " && " + CX_CXTOOL_PATH + " " + c.arguments + " 2>&1");
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
        if (*c.written) {
            EXPECT_TRUE(std::filesystem::exists(dir + "/" + c.written));
        }
    }
    std::filesystem::remove_all(dir);
}

// The save's check is answered like every question: Yes normally, No with --strict, which
// writes nothing.
TEST(CxtoolArguments, TheSaveCheckIsAnsweredAndStrictWritesNothing) {
    char pattern[] = "/tmp/cx-check-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string tempoInTrack1 =
        std::string("MThd\0\0\0\6\0\1\0\2\0\x60", 14) +
        std::string("MTrk\0\0\0\4\x00\xFF\x2F\x00", 12) + std::string("MTrk\0\0\0\x0B", 8) +
        std::string("\x00\xFF\x51\x03\x07\xA1\x20\x00\xFF\x2F\x00", 11);
    Write(dir + "/tempo.mid", tempoInTrack1);
    const std::string question =
        "Tempo & Time Signature events are in track 1 and these should only be in track zero.  "
        "This means the file won't conform to the MIDI file specification, and may not be usable "
        "in other programs.  Save Anyway?\n";
    const struct {
        const char* options;
        int status;
        const char* answer;
        bool written;
    } cases[] = {{"", 0, "  [answered Yes]\n", true}, {"--strict ", 1, "  [answered No]\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        std::filesystem::remove(dir + "/out.mid");
        const cxtool::testing::Outcome run =
            cxtool::testing::RunShellCommand("cd " + dir + " && " + CX_CXTOOL_PATH + " convert " +
                                             c.options + "tempo.mid out.mid 2>&1");
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(question + c.answer), std::string::npos) << run.output;
        EXPECT_EQ(std::filesystem::exists(dir + "/out.mid"), c.written) << run.output;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
