// cxtool against a private JACK server (started by jack_private_server.sh): the devices it lists
// are the server's MIDI ports, and a song played through a port named by its JACK name arrives
// at that port.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "cxtool/tests/run_command.h"
#include "engine/tests/jack_recorder.h"

namespace {

using cxtool::testing::Outcome;

// `errors`: where stderr goes, after stdout (as "2>&1") or away.
Outcome RunCxtool(const std::string& arguments, const char* errors = "2>&1") {
    // The server's name comes from the script; the synthesizer stays out of the lists (and says
    // so on stderr).
    const std::string command = "SDL_AUDIODRIVER=dummy CX_SOUNDFONT=none JACK_NO_START_SERVER=1 " +
                                std::string(CX_CXTOOL_PATH) + " " + arguments + " " + errors;
    return cxtool::testing::RunShellCommand(command);
}

uint16_t Checksum(const std::string& name) {
    int sum = 0;
    for (const char c : name) sum += static_cast<signed char>(c);
    return static_cast<uint16_t>(sum & 0xFFFF);
}

class CxtoolJack : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!recorder_.Open("rec", 1)) GTEST_SKIP() << "no JACK server to connect to";
    }
    tb::testing::JackRecorder recorder_;
};

TEST_F(CxtoolJack, ListsTheServersMidiPorts) {
    const Outcome run = RunCxtool("devices", "2>/dev/null");
    ASSERT_EQ(run.status, 0) << run.output;
    char output[128];
    std::snprintf(output, sizeof output, "   1  %-31s  %5u\n", "rec:in_1", Checksum("rec:in_1"));
    char input[128];
    std::snprintf(input, sizeof input, "   1  %-31s  %5u\n", "rec:out", Checksum("rec:out"));
    EXPECT_EQ(run.output, std::string("outputs:\n") + output + "inputs:\n" + input);
}

TEST_F(CxtoolJack, PlaysThroughAPortNamedByItsJackName) {
    const std::string song = std::string(CX_FIXTURE_DIR) + "/smf/c-major-scale.mid";
    // The last beat of the scale: its notes reach the recorder's port.
    const Outcome run =
        RunCxtool("play " + song + " --from 2.4 --config 'rec:in_1,input=rec:out' --port rec:in_1");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("through 1 rec:in_1\n"), std::string::npos) << run.output;
    size_t noteOns = 0;
    for (const tb::testing::Arrival& a : recorder_.Arrivals()) {
        if (a.size == 3 && (a.bytes[0] & 0xF0) == 0x90 && a.bytes[2] != 0) ++noteOns;
    }
    EXPECT_GE(noteOns, 1u) << run.output;

    const Outcome unknown = RunCxtool("play " + song + " --config 'rec:in_2'");
    EXPECT_EQ(unknown.status, 3);
    EXPECT_NE(unknown.output.find("there is no device \"rec:in_2\"; outputs: 1 rec:in_1; "
                                  "inputs: 1 rec:out\n"),
              std::string::npos)
        << unknown.output;
}

// A minute of one held note (120 ticks a beat at 120 beats a minute) as a Standard MIDI File.
std::string WriteMinuteLongSong() {
    static const unsigned char
        kSong[] =
            {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,
             0,    1,    0,    120,  'M',  'T',  'r',  'k',  0,    0,
             0,    20,   0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 500,000 microseconds a beat
             0x00, 0x90, 0x3C, 0x40, 0xF0, 0x40, 0x80, 0x3C, 0x00,  // 14,400 ticks later: 120 beats
             0x00, 0xFF, 0x2F, 0x00};
    const std::string path = ::testing::TempDir() + "cxtool_minute.mid";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return {};
    const bool written = std::fwrite(kSong, 1, sizeof kSong, file) == sizeof kSong;
    return std::fclose(file) == 0 && written ? path : std::string{};
}

// Runs as a ctest of its own (cxtool_jack_loss_checks): it stops the private server.
TEST_F(CxtoolJack, PlayStopsAndFailsWhenTheJackServerStops) {
    const char* server = std::getenv("CX_PRIVATE_JACKD_PID");
    if (server == nullptr) GTEST_SKIP() << "run through jack_private_server.sh";
    const std::string song = WriteMinuteLongSong();
    ASSERT_FALSE(song.empty());
    // Once cxtool says where it plays, and a moment later, the server is stopped; cxtool has
    // then half a minute (the song lasts one) to say so and end.
    const std::string log = ::testing::TempDir() + "cxtool_loss.log";
    const auto started = std::chrono::steady_clock::now();
    const Outcome run = RunCxtool("play " + song + " --config rec:in_1 >" + log +
                                      " 2>&1 & p=$!; "
                                      "for i in $(seq 600); do grep -q '^playing' " +
                                      log +
                                      " && break; sleep 0.05; done; "
                                      "sleep 0.5; kill " +
                                      server + "; wait $p; s=$?; cat " + log + "; exit $s",
                                  "");
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - started);
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("\nThe JACK server has stopped; playing stopped.\n"),
              std::string::npos)
        << run.output;
    EXPECT_LT(seconds.count(), 30) << run.output;
}

}  // namespace
