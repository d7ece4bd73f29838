// cxtool dump: the song exactly as the program holds it after reading, for scripts.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cxtool/cli_host.h"
#include "cxtool/command.h"
#include "files/smf_reader.h"
#include "files/song_dump.h"
#include "song/song.h"

namespace {

// Reads one song file and prints its text dump to standard output. ParseArguments separates the
// options from the file names, ReadSongOrReport gives the song or null, DumpSong fills a string,
// and the string goes out in one write. The exit code tells a script which stage stopped the run:
// usage for the command line, file error for reading or writing.
int Dump(const std::vector<std::string>& args) {
    bool strict = false;
    std::vector<std::string> files;
    if (!cxtool::ParseArguments(args, strict, files) || files.size() != 1)
        return cxtool::kExitUsage;
    cxtool::CliHost host(strict);
    auto song = cxtool::ReadSongOrReport(host, files[0]);
    if (!song) return cxtool::kExitFileError;
    std::string text;
    cx::DumpSong(*song, text);
    // fwrite may do no more than fill the stdio buffer, so a full disk can show up as late as
    // fflush. Testing both keeps a truncated dump from ending with the success code.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return cxtool::kExitFileError;
    return cxtool::kExitOk;
}

const cxtool::RegisterCommand kDump(
    "dump",
    "  dump [--strict] FILE\n"
    "                the song as the program holds it after reading:\n"
    "                  # song timebase=T tracks=N key=K minor=M\n"
    "                then per track\n"
    "                  # track I name=\"...\" instrument=\"...\" port=P channelMode=M channel=C\n"
    "                    events=E end=T transpose=X velocity=V loops=L delay=D  (one line)\n"
    "                followed by one line per event, seven fields separated by tabs: track,\n"
    "                time, status (two upper-case hex digits), data1, data2, value, long data.\n"
    "                Numbers are decimal and as stored (port and channel from 0, events = the\n"
    "                events listed, end in ticks). Long data: the text of a text or MCI event\n"
    "                in double quotes without its terminating zero, with \\\" \\\\ \\n and \\xHH\n"
    "                for other bytes below 32 or above 126; system exclusive as upper-case\n"
    "                hex pairs without spaces; empty for all other events. --strict as for info\n",
    Dump);

}  // namespace
