// cxtool render: plays a song offline through the built-in synthesizer, WAVE sounds included,
// into a 16-bit stereo WAVE file, as fast as the machine allows.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cxtool/cli_host.h"
#include "cxtool/command.h"
#include "options/settings.h"
#include "song/song.h"
#include "transport/engine_binding.h"
#include "transport/offline_render.h"

namespace {

// A bar on a terminal, redrawn in place when the shown percentage changes.
class ProgressBar {
  public:
    explicit ProgressBar(bool shown) : shown_(shown) {}
    void Show(double fraction) {
        // The cast cuts the fraction, so 0.999 still shows 99% and 100% appears only at 1.0.
        const int percent = static_cast<int>(fraction * 100);
        if (!shown_ || percent == percent_) return;
        percent_ = percent;
        constexpr int kWidth = 40;
        // At 50 percent this gives 20 of the 40 cells. The fraction has to stay within 0 to 1,
        // because both counts become string lengths and must not be negative.
        const int filled = percent * kWidth / 100;
        // The carriage return goes back to the start of the line, and the fixed width of bar and
        // %3d lets each drawing cover the one before.
        std::fprintf(stderr, "\rRendering [%s%s] %3d%%", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '.').c_str(), percent);
        std::fflush(stderr);
    }
    void End() {
        // percent_ below 0 means that nothing was drawn, so there is no line to finish.
        if (shown_ && percent_ >= 0) std::fputc('\n', stderr);
    }

  private:
    bool shown_;
    // -1 equals no percentage, so the first call draws even at 0%.
    int percent_ = -1;
};

// "--name VALUE" options; false for anything else that starts with "-".
bool ParseRenderArguments(const std::vector<std::string>& args, cx::RenderOptions& options,
                          std::vector<std::string>& operands) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsEnded && a == cxtool::kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" or an empty argument is too short to be an option and counts as an operand.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            operands.push_back(a);
            continue;
        }
        // Each option takes the next argument as its value whatever it looks like, so "--soundfont
        // --" names a file "--" and does not end the options.
        if (i + 1 >= args.size()) return false;
        const std::string& value = args[++i];
        char* end = nullptr;
        if (a == "--rate") {
            const long rate = std::strtol(value.c_str(), &end, 10);
            // Trailing text such as "44100x" stops the parse early and is refused; a value without
            // digits reads as 0 and falls to the lower limit.
            if (*end != '\0' || rate < 8000 || rate > 192000) return false;
            options.sampleRate = static_cast<uint32_t>(rate);
        } else if (a == "--tail") {
            const double tail = std::strtod(value.c_str(), &end);
            // The range is tested in the negated form because strtod accepts "nan", for which
            // every comparison is false.
            if (*end != '\0' || !(tail >= 0 && tail <= 60)) return false;
            options.tailSeconds = tail;
        } else if (a == "--soundfont") {
            options.soundFont = value;
        } else {
            return false;
        }
    }
    return true;
}

int Render(const std::vector<std::string>& args) {
    cx::RenderOptions options;
    std::vector<std::string> files;
    if (!ParseRenderArguments(args, options, files) || files.size() != 2) {
        // main() prints the usage for this status, so no message is needed here.
        return cxtool::kExitUsage;
    }
    cxtool::CliHost host(false);
    auto song = cxtool::ReadSongOrReport(host, files[0]);
    if (!song) return cxtool::kExitFileError;
    std::string refused;
    const std::unique_ptr<cx::EngineBinding> engine = cx::BindEngine({}, &refused);
    if (!engine) {
        host.Tell(cx::EngineRefusal(refused));
        return cxtool::kExitFileError;
    }
    ProgressBar bar(isatty(STDERR_FILENO) != 0);
    // The callback holds bar by reference and is good only while this function runs.
    options.progress = [&](double fraction) { bar.Show(fraction); };
    const cx::Settings settings;
    uint64_t frames = 0;
    const std::string error =
        cx::RenderSongToFile(*song, settings, *engine, options, files[1], &frames);
    // The bar's line is ended before anything else is printed, so an error starts on a line of its
    // own.
    bar.End();
    if (!error.empty()) {
        std::fprintf(stderr, "cxtool: %s\n", error.c_str());
        return cxtool::kExitFileError;
    }
    // Frames divided by the rate give the length: 441000 frames at 44100 Hz print as 10.0 seconds.
    std::printf("%s: %.1f seconds, %u Hz, 16-bit stereo\n", files[1].c_str(),
                static_cast<double>(frames) / options.sampleRate, options.sampleRate);
    return cxtool::kExitOk;
}

// Constructing this constant adds the command to the list that main() searches.
const cxtool::RegisterCommand kRender(
    "render",
    "  render IN OUT.wav [--rate HZ] [--tail SECONDS] [--soundfont FILE.sf2]\n"
    "                plays IN through the built-in synthesizer, WAVE sounds included, into\n"
    "                OUT.wav (16-bit stereo, 44100 Hz unless --rate says otherwise) as fast as\n"
    "                the machine allows, with the last notes ringing for --tail seconds (2)\n",
    Render);

}  // namespace
