#include "patches/patch_set_file.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "files/profile_section.h"

namespace cx {

namespace {

constexpr size_t kMaxValueChars = 255;
constexpr size_t kMaxFileBytes = size_t{4} << 20;

struct Key {
    std::string name, value;
    int line = 0;
};

struct Section {
    std::string name;
    std::vector<Key> keys;  // as they came; the first of a name wins
};

std::string_view Trim(std::string_view s) {
    const size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    const size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

std::string Where(std::string_view file, int line) {
    return std::string(file) + ", line " + std::to_string(line) + ": ";
}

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
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
            ++number;
            const std::string_view line = Trim(raw);
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[') {
                if (line.back() != ']' || line.size() < 3) {
                    messages.push_back(Where(file_, number) + "\"" + std::string(line) +
                                       "\" is not a section name in brackets; the line is skipped.");
                    continue;
                }
                current = Open(Trim(line.substr(1, line.size() - 2)));
                continue;
            }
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

    Section* Open(std::string_view name) {
        for (Section& s : sections_)
            if (EqualsIgnoringCase(s.name, name)) return &s;
        sections_.push_back({std::string(name), {}});
        return &sections_.back();
    }

    std::string_view file_;
    std::vector<Section> sections_;
};

// A program number key: decimal digits only, 0 to 127.
int ProgramKey(std::string_view key) {
    int value = -1;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
    if (error != std::errc{} || end != key.data() + key.size() || value < 0 || value > 127)
        return -1;
    return value;
}

PatchSet ReadSet(const Reader& reader, const std::string& name, std::string_view file,
                 std::vector<std::string>& messages) {
    PatchSet set{name, {}};
    const Section* section = reader.Find(name);
    std::array<const Key*, 128> byProgram{};
    if (section) {
        for (const Key& k : section->keys) {
            const int program = ProgramKey(k.name);
            if (program < 0) {
                messages.push_back(Where(file, k.line) + "\"" + k.name +
                                   "\" is not a program number from 0 to 127; the line is "
                                   "skipped.");
                continue;
            }
            if (!byProgram[static_cast<size_t>(program)] && !k.value.empty())
                byProgram[static_cast<size_t>(program)] = &k;
        }
    }
    size_t bytes = name.size() + 2;
    for (size_t program = 0; program < byProgram.size(); ++program) {
        const Key* k = byProgram[program];
        if (!k) continue;
        if (bytes + 3 + k->value.size() > kMaxPatchSetBytes) {
            messages.push_back(Where(file, k->line) + "the set \"" + name + "\" is full at " +
                               std::to_string(kMaxPatchSetBytes) +
                               " bytes; its names from here on are not loaded.");
            break;
        }
        bytes += 3 + k->value.size();
        set.entries.push_back({static_cast<uint8_t>(program), 255, k->value});
    }
    return set;
}

int LeadingInt(std::string_view text) {
    text = Trim(text);
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string ConfigFolder() {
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
            const int existing = FindPatchSet(table, set.name);
            if (existing >= 0)
                table[static_cast<size_t>(existing)] = std::move(set);
            else if (table.size() < kMaxPatchSets)
                table.push_back(std::move(set));
        }
    }
    return table;
}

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
    if (folder.size() > 4 && folder.compare(folder.size() - 4, 4, "/bin") == 0)
        folders.push_back(folder.substr(0, folder.size() - 4) + "/share/cantabrix");
    folders.push_back(folder);
    return folders;
}

}  // namespace cx
