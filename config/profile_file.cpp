/*
 * Keeps an ini-style text as a list of lines, each holding its raw text beside the trimmed name
 * and value found in it. Lookups turn a section name into ranges of line indexes and scan the key
 * lines inside them. Edits change that list at once and are also queued. Flush parses the disk's
 * present text into the list, replays the queue on it in order and writes the result. Two POSIX
 * helpers at the end read a file of bounded size and create folders.
 */
#include "config/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "files/safe_file.h"

namespace cx {

namespace {

bool IsBlank(char c) {
    // "\r" counts as blank, so a line ending in "\r\n" gives the same names and values as one
    // ending in "\n".
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool StorableSection(std::string_view section) {
    // ParseLine ends a name at the first "]", so "a]b" would come back as "a".
    return !HasLineBreak(section) && section.find(']') == std::string_view::npos;
}

bool StorableKey(std::string_view key) {
    // Trimmed before the tests, as a leading blank would hide the first character: " ;x" is
    // refused like ";x".
    key = Trim(key);
    return !key.empty() && key.front() != '[' && key.front() != ';' && !HasLineBreak(key) &&
           key.find('=') == std::string_view::npos;
}

// A value must stay on its own line, or its tail would be read as a line of its own.
std::string OneLine(std::string_view value) {
    std::string line(value);
    // Replaces character by character, so "a\r\nb" gets two blanks between its letters.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

}  // namespace

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {
    // Tests the member, since the parameter has been moved from.
    if (path_.empty()) return;
    bool exists = false;
    const std::optional<std::string> text = ReadSmallFile(path_, kMaxFileSize, exists);
    // Set even when reading failed: a file over the size limit counts as existing while the list
    // stays empty.
    existed_ = exists;
    if (text) Parse(*text);
}

ProfileFile::Line ProfileFile::ParseLine(std::string_view text, bool first) {
    Line line;
    // Copied before the mark and the blanks are cut off, so Text can give them back.
    line.text = std::string(text);
    // Editors on other systems like to begin a file with a byte-order mark.
    if (first && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    text = Trim(text);
    if (text.starts_with('[')) {
        text.remove_prefix(1);
        line.kind = Kind::Section;
        // Without a "]" find gives npos and substr takes the rest, so "[Editor" still opens
        // Editor.
        line.name = std::string(Trim(text.substr(0, text.find(']'))));
        return line;
    }
    if (text.starts_with(';')) return line;
    // The first "=" splits the line: "a=b=c" is key "a" with value "b=c".
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return line;
    const std::string_view key = Trim(text.substr(0, equals));
    if (key.empty()) return line;
    line.kind = Kind::Key;
    line.name = std::string(key);
    line.value = std::string(Trim(text.substr(equals + 1)));
    return line;
}

void ProfileFile::Parse(std::string_view text) {
    lines_.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A final "\n" opens no further empty line: "a\nb\n" and "a\nb" both give two lines.
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        lines_.push_back(ParseLine(text.substr(start, end - start), lines_.empty()));
        start = next;
    }
    // An empty text gives false, so lines added to a new file end in a plain "\n".
    crlf_ = !lines_.empty() && lines_.front().text.ends_with('\r');
}

std::string ProfileFile::Text() const {
    size_t size = 0;
    for (const Line& line : lines_) size += line.text.size() + 1;
    std::string text;
    text.reserve(size);
    for (const Line& line : lines_) {
        text += line.text;
        text += '\n';
    }
    return text;
}

// A range runs from its heading to the next heading of whatever name, so lines above the first
// heading belong to none. The indexes hold only until a line is added or removed.
std::vector<ProfileFile::Range> ProfileFile::SectionRanges(std::string_view section) const {
    section = Trim(section);
    std::vector<Range> ranges;
    bool inside = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::Section) continue;
        if (inside) ranges.back().end = i;
        inside = EqualsIgnoringCase(lines_[i].name, section);
        // The end is provisional: the next heading, if there is one, pulls it in.
        if (inside) ranges.push_back({i, lines_.size()});
    }
    return ranges;
}

bool ProfileFile::HasSection(std::string_view section) const {
    return !SectionRanges(section).empty();
}

std::optional<std::string> ProfileFile::Find(std::string_view section, std::string_view key) const {
    key = Trim(key);
    // A section written twice reads as one: nothing in the second copy is lost.
    for (const Range& range : SectionRanges(section)) {
        for (size_t i = range.begin + 1; i < range.end; ++i) {
            const Line& line = lines_[i];
            if (line.kind == Kind::Key && EqualsIgnoringCase(line.name, key)) return line.value;
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> ProfileFile::Entries(
    std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const Range& range : SectionRanges(section)) {
        for (size_t i = range.begin + 1; i < range.end; ++i) {
            const Line& line = lines_[i];
            if (line.kind != Kind::Key) continue;
            // Names are compared without case, so "Key" and a later "KEY" make one entry with the
            // first one's spelling and value.
            const bool seen = std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
                return EqualsIgnoringCase(e.first, line.name);
            });
            if (!seen) entries.emplace_back(line.name, line.value);
        }
    }
    return entries;
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    std::optional<std::string> value = Find(section, key);
    // A key that is there with nothing after the "=" gives an empty string, not the default.
    return value ? std::move(*value) : std::string(defaultValue);
}

int32_t ProfileFile::ReadInt(std::string_view section, std::string_view key,
                             int32_t defaultValue) const {
    const std::optional<std::string> value = Find(section, key);
    if (!value) return defaultValue;
    std::string_view text = Trim(*value);
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    // The digit must follow the minus directly, so "- 5" and "+5" give the default.
    if (text.empty() || text.front() < '0' || text.front() > '9') return defaultValue;
    // One above the largest int32_t, so that -2147483648 can still be reached. Capping after each
    // digit keeps long digit strings from overflowing: "3000000000" stops at 2147483648 and is
    // clamped to 2147483647.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        number = std::min(number * 10 + (c - '0'), kLimit);
    }
    if (negative) number = -number;
    return static_cast<int32_t>(std::clamp<int64_t>(number, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
    if (!StorableSection(section) || !StorableKey(key)) return false;
    Change change{false, std::string(Trim(section)), std::string(Trim(key)), OneLine(value)};
    // Writing what is there already is no change, so an exit with nothing new leaves the file.
    const std::optional<std::string> current = Find(change.section, change.key);
    // Stored values are trimmed, so the new one is trimmed for the comparison too: " 5 " over a
    // stored "5" queues nothing.
    if (current && *current == Trim(change.value)) return true;
    // Must come before the push, which moves the change away.
    Apply(change);
    pending_.push_back(std::move(change));
    return true;
}

void ProfileFile::DeleteSection(std::string_view section) {
    if (!HasSection(section)) return;
    Change change{true, std::string(Trim(section)), {}, {}};
    Apply(change);
    pending_.push_back(std::move(change));
}

// Runs once when the edit is made and again in Flush, where the lines may differ by then; a change
// therefore carries names, not line indexes.
void ProfileFile::Apply(const Change& change) {
    if (change.deleteSection)
        RemoveSection(change.section);
    else
        SetKey(change.section, change.key, change.value);
}

void ProfileFile::SetKey(std::string_view section, std::string_view key, std::string_view value) {
    // All copies of the section are searched before a line is added, so the line changed is the
    // one Find would return.
    const std::vector<Range> ranges = SectionRanges(section);
    for (const Range& range : ranges) {
        for (size_t i = range.begin + 1; i < range.end; ++i) {
            Line& line = lines_[i];
            if (line.kind != Kind::Key || !EqualsIgnoringCase(line.name, key)) continue;
            // The key keeps the spelling and the line end the file gave it.
            const bool cr = line.text.ends_with('\r');
            // Blanks around the "=" are not kept: "Key = 1" set to 2 becomes "Key=2".
            line.text = line.name + "=" + std::string(value) + (cr ? "\r" : "");
            line.value = std::string(Trim(value));
            return;
        }
    }
    // New lines end as the file's first line does.
    const std::string cr = crlf_ ? "\r" : "";
    Line line{std::string(key) + "=" + std::string(value) + cr, Kind::Key, std::string(key),
              std::string(Trim(value))};
    if (ranges.empty()) {
        // A blank line sets the new section apart, unless the list is empty or already ends in
        // one.
        if (!lines_.empty() && !Trim(lines_.back().text).empty())
            lines_.push_back(Line{cr, Kind::Other, {}, {}});
        lines_.push_back(
            Line{"[" + std::string(section) + "]" + cr, Kind::Section, std::string(section), {}});
        lines_.push_back(std::move(line));
        return;
    }
    // After the section's last line that is not blank, so the gap before the next one stays.
    size_t at = ranges.front().end;
    while (at > ranges.front().begin + 1 && Trim(lines_[at - 1].text).empty()) --at;
    // With a heading at 0, a key at 1, a blank at 2 and the next heading at 3, the line goes in at
    // 2, before the blank.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void ProfileFile::RemoveSection(std::string_view section) {
    const std::vector<Range> ranges = SectionRanges(section);
    // Last to first, because erasing shifts what lies behind: with ranges 0 to 3 and 5 to 8,
    // removing the first would move the second to 2.
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->begin),
                     lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
    }
}

bool ProfileFile::Flush() {
    if (pending_.empty()) return true;
    if (path_.empty()) return false;
    bool exists = false;
    const std::optional<std::string> disk = ReadSmallFile(path_, kMaxFileSize, exists);
    // A file that is there but cannot be read is not replaced by one that lacks its contents.
    if (!disk) return false;
    // Kept for the failure path, as Parse overwrites the list.
    std::vector<Line> mine = std::move(lines_);
    Parse(*disk);
    // The order matters: a key written after its section was deleted must survive the replay.
    for (const Change& change : pending_) Apply(change);
    const std::string text = Text();
    SafeFileWriter writer;
    // The chain stops at the first failure, so Commit is reached only once the whole text has been
    // written.
    const bool saved = CreateParentFolders(path_) && writer.Create(path_) &&
                       writer.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size()) &&
                       writer.Commit("") == SafeFileWriter::Status::Ok;
    if (!saved) {
        lines_ = std::move(mine);
        return false;
    }
    // The merged lines stay in memory, so later reads also see what others wrote.
    pending_.clear();
    existed_ = true;
    return true;
}

std::string ProfileFileSection::ReadString(std::string_view key,
                                           std::string_view defaultValue) const {
    // The file is held by reference and must outlive this object.
    return file_.ReadString(section_, key, defaultValue);
}

void ProfileFileSection::WriteString(std::string_view key, std::string_view value) {
    file_.WriteString(section_, key, value);
}

std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxSize, bool& exists) {
    exists = false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR means that a plain file stands where a folder is needed, so nothing can exist at
        // this path.
        if (errno == ENOENT || errno == ENOTDIR) return std::string();
        // Other errors, such as denied access, do not prove the file missing; reporting it as
        // present keeps Flush from replacing it.
        exists = true;
        return std::nullopt;
    }
    exists = true;
    // Pipes and devices would block or never end.
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxSize) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char chunk[8192];
    bool ok = true;
    while (true) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A signal interrupted the read before it delivered bytes, so it is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Zero is the end of the file; a negative result is an error, and the part read so far
            // is dropped.
            ok = got == 0;
            break;
        }
        text.append(chunk, static_cast<size_t>(got));
        // The file may have grown since it was measured.
        if (text.size() > maxSize) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return text;
}

bool CreateParentFolders(const std::string& path) {
    const size_t last = path.rfind('/');
    // The parent is the current folder or the root, so there is nothing to create.
    if (last == std::string::npos || last == 0) return true;
    // mkdir makes one level at a time: "/a/b/c" creates "/a", then "/a/b".
    for (size_t slash = path.find('/', 1); slash != std::string::npos && slash <= last;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    // EEXIST is also given for a plain file of that name, so the last folder is checked here.
    return ::stat(path.substr(0, last).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace cx
