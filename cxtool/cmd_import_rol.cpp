// cxtool import-rol: turns an Ad Lib ROL file into a song, with the patches given on the
// command line in place of the patch dialog.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/profile_file.h"
#include "config/settings_file.h"
#include "cxtool/cli_host.h"
#include "cxtool/command.h"
#include "files/profile_section.h"
#include "files/rol_import.h"
#include "options/settings.h"
#include "song/song.h"

namespace {

// Turns a ROL file into a song and saves it, with instrument patches taken from the command line.
// ParseImportRolArguments collects the flags, the two files and the NAME=N pairs; ImportRolCommand
// then calls ImportRol with a callback, in which ChoosePatches edits the instrument list and
// prints it. A captured flag carries a wrong name back out of the callback, so that it ends with
// the usage code and not the file error code. With --remember the settings are flushed before the
// song is saved.
struct PatchChoice {
    std::string name;
    long shown;
};

// "NAME=N" with N as the program shows patch numbers.
bool ParsePatch(const std::string& text, PatchChoice& choice) {
    // The last equals sign splits the text, so a name may contain one itself: A=B=3 gives the name
    // A=B and the number 3. An empty number has to be refused here, because strtol would leave end
    // on the terminating zero and pass it as 0.
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) return false;
    char* end = nullptr;
    choice.shown = std::strtol(text.c_str() + equals + 1, &end, 10);
    choice.name = text.substr(0, equals);
    // strtol stops at the first character it cannot use, so 12x leaves end on the x and is
    // refused.
    return end && *end == '\0';
}

struct ImportRolArguments {
    bool strict = false;
    bool remember = false;
    std::vector<std::string> files;
    std::vector<PatchChoice> patches;
};

bool ParseImportRolArguments(const std::vector<std::string>& args, ImportRolArguments& out) {
    bool& strict = out.strict;
    std::vector<std::string>& files = out.files;
    std::vector<PatchChoice>& patches = out.patches;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (optionsEnded) {
            files.push_back(args[i]);
        } else if (args[i] == cxtool::kEndOfOptions) {
            optionsEnded = true;
        } else if (args[i] == "--strict") {
            strict = true;
        } else if (args[i] == "--remember") {
            out.remember = true;
        } else if (args[i] == "--patch") {
            PatchChoice choice;
            // The size test comes first, so a trailing --patch without a value never reads past
            // the end. The value is not looked at as an option, so a name may begin with a dash.
            if (++i == args.size() || !ParsePatch(args[i], choice)) return false;
            patches.push_back(std::move(choice));
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            // The length test above lets a lone dash through as a file name; longer unknown words
            // with a dash end the parse.
            return false;
        } else {
            files.push_back(args[i]);
        }
    }
    return files.size() == 2;
}

// Applies the --patch choices; false (after a message) for a name the file does not use.
bool ChoosePatches(const std::vector<PatchChoice>& patches, int patchBase,
                   cx::RolInstrumentList& list) {
    for (const PatchChoice& choice : patches) {
        bool found = false;
        for (cx::RolInstrument& instrument : list) {
            // There is no break after a match: every list entry whose name matches, ignoring case,
            // takes the patch. If two choices give the same name, the later one wins.
            if (!cx::EqualsIgnoringCase(instrument.name, choice.name)) continue;
            instrument.patch = cx::RolPatchFromShown(choice.shown, patchBase);
            found = true;
        }
        if (!found) {
            std::fprintf(stderr, "cxtool: the file has no instrument \"%s\"\n",
                         choice.name.c_str());
            return false;
        }
    }
    // Printed once all choices have matched, so a wrong name gives the message without a table.
    // Adding patchBase turns the stored number into the shown one: stored 4 with base 1 prints 5.
    std::printf("%-12s %5s\n", "instrument", "patch");
    for (const cx::RolInstrument& instrument : list)
        std::printf("%-12s %5d\n", instrument.name.c_str(), instrument.patch + patchBase);
    return true;
}

int ImportRolCommand(const std::vector<std::string>& args) {
    ImportRolArguments parsed;
    if (!ParseImportRolArguments(args, parsed)) return cxtool::kExitUsage;
    const std::vector<std::string>& files = parsed.files;
    const std::vector<PatchChoice>& patches = parsed.patches;
    cxtool::CliHost host(parsed.strict);
    auto song = std::make_unique<cx::Song>();
    host.Attach(*song);
    // Without --remember the settings file is left alone: the patches come only from the
    // command line and are forgotten afterwards. With it, the program's own settings file
    // gives the remembered patches (and PatchBse, ROLSvPat) and keeps the new ones.
    cx::MemoryProfileSection memory;
    // Declared before the section that is built on it, so that it is destroyed after that section.
    std::unique_ptr<cx::ProfileFile> file;
    std::unique_ptr<cx::ProfileFileSection> stored;
    cx::Settings options;
    if (parsed.remember) {
        file = std::make_unique<cx::ProfileFile>(cx::SettingsFilePath());
        if (const std::string refused = cx::SettingsRefusalText(*file); !refused.empty())
            std::fprintf(stderr, "cxtool: %s\n", refused.c_str());
        cx::ReadSettings(*file, options, true);
        // The song keeps a pointer to this local, and the callback below reads patchBse through
        // it. The options must therefore stay alive while the song is imported and saved.
        song->options = &options;
        stored =
            std::make_unique<cx::ProfileFileSection>(*file, std::string(cx::kRolSettingsSection));
    }
    cx::ProfileSection& settings = stored ? static_cast<cx::ProfileSection&>(*stored)
                                          : static_cast<cx::ProfileSection&>(memory);
    bool unknownName = false;
    const int imported = cx::ImportRol(*song, files[0], settings, [&](cx::RolInstrumentList& list) {
        unknownName = !ChoosePatches(patches, song->options->patchBse, list);
        return !unknownName;
    });
    // Tested before the import result, because a callback that returned false would otherwise be
    // reported as a failed import with the file error code.
    if (unknownName) return cxtool::kExitUsage;
    if (imported != 0) {
        std::fprintf(stderr, "cxtool: could not import %s\n", files[0].c_str());
        return cxtool::kExitFileError;
    }
    // The file pointer is null without --remember. A failed flush ends the command before OUT is
    // written.
    if (file && !file->Flush()) {
        std::fprintf(stderr, "cxtool: the remembered patches were not written to %s\n",
                     file->WritePath().c_str());
        return cxtool::kExitFileError;
    }
    if (!cxtool::SaveSongOrReport(host, *song, files[1])) return cxtool::kExitFileError;
    return cxtool::kExitOk;
}

const cxtool::RegisterCommand kImportRol(
    "import-rol",
    "  import-rol [--strict] [--remember] FILE.ROL OUT [--patch NAME=N ...]\n"
    "                imports an Ad Lib ROL file as a song of a tempo track and 11 voice\n"
    "                tracks and writes it to OUT; every instrument NAME gets patch N (as the\n"
    "                program shows patches, from 1), the others their number in the list;\n"
    "                with --remember the others get the patches remembered in the ROLImport\n"
    "                section of the settings file, which then keeps the ones chosen\n",
    ImportRolCommand);

}  // namespace
