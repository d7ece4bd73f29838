/*
 * Builds the table of patch sets by starting from the built-in ones and laying the sets of each
 * settings file over them. LoadPatchSetTable reads a file's text in one go, and ParsePatchSetFile
 * hands it to a Reader, which splits it once into sections and keys. ReadSet then takes the
 * section of a listed set, orders its keys by patch and copies them into entries. Messages about
 * skipped lines travel up beside the sets. The order of the paths matters, because a later file's
 * set replaces an earlier one of the same name.
 */
#include "patches/patch_set_file.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "files/profile_section.h"

namespace cx {

namespace {

constexpr size_t kMaxValueChars = 255;
constexpr size_t kMaxFileBytes = size_t{4} << 20;

// One key line, copied out of the text. It carries its line number because ReadSet checks the key
// only after the split and still has to name the line.
struct Key {
    std::string name, value;
    int line = 0;
};

struct Section {
    std::string name;
    std::vector<Key> keys;  // as they came; the first of a name wins
};

// Also strips the carriage return that a CRLF file leaves before each line feed. The result is a
// view into `s`, so it is valid only as long as the text under it.
std::string_view Trim(std::string_view s) {
    const size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    const size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

std::string Where(std::string_view file, int line) {
    return std::string(file) + ", line " + std::to_string(line) + ": ";
}

// The constructor does all the splitting and copies names and values, so the text is not needed
// afterwards. No later call changes sections_, which keeps the pointers from Find and FindKey
// valid while the reader lives.
class Reader {
  public:
    Reader(std::string_view text, std::string_view file) : file_(file) { Split(text); }

    const Section* Find(std::string_view name) const {
        for (const Section& s : sections_)
            if (EqualsIgnoringCase(s.name, name)) return &s;
        return nullptr;
    }
    static const Key* FindKey(const Section* section, std::string_view key) {
        if (!section) return nullptr;
        for (const Key& k : section->keys)
            if (EqualsIgnoringCase(k.name, key)) return &k;
        return nullptr;
    }
    std::vector<std::string> messages;

  private:
    void Split(std::string_view text) {
        Section* current = nullptr;
        int number = 0;
        while (!text.empty()) {
            const size_t end = text.find('\n');
            const std::string_view raw = text.substr(0, end);
            // A last line without a line feed empties the rest, which ends the loop. Without this
            // case npos + 1 would wrap to 0 and the same line would be read forever.
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
            // Counted before blank and comment lines are skipped, so that messages give the line's
            // real position in the file.
            ++number;
            const std::string_view line = Trim(raw);
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[') {
                if (line.back() != ']' || line.size() < 3) {
                    messages.push_back(
                        Where(file_, number) + "\"" + std::string(line) +
                        "\" is not a section name in brackets; the line is skipped.");
                    continue;
                }
                // Open may grow sections_ and so move its elements, but current is replaced by the
                // same call, and no older pointer is used after it.
                current = Open(Trim(line.substr(1, line.size() - 2)));
                continue;
            }
            // Only the first equals sign splits: "5=A=B" is key "5" with the value "A=B". A line
            // without one, or with nothing before it, ends up with an empty key and is refused
            // below.
            const size_t equals = line.find('=');
            const std::string_view key = equals == std::string_view::npos
                                             ? std::string_view{}
                                             : Trim(line.substr(0, equals));
            if (key.empty()) {
                messages.push_back(Where(file_, number) + "\"" + std::string(line) +
                                   "\" is neither a section, a key nor a comment; the line is "
                                   "skipped.");
                continue;
            }
            if (!current) {
                messages.push_back(Where(file_, number) + "the key \"" + std::string(key) +
                                   "\" comes before any section; the line is skipped.");
                continue;
            }
            std::string value(Trim(line.substr(equals + 1)));
            if (value.size() > kMaxValueChars) value.resize(kMaxValueChars);
            current->keys.push_back({std::string(key), std::move(value), number});
        }
    }

    // A section name that comes again, in any case of letters, reopens the first one, so the keys
    // of both places gather in one list in file order.
    Section* Open(std::string_view name) {
        for (Section& s : sections_)
            if (EqualsIgnoringCase(s.name, name)) return &s;
        sections_.push_back({std::string(name), {}});
        return &sections_.back();
    }

    std::string_view file_;
    std::vector<Section> sections_;
};

// A number of decimal digits only, 0 to 127; -1 for anything else.
int SevenBitNumber(std::string_view text) {
    // The whole text has to be used up: "12x" stops early, an empty text sets an error and "128"
    // is out of range, so each of them gives -1.
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 0 || value > 127)
        return -1;
    return value;
}

// A program key: "PROGRAM" for a patch without a bank, or "PROGRAM/BANK" for one that is chosen
// with a bank select first (the sets of sound modules with variation banks). The patch as
// program in the low byte and bank in the high byte; -1 when the key is neither.
int PatchKey(std::string_view key) {
    // "4/8" gives 4 | 8 << 8 = 2052 and "4" gives 4 | 255 << 8 = 65284, where 255 stands for no
    // bank. "/8" fails on its empty program and "4/" on its empty bank.
    const size_t slash = key.find('/');
    const int program = SevenBitNumber(key.substr(0, slash));
    if (program < 0) return -1;
    if (slash == std::string_view::npos) return program | 255 << 8;
    const int bank = SevenBitNumber(key.substr(slash + 1));
    return bank < 0 ? -1 : program | bank << 8;
}

// Collects the section's keys in a map first, because the file may list them in any order while
// entries must ascend. A listed set without a section is still returned, with no entries.
PatchSet ReadSet(const Reader& reader, const std::string& name, std::string_view file,
                 std::vector<std::string>& messages) {
    PatchSet set{name, {}};
    const Section* section = reader.Find(name);
    // By program, then bank (a patch without a bank after the banked ones of its program).
    std::map<std::pair<int, int>, const Key*> byPatch;
    if (section) {
        for (const Key& k : section->keys) {
            const int patch = PatchKey(k.name);
            if (patch < 0) {
                messages.push_back(Where(file, k.line) + "\"" + k.name +
                                   (k.name.find('/') == std::string::npos
                                        ? "\" is not a program number from 0 to 127"
                                        : "\" is not a program and a bank from 0 to 127") +
                                   "; the line is skipped.");
                continue;
            }
            // try_emplace keeps the first key of a patch, so "4" wins over a later "04". An empty
            // value is passed over without a message and leaves the patch free for a later key.
            if (!k.value.empty()) byPatch.try_emplace({patch & 0xFF, patch >> 8}, &k);
        }
    }
    // Counts as kMaxPatchSetBytes describes: the name, its zero byte and the end byte here, then
    // program, bank and a zero byte (3) plus the name for each entry.
    size_t bytes = name.size() + 2;
    for (const auto& [patch, k] : byPatch) {
        if (bytes + 3 + k->value.size() > kMaxPatchSetBytes) {
            messages.push_back(Where(file, k->line) + "the set \"" + name + "\" is full at " +
                               std::to_string(kMaxPatchSetBytes) +
                               " bytes; its names from here on are not loaded.");
            break;
        }
        bytes += 3 + k->value.size();
        set.entries.push_back(
            {static_cast<uint8_t>(patch.first), static_cast<uint8_t>(patch.second), k->value});
    }
    return set;
}

// Takes the number a text starts with: "12 sets" gives 12. Text without a leading number, or with
// one too large for an int, leaves the 0, so no set is read.
int LeadingInt(std::string_view text) {
    text = Trim(text);
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string ConfigFolder() {
    // A variable that is set but empty counts as unset. With neither variable usable the result is
    // empty, and PatchSetFiles then adds no user file.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/cantabrix";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/cantabrix";
    return {};
}

}  // namespace

PatchSetFileResult ParsePatchSetFile(std::string_view text, std::string_view fileName,
                                     size_t room) {
    Reader reader(text, fileName);
    PatchSetFileResult result;
    result.messages = std::move(reader.messages);
    const Section* list = reader.Find("List of Patch Sets");
    const Key* count = Reader::FindKey(list, "NumSets");
    const int sets = count ? LeadingInt(count->value) : 0;
    // Sets are numbered from 1 without gaps: the first missing or empty SetN gives one message and
    // ends the loop, even if higher numbers follow. Reaching `room` ends it without a message.
    for (int b = 1; b <= sets && result.sets.size() < room; ++b) {
        const Key* set = Reader::FindKey(list, "Set" + std::to_string(b));
        if (!set || set->value.empty()) {
            result.messages.push_back("Error in " + std::string(fileName) + " - Can't load Set #" +
                                      std::to_string(b));
            break;
        }
        result.sets.push_back(ReadSet(reader, set->value, fileName, result.messages));
    }
    return result;
}

std::vector<PatchSet> LoadPatchSetTable(const std::vector<std::string>& files,
                                        std::vector<std::string>& messages) {
    std::vector<PatchSet> table = BuiltInPatchSets();
    for (const std::string& path : files) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        // One byte more than the limit is asked for, so that a file above 4194304 bytes shows
        // itself by filling the text, without being read to its end.
        std::string text(kMaxFileBytes + 1, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxFileBytes) {
            messages.push_back(path + " is larger than " + std::to_string(kMaxFileBytes) +
                               " bytes; its patch sets are not loaded.");
            continue;
        }
        // A set the later file defines again replaces the earlier one where it stood, so that
        // it takes no second place in the table.
        PatchSetFileResult file = ParsePatchSetFile(text, path, kMaxPatchSets);
        for (std::string& m : file.messages) messages.push_back(std::move(m));
        for (PatchSet& set : file.sets) {
            // The parse above may return a full 64 sets because replacements need no room. Once
            // the table is full, a known name is still replaced here, while a new one is dropped.
            const int existing = FindPatchSet(table, set.name);
            if (existing >= 0)
                table[static_cast<size_t>(existing)] = std::move(set);
            else if (table.size() < kMaxPatchSets)
                table.push_back(std::move(set));
        }
    }
    return table;
}

// Listed from weakest to strongest, since LoadPatchSetTable lets later files win. An extra folder
// that gives a path already listed is left out; the comparison is by exact text.
std::vector<std::string> PatchSetFiles(const std::vector<std::string>& extraFolders) {
    std::vector<std::string> files;
#ifdef CX_DATA_DIR
    files.push_back(std::string(CX_DATA_DIR) + "/" + kPatchSetFileName);
#endif
    for (const std::string& folder : extraFolders) {
        const std::string path = folder + "/" + kPatchSetFileName;
        bool seen = false;
        for (const std::string& f : files) seen = seen || f == path;
        if (!seen) files.push_back(path);
    }
    if (const std::string user = ConfigFolder(); !user.empty())
        files.push_back(user + "/" + kPatchSetFileName);
    return files;
}

std::vector<std::string> ProgramDataFolders(const std::string& programFolder) {
    std::string folder = programFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::vector<std::string> folders;
    // "/opt/x/bin/" has lost its last slash by now and gives "/opt/x/share/cantabrix", then
    // "/opt/x/bin". The size test keeps a plain "/bin", which has no prefix, to its own folder.
    if (folder.size() > 4 && folder.compare(folder.size() - 4, 4, "/bin") == 0)
        folders.push_back(folder.substr(0, folder.size() - 4) + "/share/cantabrix");
    folders.push_back(folder);
    return folders;
}

}  // namespace cx
