// cxtool play: plays a song through the engine's ports in real time, with a live position, until
// the song ends or Ctrl+C stops it.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cxtool/cli_host.h"
#include "cxtool/command.h"
#include "cxtool/device_names.h"
#include "options/settings.h"
#include "song/codec.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "transport/engine_binding.h"
#include "transport/transport.h"

namespace {

std::atomic<bool> interrupted{false};

extern "C" void OnInterrupt(int) {
    interrupted.store(true);
}

struct PlayOptions {
    std::string file;
    std::string from;
    std::string config;
    std::string port;  // a number from 1 or a device's name; empty keeps the tracks' own ports
    bool loop = false;
};

bool ParsePlayArguments(const std::vector<std::string>& args, PlayOptions& options) {
    // Counted rather than collected: GCC 12 at -O2 and above, inlining a local vector's
    // destructor here, takes it for a delete of `options` (-Wfree-nonheap-object).
    size_t operands = 0;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsEnded && a == cxtool::kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && a == "--loop") {
            options.loop = true;
            continue;
        }
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            if (operands++ == 0) options.file = a;
            continue;
        }
        if (i + 1 >= args.size()) return false;
        const std::string& value = args[++i];
        if (a == "--from") {
            options.from = value;
        } else if (a == "--config") {
            options.config = value;
        } else if (a == "--port") {
            if (value.empty()) return false;
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (*end == '\0' && (port < 1 || port > 16)) return false;
            options.port = value;
        } else {
            return false;
        }
    }
    return operands == 1;
}

// What the transport shows, kept for the position line; the engine's "notifications waiting"
// wakes the loop below.
class PlayView final : public cx::QuietTransportView {
  public:
    void ShowPosition(uint32_t ticks, int, int) override { position = ticks; }
    void ShowTime(std::string_view text) override { time.assign(text); }
    void ShowStatus(std::string_view text) override {
        if (!text.empty()) std::fprintf(stderr, "\n%.*s\n", int(text.size()), text.data());
    }
    // Already said on the status line, that is stderr.
    void DevicesLost(std::string_view) override { lost = true; }
    void NotificationsWaiting() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            waiting_ = true;
        }
        wake_.notify_one();
    }

    // Waits up to `ms` for notifications; true when there are some.
    bool Wait(int ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return waiting_; });
        const bool got = waiting_;
        waiting_ = false;
        return got;
    }

    uint32_t position = 0;
    std::string time = "0:00:00.000";
    bool lost = false;  // the devices it played through are gone

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool waiting_ = false;
};

// The position line: in place on a terminal, a line per measure otherwise.
class PositionLine {
  public:
    PositionLine(const cx::Song& song, bool terminal) : song_(song), terminal_(terminal) {}
    void Show(uint32_t ticks, const std::string& time) {
        const std::string line = Text(ticks, time);
        if (terminal_) {
            if (line == shown_) return;
            std::printf("\r%s\x1b[K", line.c_str());
            std::fflush(stdout);
        } else {
            const uint16_t measure = cx::TicksToMBT(song_, ticks).measure;
            if (measure == measure_) return;
            measure_ = measure;
            // Into a pipe or a log as well, a measure shows when it plays, not at the end.
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
        shown_ = line;
    }
    // A new play of the song starts a new line.
    void Restart() { measure_ = 0xFFFF; }
    // The last place played, on a line of its own unless the line shown last says it already.
    void End(uint32_t ticks, const std::string& time) {
        if (Text(ticks, time) != shown_) {
            Restart();
            Show(ticks, time);
        }
        if (terminal_) std::printf("\n");
        std::fflush(stdout);
    }

  private:
    std::string Text(uint32_t ticks, const std::string& time) const {
        return cx::FormatTime(song_, static_cast<int32_t>(ticks), true) + "  " + time;
    }

    const cx::Song& song_;
    bool terminal_;
    std::string shown_;
    uint16_t measure_ = 0xFFFF;
};

// Reset after a stop and at the end: every note off, the sustain pedal up, controllers reset.
cx::ResetStrings DefaultResetStrings() {
    cx::ResetString r;
    const uint8_t channel[] = {0xB0, 0x7B, 0x00, 0xB0, 0x40, 0x00, 0xB0, 0x79, 0x00};
    std::copy(std::begin(channel), std::end(channel), r.channel.begin());
    return cx::ResetStrings{r, r};
}

// Every track through one port: the tracks are packed again with it.
void PutOnPort(cx::Song& song, int port) {
    for (int i = 0; i < song.trackCount; ++i) {
        cx::Track& t = song.tracks[static_cast<size_t>(i)];
        if (!t.packed || (!t.notes && cx::ExpandTrack(song, i) != 0)) continue;
        t.port = static_cast<uint8_t>(port);
        cx::MarkTrackChanged(song, i, false);
    }
}

// The port `wanted` names, from 1: its number, or the name of its device. 0 when there is no
// such port, after saying which there are.
int ChosenPort(const cx::EngineApi& e, int configured, const std::string& wanted) {
    char* end = nullptr;
    const long number = std::strtol(wanted.c_str(), &end, 10);
    if (*end == '\0') {
        if (number <= configured) return static_cast<int>(number);
        std::fprintf(stderr, "cxtool: there is no port %ld; the configuration has %d\n", number,
                     configured);
        return 0;
    }
    std::string ports;
    for (int port = 0; port < configured; ++port) {
        char name[64] = {};
        e.PortName(static_cast<int16_t>(port), name, sizeof name);
        if (wanted == name) return port + 1;
        ports += (port == 0 ? " " : ", ") + std::to_string(port + 1) + " " + name;
    }
    std::fprintf(stderr, "cxtool: no port plays through \"%s\"; the ports are:%s\n", wanted.c_str(),
                 ports.c_str());
    return 0;
}

int RunPlayback(cx::Song& song, const cx::EngineApi& e, const PlayOptions& options) {
    const cx::Settings settings;
    PlayView view;
    cx::Transport transport(song, settings, e, view);
    transport.SetResetStrings(DefaultResetStrings());
    transport.ApplyMidiOptions(true);
    if (!transport.EngineClaimed()) return cxtool::kExitDeviceError;
    if (!options.port.empty()) {
        const int port = ChosenPort(e, transport.ConfiguredPorts(), options.port);
        if (port == 0) return cxtool::kExitDeviceError;
        PutOnPort(song, port - 1);
    }
    if (!options.from.empty()) {
        const uint32_t from = cx::ParseTime(song, options.from, true);
        transport.OnPosition(static_cast<int32_t>(from));
        view.position = from;
    }

    // Where it sounds: the ports by their devices' names.
    std::printf("playing %s through", options.file.c_str());
    for (int port = 0; port < transport.ConfiguredPorts(); ++port) {
        char name[64] = {};
        e.PortName(static_cast<int16_t>(port), name, sizeof name);
        std::printf("%s %d %s", port == 0 ? "" : ",", port + 1, name);
    }
    std::printf("\n");
    PositionLine line(song, isatty(STDOUT_FILENO) != 0);
    if (!transport.StartTransport(false)) return cxtool::kExitDeviceError;
    auto stopAsked = std::chrono::steady_clock::time_point::max();
    uint32_t played = view.position;     // the last position shown while playing
    std::string playedTime = view.time;  // and its time: a rewind at the stop resets the display
    for (;;) {
        if (view.Wait(20)) transport.OnEngineNotification();
        transport.UpdateTransportDisplay();
        if (transport.Playing()) {
            // The clock starts a MIDI clock early; the line starts where the song does.
            played = std::max(view.position, transport.PlayStart());
            playedTime = view.time;
            line.Show(played, playedTime);
        }
        if (interrupted.load() && transport.Playing() &&
            stopAsked == std::chrono::steady_clock::time_point::max()) {
            transport.StopTransport();
            stopAsked = std::chrono::steady_clock::now();
        }
        if (transport.Playing()) {
            // An engine that never reports the stop is let go of after a while.
            if (std::chrono::steady_clock::now() - stopAsked > std::chrono::seconds(3)) break;
            continue;
        }
        if (interrupted.load() || !options.loop || view.lost) break;
        if (!transport.StartTransport(false)) return cxtool::kExitDeviceError;
        line.Restart();
    }
    line.End(played, playedTime);
    if (view.lost) return cxtool::kExitDeviceError;
    // A stop with Ctrl+C leaves the devices as a stop from the toolbar and a Reset do.
    if (interrupted.load()) transport.ResetDevices(false);
    return cxtool::kExitOk;
}

int Play(const std::vector<std::string>& args) {
    PlayOptions options;
    if (!ParsePlayArguments(args, options)) return cxtool::kExitUsage;
    cxtool::CliHost host(false);
    auto song = cxtool::ReadSongOrReport(host, options.file);
    if (!song) return cxtool::kExitFileError;
    if (cx::SongLength(*song) == 0) {
        std::fprintf(stderr, "cxtool: %s has nothing to play\n", options.file.c_str());
        return cxtool::kExitFileError;
    }
    std::string refused;
    const std::unique_ptr<cx::EngineBinding> binding = cx::BindEngine({}, &refused);
    if (!binding) {
        host.Tell(cx::EngineRefusal(refused));
        return cxtool::kExitDeviceError;
    }
    const cx::EngineApi& e = binding->Api();
    std::string config;
    if (!options.config.empty()) {
        cxtool::EngineDevices devices;
        if (!cxtool::ListEngineDevices(*binding, devices)) {
            std::fprintf(stderr, "cxtool: the engine library %s cannot list its devices\n",
                         binding->Path().c_str());
            return cxtool::kExitDeviceError;
        }
        std::string unknown;
        config = cxtool::ResolveConfigNames(options.config, devices, unknown);
        if (config.empty()) {
            std::fprintf(stderr, "cxtool: there is no device \"%s\"; %s\n", unknown.c_str(),
                         cxtool::DescribeDevices(devices).c_str());
            e.Close();
            return cxtool::kExitDeviceError;
        }
    }
    if (e.Configure(config.empty() ? nullptr : config.c_str()) == 0) {
        std::fprintf(stderr, "cxtool: the MIDI devices could not be configured: %s\n",
                     e.LastErrorText().c_str());
        e.Close();
        return cxtool::kExitDeviceError;
    }
    interrupted.store(false);
    struct sigaction action = {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    struct sigaction previous = {};
    sigaction(SIGINT, &action, &previous);
    const int status = RunPlayback(*song, e, options);
    sigaction(SIGINT, &previous, nullptr);
    e.Close();
    return status;
}

const cxtool::RegisterCommand kPlay(
    "play",
    "  play FILE [--from TIME] [--port PORT] [--config STRING] [--loop]\n"
    "                plays FILE in real time through the engine's ports: the configuration\n"
    "                STRING, else the engine's default, the built-in synthesizer. STRING names\n"
    "                the ports' devices in order, separated by commas, by name or checksum (see\n"
    "                `cxtool devices`), with \"input=NAME\" for the input: \"rec:in\" or\n"
    "                \"Tonebus Loopback A,input=Tonebus Loopback In\"; or it is the saved form\n"
    "                \"D<input>,<port>,...\" of checksums. --from starts at TIME\n"
    "                (measure.beat:tick or beats:ticks), --port sends every track to PORT (its\n"
    "                number from 1, or its device's name), --loop starts again at the end.\n"
    "                Shows the position and the time played; Ctrl+C stops, silences every note\n"
    "                and resets the devices. An unknown device or port exits 3 naming those\n"
    "                there are; so does losing the devices while playing (a JACK server that\n"
    "                stops), after saying so\n",
    Play);

}  // namespace
