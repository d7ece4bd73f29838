// cxtool convert: reads a song and writes it back, which repairs what the reader can repair.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cxtool/cli_host.h"
#include "cxtool/command.h"
#include "files/smf_reader.h"
#include "song/song.h"

namespace {

// Arguments are checked before the host exists, so a usage error touches neither host nor files.
int Convert(const std::vector<std::string>& args) {
    bool strict = false;
    std::vector<std::string> files;
    if (!cxtool::ParseArguments(args, strict, files) || files.size() != 2)
        return cxtool::kExitUsage;
    // Declared before the song, so it is destroyed after it and the song never outlives its
    // listener.
    cxtool::CliHost host(strict);
    auto song = cxtool::ReadSongOrReport(host, files[0]);
    if (!song) return cxtool::kExitFileError;
    // A question answered with Cancel or No ends here too, with the same exit code as a failed
    // write.
    if (!cxtool::SaveSongOrReport(host, *song, files[1])) return cxtool::kExitFileError;
    return cxtool::kExitOk;
}

// An object at namespace scope, constructed during start-up, which hands over the name, help text
// and function together.
const cxtool::RegisterCommand kConvert(
    "convert",
    "  convert [--strict] IN OUT\n"
    "                reads IN and writes it to OUT as the program saves songs (a repair tool\n"
    "                for broken files); an existing OUT is kept as OUT's name with .bak.\n"
    "                --strict as for info\n",
    Convert);

}  // namespace
