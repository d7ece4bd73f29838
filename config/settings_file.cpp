#include "config/settings_file.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "song/host.h"
#include "song/song_text.h"

namespace cx {

namespace {

constexpr std::string_view kEditor = "Editor";
constexpr std::string_view kEngineSection = "TONEBUS";

// A plain 16-bit option. A stored value outside [min, max] gives the default: these values
// index tables and size buffers further on, and a hand-edited file must not reach them.
struct IntKey {
    std::string_view name;
    uint16_t Settings::*field;
    uint16_t min = 0;
    uint16_t max = 0xFFFF;
};

constexpr IntKey kIntKeys[] = {
    {"Thru", &Settings::thru},
    {"Remap", &Settings::remap, 0, 2},
    {"SysExcl", &Settings::sysExcl},
    {"RealTime", &Settings::realTime},
    {"SyncMode", &Settings::syncMode, 0, 3},
    {"SendRT", &Settings::sendRT},
    {"SendClk", &Settings::sendClk},
    {"SendSPP", &Settings::sendSPP},
    {"UseSPP", &Settings::useSPP},
    {"Chase", &Settings::chase},
    {"FreeWhl", &Settings::freeWhl},
    {"Timer", &Settings::timer, 1, 20},
    {"ThruPort", &Settings::thruPort, 0, 15},
    {"RTPort", &Settings::rtPort, 0, 15},
    {"SysXPort", &Settings::sysXPort, 0, 15},
    {"SysExSize", &Settings::sysExSize, 1, 1024},
    {"SXDelay", &Settings::sxDelay, 0, 1000},
    {"Metro", &Settings::metro, 0, 2},
    {"CountIn", &Settings::countIn, 0, 20},
    {"RecOnly", &Settings::recOnly},
    {"MetPort", &Settings::metPort, 0, 15},
    {"MetCh1", &Settings::metCh1, 0, 15},
    {"MetCh2", &Settings::metCh2, 0, 15},
    {"MetNt1", &Settings::metNt1, 0, 127},
    {"MetNt2", &Settings::metNt2, 0, 127},
    {"MetVc1", &Settings::metVc1, 1, 127},
    {"MetVc2", &Settings::metVc2, 1, 127},
    {"AReset", &Settings::aReset},
    {"ARewind", &Settings::aRewind},
    {"TimeFmt", &Settings::timeFmt, 0, 4},
    {"PatchBse", &Settings::patchBse, 0, 1},
    {"Veloc", &Settings::veloc, 1, 8},
    {"WAVEPrep", &Settings::wavePrep, 1, 99},
    {"RelStart", &Settings::relStart},
    {"Velocity", &Settings::velocity},
    {"Dashes", &Settings::dashes},
    {"Snap", &Settings::snap},
    {"NoteX", &Settings::noteX, 4, 32},
    {"NoteY", &Settings::noteY},
    {"NumKeys", &Settings::numKeys, 24, 128},
    {"VelocKey", &Settings::velocKey, 1, 127},
    {"Triplet", &Settings::triplet},
    {"Dotted", &Settings::dotted},
    {"SoundIt", &Settings::soundIt},
    {"SortPatch", &Settings::sortPatch},
    {"UseBank", &Settings::useBank},
    {"WarnCache", &Settings::warnCache},
    {"WarnFile", &Settings::warnFile},
    {"WarnSysEx", &Settings::warnSysEx},
    {"WarnCX", &Settings::warnCX},
    {"UseBAK", &Settings::useBAK},
    {"TextEncoding", &Settings::textEncoding, 0, kLastTextEncoding},
    {"ROLPWhl", &Settings::rolPWhl},
    {"ROLSvPat", &Settings::rolSvPat},
    {"SvSetting", &Settings::svSetting},
    {"CurWnd", &Settings::curWnd},
};

// MiddleC: the octave shown for middle C is 3 to 6.
constexpr int kMiddleCMin = -2, kMiddleCMax = 1;
constexpr uint16_t kClefStoredDefault = 7;
constexpr uint16_t kClefAlto = 4;
constexpr uint8_t kRecFltrUnset = 255;
constexpr size_t kSxExtChars = 3;

// Set when what was read differs from what the file should say (a Clef of 7): the next exit
// writes every option.
bool rewriteAll = false;

std::string Key(std::string_view stem, size_t number) {
    return std::string(stem) + std::to_string(number);
}

// Cuts at most `limit` bytes without splitting a UTF-8 character.
std::string Truncate(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t size = limit;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
    text.resize(size);
    return text;
}

void ReadRemapTable(const ProfileFile& file, Settings& options) {
    const std::string text = file.ReadString(kEditor, "RemapCh", "0 1 2 3 4 5 6 7 8 9 A B C D E F");
    uint8_t map[16];
    const size_t count = ParseHexBytes(text, map, sizeof map);
    // A short or broken map keeps the identity for the channels it does not name, and no
    // entry may point past channel 16.
    for (size_t channel = 0; channel < count; ++channel) {
        if (map[channel] < 16) options.remapCh[channel] = map[channel];
    }
}

void ChangeToStoredFolder(const std::string& path) {
    // A folder that is gone leaves the current directory as it is.
    if (!path.empty()) (void)::chdir(path.c_str());
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (size_t{1} << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr)
        return found->pw_dir;
    return {};
}

void WriteAllOptions(ProfileFile& file, const Settings& options, std::string_view engineConfig) {
    WaitCursor cursor;
    for (const IntKey& key : kIntKeys) {
        if (key.name == "CurWnd") continue;  // the layout's, written with the placements
        file.WriteString(kEditor, key.name, std::to_string(options.*key.field));
    }
    file.WriteString(kEditor, "RecFltr", std::to_string(options.recFltr));
    file.WriteString(kEditor, "SXExt", Truncate(options.sxExt, kSxExtChars));
    file.WriteString(kEditor, "MiddleC", std::to_string(static_cast<uint16_t>(options.middleC)));
    file.WriteString(kEditor, "Clef", std::to_string(options.clef & 7u));
    file.WriteString(kEditor, "Version", std::to_string(kSettingsVersion));
    file.WriteString(kEngineSection, "Config", engineConfig);
    for (size_t i = 0; i < options.noteClr.size(); ++i)
        file.WriteString(kEditor, Key("NoteClr", i + 1), std::to_string(options.noteClr[i]));
    file.WriteString(kEditor, "RemapCh",
                     FormatHexBytes(options.remapCh.data(), options.remapCh.size(), false));
}

}  // namespace

std::string SettingsFilePath() {
    // Relative values are to be ignored, as the base directory rules ask.
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) return {};
        base = home + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/cantabrix/cxseq.ini";
}

ProfileFile& SettingsFile() {
    static ProfileFile file(SettingsFilePath());
    return file;
}

bool& SettingsDirty() {
    static bool dirty = false;
    return dirty;
}

void ReadSettings(const ProfileFile& file, Settings& options, bool songOnCommandLine) {
    const Settings defaults;
    for (const IntKey& key : kIntKeys) {
        const auto value =
            static_cast<uint16_t>(file.ReadInt(kEditor, key.name, defaults.*key.field));
        options.*key.field = value >= key.min && value <= key.max ? value : defaults.*key.field;
    }

    options.recFltr = static_cast<uint8_t>(file.ReadInt(kEditor, "RecFltr", -1));
    if (options.recFltr == kRecFltrUnset) options.recFltr = defaults.recFltr;

    options.sxExt = Truncate(file.ReadString(kEditor, "SXExt", defaults.sxExt), kSxExtChars);

    const auto middleC = static_cast<int16_t>(file.ReadInt(kEditor, "MiddleC", defaults.middleC));
    options.middleC = middleC >= kMiddleCMin && middleC <= kMiddleCMax ? middleC : defaults.middleC;

    // Treble, bass and alto at once was the old default; it reads as treble and bass, and the
    // file is rewritten so that it says so.
    const auto clef = static_cast<uint16_t>(file.ReadInt(kEditor, "Clef", kClefStoredDefault));
    options.clef = clef & 7u;
    rewriteAll = clef == kClefStoredDefault;
    if (rewriteAll) options.clef &= static_cast<uint16_t>(~kClefAlto);

    options.version = static_cast<uint16_t>(file.ReadInt(kEditor, "Version", 0));

    // Colours are signed decimal text of 32 bits, beyond what the 16-bit options hold.
    for (size_t i = 0; i < options.noteClr.size(); ++i)
        options.noteClr[i] = file.ReadInt(kEditor, Key("NoteClr", i + 1), defaults.noteClr[i]);
    options.remapCh = defaults.remapCh;
    ReadRemapTable(file, options);

    for (size_t i = 0; i < options.recentFiles.size(); ++i)
        options.recentFiles[i] =
            Truncate(file.ReadString(kEditor, Key("File", i + 1), ""), kRecentFileChars);

    // A new user should hear something at once: with no settings file at all, the engine
    // starts with its own default, the built-in synthesizer, instead of with nothing. So does
    // a user whose file could not be read, rather than with no device and a message about it.
    const bool stored = file.Existed() && file.Refusal().empty();
    options.config =
        file.ReadString(kEngineSection, "Config", stored ? kNoEngineConfig : kDefaultEngineConfig);

    // A song named on the command line is found from the folder the program was started in.
    if (!songOnCommandLine) {
        options.path = file.ReadString(kEditor, "Path", defaults.path);
        ChangeToStoredFolder(options.path);
    }
}

std::string SettingsRefusalText(const ProfileFile& file) {
    if (file.Refusal().empty()) return {};
    return "The settings file " + file.Path() + " cannot be read: " + file.Refusal() +
           ".  The program starts with the default settings and leaves that file as it is; "
           "the changes made now are kept in " +
           file.WritePath() + ".";
}

bool WriteSettings(ProfileFile& file, Settings& options, std::string_view engineConfig) {
    // Every folder may be stored: there is no drive here that might be gone at the next start.
    const std::string folder = CurrentFolder();
    if (!folder.empty() && folder != file.ReadString(kEditor, "Path", ".")) {
        file.WriteString(kEditor, "Path", folder);
        options.path = folder;
    }
    for (size_t i = 0; i < options.recentFiles.size(); ++i)
        file.WriteString(kEditor, Key("File", i + 1),
                         Truncate(options.recentFiles[i], kRecentFileChars));

    if (rewriteAll || SettingsDirty() || options.version != kSettingsVersion) {
        options.config = std::string(engineConfig);
        WriteAllOptions(file, options, engineConfig);
        options.version = kSettingsVersion;
        rewriteAll = false;
        SettingsDirty() = false;
    }
    return file.Flush();
}

}  // namespace cx
