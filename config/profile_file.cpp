/*
 * Parses a profile text into a list of lines, indexes its sections and keys, and merges this
 * session's writes with what the disk holds at the time of saving. Lookups go through an index of
 * list iterators, which is rebuilt when lines are replaced wholesale or erased. A write changes
 * the lines in memory at once and is queued as a change. Flush parses the target again, applies
 * the queue in order through the same Apply, and keeps the merged lines once the file is
 * committed. A failed read, merge or commit leaves the earlier lines and the queue in place.
 */
#include "config/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "files/safe_file.h"

namespace cx {

namespace {

// The "\r" counts as a blank so that names and values from a "\r\n" file compare equal to those
// from a "\n" file. "\n" is absent because Parse has already cut the text there.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

constexpr const char* kTooLarge = "It is too large to be held in memory";

// The largest file read: its lines take about three times its size, and the program and the
// rest of the machine need their share.
uint64_t MemoryForText() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // When the system does not tell its memory, the limit is 1 GiB. Otherwise it is a quarter of
    // the physical memory: 8 GiB gives a limit of 2 GiB.
    if (pages <= 0 || pageSize <= 0) return uint64_t{1} << 30;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 4;
}

bool IsBlankLine(std::string_view text) {
    return Trim(text).empty();
}

// Sections and keys compare without regard to ASCII case, as EqualsIgnoringCase does.
std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// ParseLine ends a section's name at the first "]", so a name holding one would come back
// shortened.
bool StorableSection(std::string_view section) {
    return !HasLineBreak(section) && section.find(']') == std::string_view::npos;
}

// Mirrors the order of tests in ParseLine: a leading "[" would make the line a section, a leading
// ";" a comment, and the first "=" ends the key. The key is trimmed first because those tests look
// at the first character that is not blank.
bool StorableKey(std::string_view key) {
    key = Trim(key);
    return !key.empty() && key.front() != '[' && key.front() != ';' && !HasLineBreak(key) &&
           key.find('=') == std::string_view::npos;
}

// A value must stay on its own line, or its tail would be read as a line of its own.
std::string OneLine(std::string_view value) {
    std::string line(value);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

}  // namespace

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    ProfileText file = ReadProfileText(path_);
    existed_ = file.status != ProfileText::Status::Missing;
    // A missing file falls through this test and returns at the next one with no lines and no
    // refusal. A file that was read but did not fit in memory has its refusal set by ParseWhole
    // and goes on to the kept file, just as a refused one does.
    if (file.status == ProfileText::Status::Read && ParseWhole(file.text)) return;
    if (file.status != ProfileText::Status::Refused && refusal_.empty()) return;
    if (refusal_.empty()) refusal_ = std::move(file.why);
    // What an earlier session could not write into the file either.
    ProfileText kept = ReadProfileText(KeptPath(path_));
    // ParseWhole puts its own reason into refusal_ when the kept text does not fit, so the file's
    // reason is saved here and put back afterwards.
    const std::string why = refusal_;
    if (kept.status == ProfileText::Status::Read) ParseWhole(kept.text);
    // It is the file itself the user hears about.
    refusal_ = why;
}

bool ProfileFile::ParseWhole(std::string_view text) {
    try {
        Parse(text);
        return true;
    } catch (const std::bad_alloc&) {
        // Parse may have stopped halfway, leaving some lines and an index that does not match
        // them. Both are emptied together so that no iterator outlives its line.
        lines_.clear();
        RebuildIndex();
        refusal_ = kTooLarge;
        return false;
    }
}

ProfileFile::Line ProfileFile::ParseLine(std::string_view text, bool first) {
    Line line;
    // The raw text is stored before the mark and the blanks are stripped from the view, so Text
    // gives an untouched line back byte for byte. For " Thru = 1\r" the name is "Thru" and the
    // value "1", while the text keeps its blanks and its "\r".
    line.text = std::string(text);
    // Editors on other systems like to begin a file with a byte-order mark.
    if (first && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    text = Trim(text);
    if (text.starts_with('[')) {
        text.remove_prefix(1);
        line.kind = Kind::Section;
        // Without a "]" the rest of the line is the name, so "[Editor" also opens the section
        // Editor. Anything after the "]" stays in the text alone.
        line.name = std::string(Trim(text.substr(0, text.find(']'))));
        return line;
    }
    if (text.starts_with(';')) return line;
    // The first "=" divides the line, so "a=b=c" is the key "a" with the value "b=c". A line
    // without "=" or with nothing before it stays Kind::Other, which lookups skip and Text still
    // writes.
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
        // A last line without "\n" runs to the end of the text, and a final "\n" does not produce
        // an extra empty line: "a=1\nb=2" and "a=1\nb=2\n" both give two lines.
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        lines_.push_back(ParseLine(text.substr(start, end - start), lines_.empty()));
        start = next;
    }
    crlf_ = !lines_.empty() && lines_.front().text.ends_with('\r');
    RebuildIndex();
}

// Walks the lines once. `current` is the section being read, `firstCopy` whether this is the first
// header with its name, and `lastSolid` the latest line in it that is not blank. The pointers to
// map entries stay valid while more sections are added, because an unordered_map does not move its
// elements when it grows.
void ProfileFile::RebuildIndex() {
    sections_.clear();
    endSection_ = nullptr;
    SectionIndex* current = nullptr;
    bool firstCopy = false;
    LineIt lastSolid = lines_.end();
    // Runs when a copy of a section ends, at the next header or at the end of the file. Later
    // copies leave insertAt alone, so new keys join the first copy. insertAt can equal the list's
    // end just when that first copy closes the file with no blank line after it, and that section
    // is remembered in endSection_.
    const auto closeCopy = [&] {
        if (current == nullptr || !firstCopy) return;
        current->insertAt = std::next(lastSolid);
        if (current->insertAt == lines_.end()) endSection_ = current;
    };
    for (LineIt line = lines_.begin(); line != lines_.end(); ++line) {
        if (line->kind == Kind::Section) {
            closeCopy();
            const auto [entry, fresh] = sections_.try_emplace(LowerCase(line->name));
            current = &entry->second;
            firstCopy = fresh;
            current->headers.push_back(line);
            lastSolid = line;
            continue;
        }
        // Lines before the first section belong to none.
        if (current == nullptr) continue;
        if (!IsBlankLine(line->text)) lastSolid = line;
        // A section written twice reads as one, and the first line of a key is the one read.
        if (line->kind == Kind::Key) current->keys.try_emplace(LowerCase(line->name), line);
    }
    closeCopy();
}

ProfileFile::ProfileFile(const ProfileFile& other)
    : path_(other.path_),
      existed_(other.existed_),
      refusal_(other.refusal_),
      crlf_(other.crlf_),
      lines_(other.lines_),
      pending_(other.pending_) {
    RebuildIndex();
}

ProfileFile& ProfileFile::operator=(const ProfileFile& other) {
    // The copy is completed before anything here is replaced, so running out of memory while
    // copying leaves this object as it was. The move assignment then takes the copy over.
    if (this != &other) *this = ProfileFile(other);
    return *this;
}

ProfileFile::ProfileFile(ProfileFile&& other)
    : path_(std::move(other.path_)),
      existed_(other.existed_),
      refusal_(std::move(other.refusal_)),
      crlf_(other.crlf_),
      lines_(std::move(other.lines_)),
      pending_(std::move(other.pending_)) {
    // The list's own end moves with no element, so the index is built again for this one.
    RebuildIndex();
    // The source's index would otherwise still point at lines that now belong to this object.
    other.RebuildIndex();
}

ProfileFile& ProfileFile::operator=(ProfileFile&& other) {
    if (this == &other) return *this;
    path_ = std::move(other.path_);
    existed_ = other.existed_;
    refusal_ = std::move(other.refusal_);
    crlf_ = other.crlf_;
    lines_ = std::move(other.lines_);
    pending_ = std::move(other.pending_);
    RebuildIndex();
    other.RebuildIndex();
    return *this;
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

const ProfileFile::SectionIndex* ProfileFile::FindSection(std::string_view section) const {
    const auto found = sections_.find(LowerCase(Trim(section)));
    return found == sections_.end() ? nullptr : &found->second;
}

bool ProfileFile::HasSection(std::string_view section) const {
    return FindSection(section) != nullptr;
}

std::optional<std::string> ProfileFile::Find(std::string_view section, std::string_view key) const {
    const SectionIndex* index = FindSection(section);
    if (index == nullptr) return std::nullopt;
    const auto found = index->keys.find(LowerCase(Trim(key)));
    if (found == index->keys.end()) return std::nullopt;
    // A key written as "Key=" gives an empty string, which differs from the nullopt of a missing
    // key. ReadString therefore returns the empty value and not its default.
    return found->second->value;
}

std::vector<std::pair<std::string, std::string>> ProfileFile::Entries(
    std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    const SectionIndex* index = FindSection(section);
    if (index == nullptr) return entries;
    // Visits each copy of the section in file order. With "A=1" in the first copy and "A=2" in the
    // second, the index holds the first line, so the second is passed over.
    for (const LineIt& header : index->headers) {
        for (auto line = std::next(header); line != lines_.end() && line->kind != Kind::Section;
             ++line) {
            // Only the first line of each key is indexed; the others are what Find never reads.
            if (line->kind != Kind::Key) continue;
            const auto first = index->keys.find(LowerCase(line->name));
            if (first != index->keys.end() && first->second == line)
                entries.emplace_back(line->name, line->value);
        }
    }
    return entries;
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    std::optional<std::string> value = Find(section, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

int32_t ProfileFile::ReadInt(std::string_view section, std::string_view key,
                             int32_t defaultValue) const {
    const std::optional<std::string> value = Find(section, key);
    if (!value) return defaultValue;
    std::string_view text = Trim(*value);
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    // At least one digit must follow the optional minus sign: "-5x" reads as -5 and "12,5" as 12,
    // while "+5", "- 5" and "x5" give the default.
    if (text.empty() || text.front() < '0' || text.front() > '9') return defaultValue;
    // One more than the largest int32_t, so that -2147483648 can still be reached after the sign
    // is applied. Capping at each digit keeps a long run of digits from overflowing the 64-bit
    // number: "99999999999" stops at 2147483648 and is clamped to 2147483647.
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
    // Find returns trimmed values, so the new value is trimmed for the comparison too. The
    // comparison is with the lines in memory, which include earlier writes: setting a key from 0
    // to 1 and back to 0 queues both changes, and the replay ends at 0.
    if (current && *current == Trim(change.value)) return true;
    Apply(change);
    pending_.push_back(std::move(change));
    return true;
}

void ProfileFile::DeleteSection(std::string_view section) {
    // A section that is not in memory queues nothing, so the call does not make the file dirty.
    if (!HasSection(section)) return;
    Change change{true, std::string(Trim(section)), {}, {}};
    Apply(change);
    pending_.push_back(std::move(change));
}

// Serves both the immediate change in memory and the replay in Flush. In the replay the file may
// have other sections and keys than memory had, so SetKey and RemoveSection look everything up
// afresh.
void ProfileFile::Apply(const Change& change) {
    if (change.deleteSection)
        RemoveSection(change.section);
    else
        SetKey(change.section, change.key, change.value);
}

void ProfileFile::SetKey(std::string_view section, std::string_view key, std::string_view value) {
    std::string lowerKey = LowerCase(key);
    const auto found = sections_.find(LowerCase(section));
    if (found != sections_.end()) {
        SectionIndex& index = found->second;
        if (const auto known = index.keys.find(lowerKey); known != index.keys.end()) {
            // The key keeps the spelling and the line end the file gave it.
            Line& line = *known->second;
            const bool cr = line.text.ends_with('\r');
            // The line is written anew from its name and value, so blanks around the "=" go: "Thru
            // = 1" set to 0 becomes "Thru=0".
            line.text = line.name + "=" + std::string(value) + (cr ? "\r" : "");
            line.value = std::string(Trim(value));
            return;
        }
    }
    // New lines end as the file's first line does.
    const std::string cr = crlf_ ? "\r" : "";
    Line line{std::string(key) + "=" + std::string(value) + cr, Kind::Key, std::string(key),
              std::string(Trim(value))};
    if (found != sections_.end()) {
        // After the section's last line that is not blank, so the gap before the next one stays.
        SectionIndex& index = found->second;
        // List insertion goes before insertAt and leaves that iterator valid, so it needs no
        // update: the next new key lands right after this one.
        index.keys.emplace(std::move(lowerKey), lines_.insert(index.insertAt, std::move(line)));
        return;
    }
    // `first` becomes the first line added for the new section: the blank separator if one is
    // needed, else the header. After "[A]", "x=1", writing y=2 to B adds an empty line, "[B]" and
    // "y=2". A's insertAt moves from the list's end to that empty line, so later keys of A do not
    // end up under B.
    LineIt first = lines_.end();
    if (!lines_.empty() && !IsBlankLine(lines_.back().text))
        first = lines_.insert(lines_.end(), Line{cr, Kind::Other, {}, {}});
    const LineIt header = lines_.insert(
        lines_.end(),
        Line{"[" + std::string(section) + "]" + cr, Kind::Section, std::string(section), {}});
    if (first == lines_.end()) first = header;
    // The section that ended the file now ends before the new one.
    if (endSection_ != nullptr) endSection_->insertAt = first;
    SectionIndex& index = sections_[LowerCase(section)];
    index.headers.push_back(header);
    index.keys.emplace(std::move(lowerKey), lines_.insert(lines_.end(), std::move(line)));
    index.insertAt = lines_.end();
    endSection_ = &index;
}

void ProfileFile::RemoveSection(std::string_view section) {
    const auto found = sections_.find(LowerCase(section));
    if (found == sections_.end()) return;
    for (const LineIt& header : found->second.headers) {
        LineIt end = std::next(header);
        while (end != lines_.end() && end->kind != Kind::Section) ++end;
        // Comments and blank lines up to the next header go with the section. Erasing list nodes
        // leaves the iterators to the other headers valid, but the insertAt of the section before
        // may have pointed at an erased line, hence the rebuild.
        lines_.erase(header, end);
    }
    // Rare (the layout's old sections), so the index is simply built again.
    RebuildIndex();
}

bool ProfileFile::Flush() {
    if (pending_.empty()) return true;
    if (path_.empty()) return false;
    const std::string target = WritePath();
    // A missing target reads as empty text, so the queued changes alone make up the new file.
    const ProfileText disk = ReadProfileText(target);
    // A file that is there but cannot be read is not replaced by one that lacks its contents.
    if (disk.status == ProfileText::Status::Refused) return false;
    // The lines are set aside, not copied, because Parse fills lines_ with the disk's contents.
    // From here on, each way out that fails must go through `restore`, which also rebuilds the
    // index for the lines it puts back.
    Lines mine = std::move(lines_);
    const bool mineCrlf = crlf_;
    const auto restore = [&] {
        lines_ = std::move(mine);
        crlf_ = mineCrlf;
        RebuildIndex();
        return false;
    };
    std::string text;
    try {
        Parse(disk.text);
        for (const Change& change : pending_) Apply(change);
        text = Text();
    } catch (const std::bad_alloc&) {
        return restore();
    }
    SafeFileWriter writer;
    // The chain stops at the first step that fails, so Commit is reached just when the folder
    // exists and the whole text was written.
    const bool saved = CreateParentFolders(target) && writer.Create(target) &&
                       writer.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size()) &&
                       writer.Commit("") == SafeFileWriter::Status::Ok;
    if (!saved) return restore();
    // The merged lines stay in memory, so later reads also see what other programs had written to
    // the file.
    pending_.clear();
    if (refusal_.empty()) existed_ = true;
    return true;
}

std::string ProfileFileSection::ReadString(std::string_view key,
                                           std::string_view defaultValue) const {
    // Reads come from the lines in memory, so a value written through this object is seen before
    // any Flush.
    return file_.ReadString(section_, key, defaultValue);
}

void ProfileFileSection::WriteString(std::string_view key, std::string_view value) {
    file_.WriteString(section_, key, value);
}

ProfileText ReadProfileText(const std::string& path) {
    ProfileText file;
    const auto refuse = [&](std::string why) {
        file.status = ProfileText::Status::Refused;
        file.text.clear();
        // Gives the memory back at once, which matters when the text was refused for its size.
        file.text.shrink_to_fit();
        file.why = std::move(why);
        return std::move(file);
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR means that a part of the path is not a folder, so the file cannot be there
        // either. The status is still Missing, its initial value.
        if (errno == ENOENT || errno == ENOTDIR) return file;
        return refuse(std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) return refuse("It is a folder");
    // Pipes and devices would block or never end.
    if (!S_ISREG(st.st_mode)) return refuse("It is not a regular file");
    const uint64_t limit = MemoryForText();
    if (static_cast<uint64_t>(st.st_size) > limit) return refuse(kTooLarge);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    try {
        file.text.reserve(static_cast<size_t>(st.st_size));
        char chunk[65536];
        while (true) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                // Saved first, since close may change errno.
                const int error = errno;
                ::close(fd);
                return refuse(std::strerror(error));
            }
            if (got == 0) break;
            file.text.append(chunk, static_cast<size_t>(got));
            // The file may have grown since it was measured.
            if (file.text.size() > limit) {
                ::close(fd);
                return refuse(kTooLarge);
            }
        }
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return refuse(kTooLarge);
    }
    ::close(fd);
    file.status = ProfileText::Status::Read;
    return file;
}

// Makes each folder from the root down: for "/a/b/c.ini" it tries "/a" and then "/a/b". A path
// with no slash, or with just the leading one, needs no folder.
bool CreateParentFolders(const std::string& path) {
    const size_t last = path.rfind('/');
    if (last == std::string::npos || last == 0) return true;
    for (size_t slash = path.find('/', 1); slash != std::string::npos && slash <= last;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    // EEXIST is also what mkdir reports for an ordinary file of that name, so the last folder is
    // checked to really be one.
    return ::stat(path.substr(0, last).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace cx
