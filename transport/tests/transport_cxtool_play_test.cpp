// cxtool play, run as a user runs it: a song through the loopback ports in real time,
// and the errors it reports.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "cxtool/tests/run_command.h"
#include "transport/tests/transport_test_support.h"

namespace cx::transport_test {
namespace {

using cxtool::testing::Outcome;

// With `interruptAt`, Ctrl+C is pressed once the output has shown that text twice (a time would
// race the program's start, slow under the sanitizers: a Ctrl+C before it listens is lost, as a
// background job's is, and the loop never ends). The wait is bounded; the output comes after.
Outcome RunCxtool(const std::string& arguments, const char* interruptAt = nullptr) {
    const std::string play =
        "CX_TONEBUS_LOOPBACK=1 SDL_AUDIODRIVER=dummy "
        "JACK_DEFAULT_SERVER=cantabrix-no-server JACK_NO_START_SERVER=1 " +
        std::string(CX_CXTOOL_PATH) + " " + arguments;
    if (!interruptAt) return cxtool::testing::RunShellCommand(play + " 2>&1");
    return cxtool::testing::RunShellCommand(
        "out=$(mktemp); " + play +
        " >\"$out\" 2>&1 & p=$!; for _ in $(seq 600); do "
        "[ \"$(grep -cF '" +
        interruptAt +
        "' \"$out\")\" -ge 2 ] && break; sleep 0.1; done; "
        "kill -INT $p; wait $p; status=$?; cat \"$out\"; rm -f \"$out\"; exit $status");
}

Outcome RunPlay(const std::string& arguments, const char* interruptAt = nullptr) {
    return RunCxtool("play " + arguments, interruptAt);
}

std::string Song(const char* name) {
    return std::string(CX_FIXTURE_DIR) + "/smf/" + name;
}

using CxtoolPlay = ::testing::Test;

TEST_F(CxtoolPlay, PlaysASongThroughTheLoopbackPorts) {
    // Measure 2 of the scale to its end: two seconds at 120 beats per minute, 96 ticks a beat.
    const auto began = std::chrono::steady_clock::now();
    const Outcome run = RunPlay(Song("c-major-scale.mid") + " --from 2.1 --port 2 --config " +
                                LoopbackConfig(false));
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("through 1 Tonebus Loopback A, 2 Tonebus Loopback B\n"),
              std::string::npos)
        << run.output;
    // Not a terminal: a line at each new measure and one at the end, each with the position and
    // the time played. The time of a line is read after its position, and a position is only
    // reported once it has sounded, so the time is never less than the music up to it; and
    // nothing can have played for longer than the program ran. How late the lines come
    // depends on the machine's load and is not checked.
    const std::regex line("(\\d+)\\.(\\d+):(\\d+)  (\\d+):(\\d+):(\\d+)\\.(\\d+)\n");
    int lines = 0;
    long lastTicks = -1;
    for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), line);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const long measure = std::stol(m[1]), beat = std::stol(m[2]), tick = std::stol(m[3]);
        const long elapsed =
            ((std::stol(m[4]) * 60 + std::stol(m[5])) * 60 + std::stol(m[6])) * 1000 +
            std::stol(m[7]);
        const long ticks = ((measure - 2) * 4 + beat - 1) * 96 + tick;  // from 2.1:000
        ++lines;
        EXPECT_GE(ticks, lastTicks) << m.str();
        lastTicks = ticks;
        EXPECT_GE(elapsed, ticks * 500 / 96 - 2) << "the time runs ahead of the music: " << m.str();
        EXPECT_LE(elapsed, ran.count()) << m.str();
    }
    EXPECT_GE(lines, 2) << run.output;
    // The last line: at the last beat or the song's end, 3.1:000.
    EXPECT_GE(lastTicks, 3 * 96) << run.output;
    EXPECT_LE(lastTicks, 4 * 96) << run.output;
}

TEST_F(CxtoolPlay, LoopsUntilCtrlCStopsIt) {
    // The last two beats, a second a play; Ctrl+C in the second.
    const Outcome run =
        RunPlay(Song("c-major-scale.mid") + " --from 2.3 --loop --config " + LoopbackConfig(false),
                "2.3:000  0:00:00.");
    EXPECT_EQ(run.status, 0) << run.output;
    size_t plays = 0;
    for (size_t at = run.output.find("\n2.3:000  0:00:00."); at != std::string::npos;
         at = run.output.find("\n2.3:000  0:00:00.", at + 1))
        ++plays;
    EXPECT_GE(plays, 2u) << run.output;
}

TEST_F(CxtoolPlay, ReportsWhatKeepsItFromPlaying) {
    const Outcome missing = RunPlay("/nonexistent/song.mid");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("could not read /nonexistent/song.mid"), std::string::npos)
        << missing.output;

    const Outcome noDevice = RunPlay(Song("c-major-scale.mid") + " --config D0,1");
    EXPECT_EQ(noDevice.status, 3);
    EXPECT_NE(noDevice.output.find("the MIDI devices could not be configured"), std::string::npos)
        << noDevice.output;

    const Outcome noPort =
        RunPlay(Song("c-major-scale.mid") + " --port 3 --config " + LoopbackConfig(false));
    EXPECT_EQ(noPort.status, 3);
    EXPECT_NE(noPort.output.find("there is no port 3; the configuration has 2"), std::string::npos)
        << noPort.output;

    const Outcome nothing = RunPlay(Song("empty-track.mid"));
    EXPECT_EQ(nothing.status, 1);
    EXPECT_NE(nothing.output.find("has nothing to play"), std::string::npos) << nothing.output;

    EXPECT_EQ(RunPlay(Song("c-major-scale.mid") + " --port 0").status, 2);
    EXPECT_EQ(RunPlay("").status, 2);
}

TEST(CxtoolDevices, ListsEveryDeviceWithItsChecksumAndTheDefault) {
    const Outcome run = RunCxtool("devices");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "outputs:\n"
              "   1  Tonebus Loopback A                1676\n"
              "   2  Tonebus Loopback B                1677\n"
              "   3  Cantabrix GM Synth               65535  (default)\n"
              "inputs:\n"
              "   1  Tonebus Loopback In               1794\n");
    EXPECT_EQ(RunCxtool("devices extra").status, 2);
}

TEST_F(CxtoolPlay, TakesDevicesByName) {
    // The second port named in another case, the input named too; the tracks go to the port
    // named by its device.
    const Outcome run =
        RunPlay(Song("c-major-scale.mid") +
                " --from 2.4 --port 'Tonebus Loopback B' --config "
                "'Tonebus Loopback A, tonebus loopback b,input=Tonebus Loopback In'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("through 1 Tonebus Loopback A, 2 Tonebus Loopback B\n"),
              std::string::npos)
        << run.output;
    // Checksums and names mix.
    EXPECT_EQ(RunPlay(Song("c-major-scale.mid") + " --from 2.4 --config '1677,Tonebus Loopback A'")
                  .status,
              0);
}

TEST_F(CxtoolPlay, NamesTheDevicesThereAreForAnUnknownName) {
    const struct {
        const char* arguments;
        const char* said;
    } cases[] = {
        {"--config 'Tonebus Loopback A,Loopback C'",
         "there is no device \"Loopback C\"; outputs: 1 Tonebus Loopback A, 2 Tonebus Loopback B, "
         "3 Cantabrix GM Synth; inputs: 1 Tonebus Loopback In\n"},
        {"--config 'input=Tonebus Loopback A'", "there is no device \"Tonebus Loopback A\";"},
        {"--config 'Tonebus Loopback A' --port 'Tonebus Loopback B'",
         "no port plays through \"Tonebus Loopback B\"; the ports are: 1 Tonebus Loopback A\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = RunPlay(Song("c-major-scale.mid") + " " + c.arguments);
        EXPECT_EQ(run.status, 3) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    }
}

}  // namespace
}  // namespace cx::transport_test
