// What `cxtool play` costs while it plays the dense song through the built-in synthesizer. The
// real program runs as a child on a pseudo-terminal of its own, so its position line refreshes in
// place as it does for a user, with SDL's dummy driver taking the audio in real time (so it runs
// on a machine without sound). Two samples of /proc/PID/stat and /proc/PID/task/*/stat taken
// while it plays give each thread's user and system time; the counters are shares of one core:
//   process_pct  the whole process, threads that came and went included
//   audio_pct    SDL's audio thread, where FluidSynth renders and the mix is made
//   rest_pct     everything else: the command's loop and position line, the engine's tick,
//                notification delivery, the device server (target: under 5%)
// and, for the rest, one counter per thread name. --play_seconds=N sets the measured time
// (default 3); the song loops, so any length can be measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "transport/bench/bench_songs.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kRestTargetPercent = 5.0;
constexpr const char* kSynthName = "Cantabrix GM Synth";
// SDL names its playback threads "SDLAudioP<n>".
constexpr std::string_view kAudioThreadPrefix = "SDLAudio";
double playSeconds = 3.0;

// utime + stime of a /proc stat file, in clock ticks. The name in parentheses may itself hold
// spaces and parentheses, so the fields are counted from the last ')'.
bool ReadStatTicks(const std::filesystem::path& path, uint64_t& ticks) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return false;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(line.substr(close + 1));
    std::string skipped;
    for (int field = 3; field < 14; ++field) fields >> skipped;  // state .. cmajflt
    uint64_t user = 0;
    uint64_t system = 0;
    if (!(fields >> user >> system)) return false;
    ticks = user + system;
    return true;
}

struct ThreadTicks {
    std::string name;
    uint64_t ticks = 0;
};

struct ProcessTicks {
    Clock::time_point when;
    uint64_t total = 0;
    std::map<long, ThreadTicks> threads;  // by thread id
};

bool SampleProcess(pid_t pid, ProcessTicks& out) {
    const std::filesystem::path dir = "/proc/" + std::to_string(pid);
    out.when = Clock::now();
    if (!ReadStatTicks(dir / "stat", out.total)) return false;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(dir / "task", error)) {
        ThreadTicks thread;
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, thread.name);
        // A thread that ended between the listing and the read is in the total anyway.
        if (!ReadStatTicks(task.path() / "stat", thread.ticks)) continue;
        out.threads[std::stol(task.path().filename().string())] = thread;
    }
    return !error;
}

// `cxtool play --loop SONG` with its output on a pseudo-terminal, read by a thread of ours.
class PlayingCommand {
  public:
    PlayingCommand() = default;
    PlayingCommand(const PlayingCommand&) = delete;
    PlayingCommand& operator=(const PlayingCommand&) = delete;
    ~PlayingCommand() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable()) reader_.join();
        if (terminal_ >= 0) close(terminal_);
    }

    // "" once the command runs, else why it could not be started.
    std::string Start(const std::string& song) {
        terminal_ = posix_openpt(O_RDWR | O_NOCTTY);
        char name[128] = {};
        if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0 ||
            ptsname_r(terminal_, name, sizeof name) != 0) {
            return "no pseudo-terminal";
        }
        const int side = open(name, O_RDWR | O_NOCTTY);
        if (side < 0) return "the pseudo-terminal could not be opened";

        // The sound goes to SDL's dummy driver, never to a JACK server that may be running.
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry = *e;
            if (!entry.starts_with("SDL_AUDIODRIVER=") && !entry.starts_with("JACK_")) {
                env.emplace_back(entry);
            }
        }
        env.emplace_back("SDL_AUDIODRIVER=dummy");
        env.emplace_back("JACK_NO_START_SERVER=1");
        env.emplace_back("JACK_DEFAULT_SERVER=cantabrix-no-server");
        std::vector<char*> envp;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = CX_CXTOOL_PATH;
        std::string command = "play";
        std::string loop = "--loop";
        std::string file = song;
        char* argv[] = {program.data(), command.data(), file.data(), loop.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, side, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, side, STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, side);
        posix_spawn_file_actions_addclose(&actions, terminal_);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigset_t interrupt;
        sigemptyset(&none);
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &interrupt);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const int failed =
            posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(side);
        if (failed != 0) {
            pid_ = -1;
            return program + " could not be started";
        }
        reader_ = std::thread([this] { Read(); });
        return {};
    }

    // True once the position line is on the terminal: the song plays.
    bool WaitUntilPlaying(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return playing_ || ended_; }) && playing_;
    }

    pid_t Pid() const { return pid_; }

    bool Running() {
        if (pid_ <= 0) return false;
        if (waitpid(pid_, &status_, WNOHANG) == 0) return true;
        pid_ = -1;
        return false;
    }

    // Ctrl+C, as a user stops it; the exit status, or -1 when it ended otherwise or had to be
    // killed.
    int Interrupt() {
        if (Running()) {
            kill(pid_, SIGINT);
            const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
            while (Running() && Clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (pid_ > 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
                return -1;
            }
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

    std::string Output() {
        std::lock_guard lock(mutex_);
        return output_;
    }

  private:
    void Read() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(terminal_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            std::lock_guard lock(mutex_);
            if (n <= 0) break;  // EIO once the command has closed its side
            const size_t from = output_.size() < 2 ? 0 : output_.size() - 2;
            // The first lines say what plays; the refreshes after them need not be kept.
            if (output_.size() < kKeptOutput) output_.append(buffer, static_cast<size_t>(n));
            // The position line is redrawn in place: carriage return, text, erase to the end.
            if (!playing_ && output_.find("\x1b[K", from) != std::string::npos) {
                playing_ = true;
                changed_.notify_all();
            }
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    static constexpr size_t kKeptOutput = 16384;
    int terminal_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    bool playing_ = false;
    bool ended_ = false;
};

double Percent(uint64_t ticks, double seconds) {
    return 100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
}

// The measured stretch of one run; "" or what went wrong.
std::string MeasurePlaying(PlayingCommand& command, benchmark::State& state) {
    if (!command.WaitUntilPlaying(std::chrono::seconds(30))) {
        return "cxtool play did not start playing:\n" + command.Output();
    }
    if (command.Output().find(kSynthName) == std::string::npos) {
        return "cxtool play does not play through the built-in synthesizer (is a General MIDI "
               "SoundFont installed?):\n" +
               command.Output();
    }
    // The start's own work (the first notes, the first lines) is not what is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ProcessTicks before;
    ProcessTicks after;
    if (!SampleProcess(command.Pid(), before)) return "the process could not be sampled";
    std::this_thread::sleep_for(std::chrono::duration<double>(playSeconds));
    if (!command.Running() || !SampleProcess(command.Pid(), after)) {
        return "cxtool play ended while it was measured:\n" + command.Output();
    }
    const double seconds = std::chrono::duration<double>(after.when - before.when).count();

    uint64_t audio = 0;
    bool audioFound = false;
    std::map<std::string, uint64_t> rest;
    for (const auto& [id, thread] : after.threads) {
        const auto earlier = before.threads.find(id);
        const uint64_t ticks =
            thread.ticks - (earlier == before.threads.end() ? 0 : earlier->second.ticks);
        if (std::string_view(thread.name).starts_with(kAudioThreadPrefix)) {
            audio += ticks;
            audioFound = true;
        } else {
            rest[thread.name] += ticks;
        }
    }
    if (!audioFound) return "cxtool play has no SDL audio thread";
    const uint64_t total = after.total - before.total;
    const uint64_t others = total > audio ? total - audio : 0;
    state.counters["process_pct"] = Percent(total, seconds);
    state.counters["audio_pct"] = Percent(audio, seconds);
    state.counters["rest_pct"] = Percent(others, seconds);
    for (const auto& [name, ticks] : rest) state.counters[name + "_pct"] = Percent(ticks, seconds);
    state.counters["played_s"] = seconds;
    state.SetLabel(Percent(others, seconds) < kRestTargetPercent ? "rest under the 5% target"
                                                                 : "rest OVER the 5% target");
    return {};
}

void PlayDenseSong(benchmark::State& state) {
    const std::string song = (std::filesystem::temp_directory_path() /
                              ("cx-play-cpu-bench-" + std::to_string(getpid()) + "-dense.mid"))
                                 .string();
    if (!cx::WriteDenseSong(song)) {
        state.SkipWithError("the dense song could not be written");
        return;
    }
    for (auto _ : state) {
        PlayingCommand command;
        std::string error = command.Start(song);
        if (error.empty()) error = MeasurePlaying(command, state);
        const int status = command.Interrupt();
        if (error.empty() && status != 0) {
            error = "cxtool play did not stop cleanly on Ctrl+C (status " + std::to_string(status) +
                    "):\n" + command.Output();
        }
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::filesystem::remove(song);
}

BENCHMARK(PlayDenseSong)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // --play_seconds=N is this program's; everything else goes to Google Benchmark.
    constexpr std::string_view kSecondsFlag = "--play_seconds=";
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!arg.starts_with(kSecondsFlag)) {
            args.push_back(argv[i]);
            continue;
        }
        char* end = nullptr;
        playSeconds = std::strtod(argv[i] + kSecondsFlag.size(), &end);
        if (*end != '\0' || !(playSeconds >= 0.5 && playSeconds <= 3600)) {
            std::fprintf(stderr, "%s: --play_seconds takes 0.5 to 3600 seconds\n", argv[0]);
            return 1;
        }
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
