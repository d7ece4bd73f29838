// cxtool op runs each operation as the program does: the song it writes equals the song the
// operation gives in this process, and a value the dialog refuses exits 2 with its message.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "files/smf_reader.h"
#include "files/smf_writer.h"
#include "trackops/tests/op_test_support.h"
#include "trackops/timing_ops.h"
#include "trackops/value_ops.h"

namespace cx::op_test {
namespace {

struct Outcome {
    int status = -1;
    std::string output;
};

Outcome RunTool(const std::string& arguments) {
    const std::string command = std::string(CX_CXTOOL_PATH) + " " + arguments + " 2>&1";
    Outcome run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct ToolCase {
    const char* name;
    const char* arguments;  // after NAME IN OUT
    std::function<void(Song&)> inProcess;
};

using Region = OperationRegion;

class CxtoolOpTest : public OpTest, public ::testing::WithParamInterface<ToolCase> {
  protected:
    void SetUp() override {
        OpTest::SetUp();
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
            for (uint32_t i = 0; i < 16; ++i) {
                const uint8_t channel = uint8_t(i % 2);
                events.push_back({i * 53, uint8_t(0x90 | channel), uint8_t(base + i),
                                  uint8_t(50 + i), 40 + i});
                events.push_back({i * 53 + 7, uint8_t(0xB0 | channel), uint8_t(i % 3 ? 7 : 10),
                                  uint8_t(i * 5)});
                events.push_back({i * 53 + 9, uint8_t(0xA0 | channel), uint8_t(base + i), 20});
            }
            AddTrack(events);
        }
    }

    std::string Dump(const std::string& path) {
        return RunTool("dump " + path).output;
    }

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
    ASSERT_EQ(OpenSong(reread, in), 0);
    c.inProcess(reread);
    ASSERT_EQ(SaveSong(reread, expected), 0);
    const Outcome run = RunTool("op " + std::string(c.name) + " " + in + " " + out + " " +
                                c.arguments);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Dump(out), Dump(expected));
    EXPECT_NE(Dump(out), Dump(in));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, CxtoolOpTest,
    ::testing::Values(
        ToolCase{"quantize", "--tracks 1-2 note=quarter accuracy=75 lengths=aligned",
                 [](Song& s) { Quantize(s, {1, 2}, Region::EntireTracks,
                                        {120, 75, LengthRule::Aligned}); }},
        ToolCase{"swing", "--tracks 2 percentage=60 ticks=100 durations=off",
                 [](Song& s) { Swing(s, {2}, Region::EntireTracks, {60, 100, false}); }},
        ToolCase{"humanize", "--seed 9 start=20 velocity=30 length=10 --region fromto --to 3:040",
                 [](Song& s) {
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
        ToolCase{"change-channel", "set=9 from=2 through=2 --region selected --tracks 2 --from 0:100 --to 2:060",
                 [](Song& s) {
                     s.fromTime = 100;
                     s.toTime = 300;
                     SetCurrentTrack(s, 2);
                     Event* notes = LockNotes(s, 2, false);
                     for (uint32_t i = 0; i < s.tracks[2].noteCount; ++i)
                         if (notes[i].time >= 100 && notes[i].time <= 300)
                             notes[i].flags |= kSelectedFlag;
                     ChangeChannel(s, {2}, Region::SelectedEvents, {9, 2, 2});
                 }},
        ToolCase{"filter-channel", "from=1 through=1",
                 [](Song& s) { FilterChannel(s, {0, 1, 2}, Region::EntireTracks, 1, 1); }},
        ToolCase{"filter-events", "delete=keypressure,control controller=7",
                 [](Song& s) {
                     FilterEvents(s, {0, 1, 2}, Region::EntireTracks,
                                  {kFilterKeyPressure | kFilterControl, kAnyNote, 7});
                 }}),
    [](const auto& c) {
        std::string name = c.param.name;
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

struct RefusedCase {
    const char* arguments;
    const char* message;
};

TEST(CxtoolOpRefuses, ABadValueWithTheDialogsMessage) {
    const std::string song = std::string(CX_SOURCE_DIR) + "/data/demo.mid";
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
    };
    for (const RefusedCase& c : cases) {
        const std::string name = c.arguments;
        const size_t space = name.find(' ');
        const std::string args = space == std::string::npos
                                     ? name + " " + song + " /dev/null"
                                     : name.substr(0, space) + " " + song + " /dev/null" +
                                           name.substr(space);
        const Outcome run = RunTool("op " + args);
        EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
    const Outcome help = RunTool("op swing --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("percentage  25..75"), std::string::npos) << help.output;
}

}  // namespace
}  // namespace cx::op_test
