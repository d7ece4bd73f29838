// cxtool import-sysex: places the messages of a raw system-exclusive file on the track of a
// new song and writes it.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cxtool/cli_host.h"
#include "cxtool/command.h"
#include "files/sysex_import.h"
#include "song/musical_time.h"
#include "song/song.h"

namespace {

// Plain digits are ticks; anything else reads as the dialog reads it (measures for the first
// time, beats for the interval).
uint32_t ReadTime(const cx::Song& song, const std::string& text, bool measures) {
    // At most ten digits take this path, which keeps stoull from throwing for a number too large.
    // Longer digit strings and empty text go to ParseTime.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
        text.size() < 11) {
        const unsigned long long ticks = std::stoull(text);
        // Ten digits can exceed 32 bits, so the comparison is made in 64 bits and larger values
        // are held at kOpenEnd - 1. A typed tick count thus never equals kOpenEnd.
        return ticks < cx::kOpenEnd ? static_cast<uint32_t>(ticks) : cx::kOpenEnd - 1;
    }
    return cx::ParseTime(song, text, measures);
}

int ImportSysExCommand(const std::vector<std::string>& args) {
    bool strict = false;
    std::vector<std::string> files;
    // Both point into args and stay null when the option is absent. The texts are kept unread
    // because ReadTime needs a song, which is created further down.
    const std::string* firstText = nullptr;
    const std::string* intervalText = nullptr;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (optionsEnded) {
            files.push_back(args[i]);
        } else if (args[i] == cxtool::kEndOfOptions) {
            optionsEnded = true;
        } else if (args[i] == "--strict") {
            strict = true;
        } else if (args[i] == "--first" || args[i] == "--interval") {
            if (i + 1 == args.size()) return cxtool::kExitUsage;
            (args[i] == "--first" ? firstText : intervalText) = &args[i + 1];
            // Steps over the value, so that it is not examined as an option or a file name.
            ++i;
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return cxtool::kExitUsage;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2) return cxtool::kExitUsage;
    cxtool::CliHost host(strict);
    auto song = std::make_unique<cx::Song>();
    host.Attach(*song);
    cx::NewSong(*song);
    // The proposal supplies both defaults, and the two options replace them independently. NewSong
    // must come first, since the proposal and ReadTime are given the song it sets up.
    cx::SysExImportValues values = cx::ProposeSysExImport(*song);
    if (firstText) values.firstTime = ReadTime(*song, *firstText, true);
    if (intervalText) values.interval = ReadTime(*song, *intervalText, false);
    // An interval of 0 would put all messages at the same time. The test stands before the import,
    // so a refused value leaves OUT unwritten.
    if (values.interval == 0) {
        std::fprintf(stderr, "cxtool: the time between events must be more than 0\n");
        return cxtool::kExitUsage;
    }
    if (!cx::ImportSysEx(*song, files[0], values.firstTime, values.interval))
        return cxtool::kExitFileError;
    // The count is that of the current track of the new song.
    std::printf("%u messages\n", song->tracks[song->currentTrack].eventCount);
    if (!cxtool::SaveSongOrReport(host, *song, files[1])) return cxtool::kExitFileError;
    return cxtool::kExitOk;
}

const cxtool::RegisterCommand kImportSysEx(
    "import-sysex",
    "  import-sysex [--strict] FILE OUT [--first T] [--interval T]\n"
    "                places every complete system-exclusive message of FILE on the track of a\n"
    "                new song, the first at T (default 1.1:000), each next one --interval\n"
    "                later (default a thirty-second note), and writes the song to OUT; T is\n"
    "                in ticks or measure.beat:tick (the interval in beat:tick)\n",
    ImportSysExCommand);

}  // namespace
