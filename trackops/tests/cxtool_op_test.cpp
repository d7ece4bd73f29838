// cxtool op runs each operation as the program does: the song it writes equals the song the
// operation gives in this process, and a value the dialog refuses exits 2 with its message.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "cxtool/tests/run_command.h"
#include "files/smf_reader.h"
#include "files/smf_writer.h"
#include "song/clipboard.h"
#include "trackops/section_commands.h"
#include "trackops/tests/op_test_support.h"
#include "trackops/timing_ops.h"
#include "trackops/track_overview.h"
#include "trackops/track_structure.h"
#include "trackops/value_ops.h"

namespace cx::op_test {
namespace {

using cxtool::testing::Outcome;

// Runs the tool through the shell and waits for its status. Error output is joined to normal
// output, so tests look for messages and results in one string. The arguments are not quoted, so
// paths in them must hold no spaces or other characters the shell acts on.
Outcome RunTool(const std::string& arguments) {
    return cxtool::testing::RunShellCommand(std::string(CX_CXTOOL_PATH) + " " + arguments +
                                            " 2>&1");
}

struct ToolCase {
    // Serves both as the operation's name on the command line and, without its hyphens, as the
    // name of the test.
    const char* name;
    const char* arguments;  // after NAME IN OUT
    // Must do the same as the arguments above, including the values the arguments leave to their
    // defaults.
    std::function<void(Song&)> inProcess;
};

using Region = OperationRegion;

class CxtoolOpTest : public OpTest, public ::testing::WithParamInterface<ToolCase> {
  protected:
    void SetUp() override {
        OpTest::SetUp();
        // The process number and the test's name keep tests that run at the same time out of each
        // other's files. A parameterized test's name holds a slash, which adds a folder level that
        // create_directories also makes.
        dir = std::filesystem::temp_directory_path() /
              ("cx_op_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A tempo track and two tracks of notes, controllers and pressure on two channels.
    void MakeSong() {
        AddTrack({{0, 0x00, 0, 0, 12000}, {0, 0x10, 4, 2}});
        for (const int base : {48, 60}) {
            std::vector<E> events;
            // The events of one step lie at 0, 7 and 9 ticks after its start and the steps are 53
            // apart, so the list is in time order as built. Steps after the first start off the
            // 120-tick beat, which gives quantizing something to move.
            for (uint32_t i = 0; i < 16; ++i) {
                const uint8_t channel = uint8_t(i % 2);
                events.push_back(
                    {i * 53, uint8_t(0x90 | channel), uint8_t(base + i), uint8_t(50 + i), 40 + i});
                // Steps 0, 3, 6, 9, 12 and 15 use controller 10 and the others controller 7, so an
                // operation limited to one controller also meets events it has to leave alone.
                events.push_back(
                    {i * 53 + 7, uint8_t(0xB0 | channel), uint8_t(i % 3 ? 7 : 10), uint8_t(i * 5)});
                events.push_back({i * 53 + 9, uint8_t(0xA0 | channel), uint8_t(base + i), 20});
            }
            AddTrack(events);
        }
    }

    // Files are compared through the tool's own text dump, which shows a difference readably when
    // a test fails.
    std::string Dump(const std::string& path) { return RunTool("dump " + path).output; }

    std::filesystem::path dir;
};

TEST_P(CxtoolOpTest, WritesWhatTheOperationGives) {
    const ToolCase& c = GetParam();
    MakeSong();
    const std::string in = (dir / "in.mid").string(), out = (dir / "out.mid").string(),
                      expected = (dir / "expected.mid").string();
    ASSERT_EQ(SaveSong(*song, in), 0);
    // The same song as cxtool reads it, changed in this process.
    Song reread;
    // Both sides start from the saved file and not from the song in memory, so anything that
    // saving and reading alters is the same for both and cannot pass for a fault of the operation.
    ASSERT_EQ(OpenSong(reread, in), 0);
    c.inProcess(reread);
    ASSERT_EQ(SaveSong(reread, expected), 0);
    const Outcome run =
        RunTool("op " + std::string(c.name) + " " + in + " " + out + " " + c.arguments);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Dump(out), Dump(expected));
    // Without this check, a case whose operation changes nothing would pass although it tests
    // nothing.
    EXPECT_NE(Dump(out), Dump(in));
}

// Times on the command line are beat:tick at 120 ticks a beat, so 2:060 is 2 * 120 + 60 = 300 and
// 3:040 is 400. Cases without --tracks run on tracks 0, 1 and 2, and those without --region on
// entire tracks.
INSTANTIATE_TEST_SUITE_P(
    Operations, CxtoolOpTest,
    ::testing::Values(
        ToolCase{"quantize", "--tracks 1-2 note=quarter accuracy=75 lengths=aligned",
                 [](Song& s) {
                     // A quarter note is one beat, hence 120 ticks here.
                     Quantize(s, {1, 2}, Region::EntireTracks, {120, 75, LengthRule::Aligned});
                 }},
        ToolCase{"swing", "--tracks 2 percentage=60 ticks=100 durations=off",
                 [](Song& s) {
                     Swing(s, {2}, Region::EntireTracks, {60, 100, false});
                 }},
        ToolCase{"humanize", "--seed 9 start=20 velocity=30 length=10 --region fromto --to 3:040",
                 [](Song& s) {
                     // The generator gets the same seed as the command line, so both sides draw
                     // the same random numbers. Another seed, or another order of draws, would
                     // make the dumps differ.
                     HumanizeRandom random(9);
                     s.toTime = 400;
                     Humanize(s, {0, 1, 2}, Region::InsideFromTo, {20, 30, 10}, random);
                 }},
        ToolCase{"transpose", "mode=inkey tones=-3 key=10 --tracks 1",
                 [](Song& s) {
                     Transpose(s, {1}, Region::EntireTracks, {TransposeMode::InKey, 0, -3, 10});
                 }},
        ToolCase{"transform", "kind=control controller=7 add=5 multiply=3 divide=2",
                 [](Song& s) {
                     Transform(s, {0, 1, 2}, Region::EntireTracks,
                               {TransformKind::ControlChange, 7, 5, 3, 2});
                 }},
        ToolCase{"change-channel",
                 "set=9 from=2 through=2 --region selected --tracks 2 --from 0:100 --to 2:060",
                 [](Song& s) {
                     // The tool selects by the From and To times itself; here the flags are set by
                     // hand first. The events nearest the two limits lie at 62, 106, 274 and 318,
                     // so none falls on 100 or 300 and this case does not settle whether the
                     // limits themselves count.
                     s.fromTime = 100;
                     s.toTime = 300;
                     SetCurrentTrack(s, 2);
                     Event* notes = LockNotes(s, 2, false);
                     for (uint32_t i = 0; i < s.tracks[2].noteCount; ++i)
                         if (notes[i].time >= 100 && notes[i].time <= 300)
                             notes[i].flags |= kSelectedFlag;
                     // Channels are numbered from 1 here, while the status byte counts them from
                     // 0, so channel 2 means the events of the odd steps.
                     ChangeChannel(s, {2}, Region::SelectedEvents, {9, 2, 2});
                 }},
        ToolCase{"filter-channel", "from=1 through=1",
                 [](Song& s) {
                     FilterChannel(s, {0, 1, 2}, Region::EntireTracks, 1, 1);
                 }},
        ToolCase{"filter-events", "delete=keypressure,control controller=7",
                 [](Song& s) {
                     FilterEvents(s, {0, 1, 2}, Region::EntireTracks,
                                  {kFilterKeyPressure | kFilterControl, kAnyNote, 7});
                 }},
        ToolCase{"split", "--tracks 1 by=channel",
                 [](Song& s) { SplitCurrentTrack(s, SplitKind::Channel, 60, 1); }},
        ToolCase{"merge", "--tracks 1-2 into=-1 delete=on",
                 [](Song& s) {
                     // The command line's into=-1 asks for a new track, which in the call is the
                     // index one past the last.
                     MergeTracks(s, {1, 2}, s.trackCount, true);
                 }},
        ToolCase{"replicate", "--tracks 1 --from 0:000 --to 2:000 copies=2",
                 [](Song& s) {
                     // The command line gives the range and the number of copies. The third
                     // number, 240, is not among its arguments; it equals the length of the range,
                     // 240 - 0.
                     Replicate(s, {1}, Region::EntireTracks, {0, 240, 240, 2});
                 }},
        ToolCase{"clear-section", "--tracks 2 --from 0:100 --to 2:060",
                 [](Song& s) { ClearSection(s, {2}, 100, 300); }},
        ToolCase{"remove-section", "--tracks 1 --from 0:100 --to 2:060",
                 [](Song& s) {
                     // This operation reads its range from the song's own From and To times,
                     // unlike Clear Section above, which is given it in the call.
                     s.fromTime = 100;
                     s.toTime = 300;
                     RemoveSection(s, {1});
                 }},
        ToolCase{"controller-fill",
                 "--tracks 1 --from 0:000 --to 4:000 kind=control channel=2 number=10 "
                 "from-value=0 to-value=100",
                 [](Song& s) {
                     // 4:000 is 4 * 120 = 480, the end of the filled range.
                     ControllerFill(s, 1, {TransformKind::ControlChange, 2, 10, 0, 480, 0, 100, 0});
                 }},
        ToolCase{"adjust", "--tracks 1-2 loops=2 permanent=on",
                 [](Song& s) {
                     MakeAdjustmentsPermanent(s, {1, 2}, {0, 0, 2, 0});
                 }}),
    [](const auto& c) {
        std::string name = c.param.name;
        // GoogleTest allows only letters, digits and underscores in these names, so
        // "change-channel" becomes "changechannel".
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

// Each command is a process of its own, so the clip file is the only thing that carries the
// section from copy to paste. The result is checked against a copy and paste made in this process.
TEST_F(CxtoolOpTest, ASectionTravelsFromOneRunToTheNextThroughTheClipFile) {
    MakeSong();
    const std::string in = (dir / "in.mid").string(), out = (dir / "out.mid").string(),
                      expected = (dir / "expected.mid").string(),
                      clip = (dir / "section.clip").string();
    ASSERT_EQ(SaveSong(*song, in), 0);
    const std::string times = " --from 0:100 --to 2:060 --clip " + clip;
    // A cut clears the section as Clear Section does: the later events keep their times.
    const std::string cut = (dir / "cut.mid").string(), cleared = (dir / "cleared.mid").string();
    Outcome run = RunTool("op copy-section " + in + " " + cut + " --tracks 1 cut=on" + times);
    ASSERT_EQ(run.status, 0) << run.output;
    {
        Song expectedCut;
        ASSERT_EQ(OpenSong(expectedCut, in), 0);
        ClearSection(expectedCut, {1}, 100, 300);
        ASSERT_EQ(SaveSong(expectedCut, cleared), 0);
    }
    EXPECT_EQ(Dump(cut), Dump(cleared));
    // Only the clip file matters in this run, so the song it writes is thrown away. The copy reads
    // the uncut input again, and so does the paste that follows.
    run = RunTool("op copy-section " + in + " /dev/null --tracks 1" + times);
    ASSERT_EQ(run.status, 0) << run.output;
    run = RunTool("op paste-section " + in + " " + out + " --tracks 2" + times);
    ASSERT_EQ(run.status, 0) << run.output;

    Song reread;
    ASSERT_EQ(OpenSong(reread, in), 0);
    reread.fromTime = 100;
    reread.toTime = 300;
    CopySection(reread, {1}, false, 1);
    PasteSection(reread, {2}, 2);
    // The clipboard belongs to the process and not to the song, so the section would otherwise
    // stay there for later tests.
    Clipboard().Empty();
    ASSERT_EQ(SaveSong(reread, expected), 0);
    EXPECT_EQ(Dump(out), Dump(expected));

    // A clip that is not a section image is refused, and nothing is written.
    {
        FILE* f = std::fopen(clip.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a section", f);
        std::fclose(f);
    }
    // The paste above left a file at this path. It has to go first, or the last check could not
    // tell an old file from a newly written one.
    std::filesystem::remove(out);
    run = RunTool("op paste-section " + in + " " + out + " --tracks 2" + times);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find(kMsgClipboardInvalid), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CxtoolOpTest, InfoPrintsTheSixLines) {
    MakeSong();
    const std::string in = (dir / "in.mid").string();
    ASSERT_EQ(SaveSong(*song, in), 0);
    const Outcome run = RunTool("op info " + in + " /dev/null --tracks 1");
    ASSERT_EQ(run.status, 0) << run.output;
    // Both lines are searched as one string, so the length must come directly after the channels
    // line. The track counts as having several channels because its steps alternate between two.
    EXPECT_NE(run.output.find("MIDI Events on Multiple Channels\nTotal Track Length is "),
              std::string::npos)
        << run.output;
    // The note of step 14 starts at 742 with the value 54 and the next one starts at 795, so the
    // two overlap.
    EXPECT_NE(run.output.find("Polyphonic Track, "), std::string::npos) << run.output;
}

// The patch line names the patch as the Track Information dialog does: from the set the
// settings file gives the port's channel, numbered from the patch base it holds.
TEST_F(CxtoolOpTest, InfoNamesThePatchAsTheDialogDoes) {
    AddTrack({{0, 0x00, 0, 0, 12000}});
    AddTrack({{0, 0xC0, 0, kNoBank}, {0, 0x90, 60, 100, 119}});
    const std::string in = (dir / "in.mid").string();
    ASSERT_EQ(SaveSong(*song, in), 0);
    // The event holds patch 0 throughout. Base 0 shows it as 0 and base 1 as 1, with the same name
    // both times, so the base moves the printed number and not the lookup. The set in the last
    // case gives no name, and the line then ends after the number.
    const struct {
        const char* settings;
        const char* line;
    } cases[] = {
        {"[Editor]\nPatchBse=0\n[TONEBUS]\nConfig=D0,65535\n"
         "[Cantabrix GM Synth Patches]\nChan1=General MIDI\n",
         "Patch: 0, Acoustic Grand Piano\n"},
        {"[Editor]\nPatchBse=1\n[Cantabrix GM Synth Patches]\nChan1=General MIDI\n",
         "Patch: 1, Acoustic Grand Piano\n"},
        {"[Editor]\nPatchBse=1\n[Cantabrix GM Synth Patches]\nChan1=Numbers\n", "Patch: 1\n"},
    };
    for (const auto& c : cases) {
        // The settings go into the test's own folder, so the outcome does not depend on the
        // settings of whoever runs the test.
        std::filesystem::create_directories(dir / "config" / "cantabrix");
        const std::string ini = (dir / "config" / "cantabrix" / "cxseq.ini").string();
        FILE* file = std::fopen(ini.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(c.settings, file);
        std::fclose(file);
        // The variable has to stand before the program's path to hold for this one command, so the
        // line is put together here and not by RunTool, which begins with the path.
        const Outcome run = cxtool::testing::RunShellCommand(
            "XDG_CONFIG_HOME=" + (dir / "config").string() + " " + CX_CXTOOL_PATH + " op info " +
            in + " /dev/null --tracks 1 2>&1");
        ASSERT_EQ(run.status, 0) << run.output;
        // The line break in front and the one that ends the expected text make this match a whole
        // line: "Patch: 1" followed by a name would fail the last case.
        EXPECT_NE(run.output.find(std::string("\n") + c.line), std::string::npos)
            << c.settings << run.output;
        std::ifstream back(ini);
        const std::string kept{std::istreambuf_iterator<char>(back), {}};
        EXPECT_EQ(kept, c.settings) << "the settings file is only read";
    }
}

struct RefusedCase {
    // The operation's name, then its fields after the first space; the test puts the input and
    // output paths between them.
    const char* arguments;
    // A part of the expected message, looked for anywhere in the output.
    const char* message;
};

TEST(CxtoolOpRefuses, ABadValueWithTheDialogsMessage) {
    const std::string song = std::string(CX_SOURCE_DIR) + "/data/demo.mid";
    // Several values lie one step past a limit, such as velocity 128 over 127, pitch wheel 8192
    // over 8191 and tempo 7 under 8, so a limit that is off by one shows. Others test text that is
    // no number, an unknown field, or two fields that contradict each other.
    const RefusedCase cases[] = {
        {"quantize ticks=1", "Value must be between 2 and"},
        {"quantize accuracy=abc", "Value must be between 1 and 100"},
        {"swing percentage=80", "Value must be between 25 and 75"},
        {"humanize velocity=128", "Value must be between 0 and 127"},
        {"transpose semitones=-128", "Value must be between -127 and 127"},
        {"transform divide=0", "Value must be between 1 and 9999"},
        {"transform kind=tempo add=1.x", "is not an amount of this kind"},
        {"change-channel from=5 through=4", "through channel must not be below"},
        {"filter-channel through=17", "Value must be between 1 and 16"},
        {"filter-events", "Tick at least one type of event"},
        {"quantize colour=red", "has no field colour"},
        {"replicate copies=1000", "Value must be between 1 and 999"},
        {"controller-fill kind=pitchwheel to-value=8192", "Value must be between -8192 and 8191"},
        {"controller-fill kind=tempo from-value=7", "Value must be between 8 and 350"},
        {"select type=note low2=100 high2=99", "A range is out of order"},
        {"adjust velocity=128", "Value must be between -127 and 127"},
        {"split by=half", "by must be one of"},
    };
    for (const RefusedCase& c : cases) {
        const std::string name = c.arguments;
        const size_t space = name.find(' ');
        // "quantize ticks=1" becomes "quantize SONG /dev/null ticks=1". An entry without a space,
        // such as "filter-events", has no fields and just gets the two paths added.
        const std::string args = space == std::string::npos ? name + " " + song + " /dev/null"
                                                            : name.substr(0, space) + " " + song +
                                                                  " /dev/null" + name.substr(space);
        const Outcome run = RunTool("op " + args);
        EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n"
                                                                 << run.output;
    }
    // Help needs no input or output path and succeeds. The range it prints is the one that the
    // refusal of percentage=80 names above.
    const Outcome help = RunTool("op swing --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("percentage  25..75"), std::string::npos) << help.output;
}

}  // namespace
}  // namespace cx::op_test
