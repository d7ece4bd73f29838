/*
 * Reads an installation script into a Script, or stops at the first problem with a result that
 * says what and where it is. ReadScript loads the file and hands the bytes to ParseScript, which
 * clears the Script and runs a Parser over them. The parser goes line by line: a header line sets
 * the current section, and that section decides which method takes the lines after it. Once [End]
 * is reached, the disk and directory numbers used by the files are checked against the finished
 * tables. The lookups on Script and the path check serve the parser and are also open to other
 * callers.
 */
#include "setup/core/script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

namespace cxsetup {

namespace {

// None holds until the first header. End stops the reading loop, so it is also the sign that the
// script is complete.
enum class Section { None, App, Disks, SrcDirs, DstDirs, Files, PmInfo, End };

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips only spaces and tabs, and returns a view into the same characters, so nothing is copied.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Reads digits up to the first other character and never fails: "12abc" gives 12, while "", "abc"
// and "-5" give 0. The cap is tested before a digit is added, so the largest result is 1000000009,
// which fits even a 32-bit long.
long LeadingNumber(std::string_view s) {
    long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        if (n > 100000000L) break;  // far beyond any table size or disk size in kilobytes
        n = n * 10 + (c - '0');
    }
    return n;
}

// Splits at the first `separator`; false when there is none.
bool SplitAt(std::string_view& rest, char separator, std::string_view& head) {
    // On failure both views stay as they were, and callers rely on that to reuse the unsplit rest.
    // On success the head is trimmed but the rest is not, so the last field needs its own Trim.
    const size_t at = rest.find(separator);
    if (at == std::string_view::npos) return false;
    head = Trim(rest.substr(0, at));
    rest = rest.substr(at + 1);
    return true;
}

// Both separators are refused, since a backslash in a script counts as one too. With "." and ".."
// also refused, the name can only mean an entry directly inside its directory.
bool PlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

// Made for a single run: the current section carries over from line to line and is not reset. It
// fills the caller's Script directly, so after a refusal the entries accepted so far are still
// there.
class Parser {
  public:
    Parser(const std::string& scriptName, Script& script) : scriptName_(scriptName), s_(script) {}

    ScriptResult Run(std::string_view bytes) {
        // ReadScript reads at most kScriptBufferSize bytes, so a full buffer may be the start of a
        // longer file. That is why exactly 20480 bytes is refused and 20479 is the most accepted.
        if (bytes.size() >= kScriptBufferSize)
            return Refuse(0, "is " + std::to_string(bytes.size()) + " bytes long; at most " +
                                 std::to_string(kScriptBufferSize - 1) + " bytes are read");
        int line = 0;
        size_t at = 0;
        // Whatever follows the [End] line is not looked at, not even for length or zero bytes.
        while (at < bytes.size() && section_ != Section::End) {
            size_t end = bytes.find('\n', at);
            if (end == std::string_view::npos) end = bytes.size();
            std::string_view text = bytes.substr(at, end - at);
            // For a last line without a newline this steps one past the size, which ends the loop.
            at = end + 1;
            ++line;
            // The carriage return goes before the length check, so a line may hold 102 characters
            // with either line ending. The check itself comes before trimming and the comment
            // test, so outer blanks and comment lines count towards the limit.
            if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
            if (text.find('\0') != std::string_view::npos) return Refuse(line, "holds a zero byte");
            if (text.size() > kLineLimit)
                return Refuse(line, "is longer than " + std::to_string(kLineLimit) + " characters");
            text = Trim(text);
            if (text.empty() || text.front() == ';') continue;
            ScriptResult r = text.front() == '[' ? Header(line, text) : Entry(line, text);
            if (!r.ok) return r;
        }
        if (section_ != Section::End) return Refuse(line, "ends without [End]");
        return CheckReferences();
    }

  private:
    ScriptResult Ok() {
        ScriptResult r;
        r.ok = true;
        return r;
    }

    ScriptResult Refuse(int line, const std::string& what) {
        ScriptResult r;
        r.line = line;
        r.text = line > 0
                     ? scriptName_ + " line " + std::to_string(line) + ": the line " + what + "."
                     : scriptName_ + " " + what + ".";
        return r;
    }

    // Case is ignored and text after the bracket is dropped, but blanks inside count: "[files] x"
    // is accepted and "[ Files ]" is not. A section may appear more than once; its lines add to
    // the same table.
    ScriptResult Header(int line, std::string_view text) {
        const size_t close = text.find(']');
        const std::string_view name =
            close == std::string_view::npos ? text.substr(1) : text.substr(1, close - 1);
        static constexpr std::pair<const char*, Section> kNames[] = {
            {"App", Section::App},         {"Disks", Section::Disks}, {"SrcDirs", Section::SrcDirs},
            {"DstDirs", Section::DstDirs}, {"Files", Section::Files}, {"PM Info", Section::PmInfo},
            {"End", Section::End}};
        for (const auto& [n, section] : kNames) {
            if (close != std::string_view::npos && EqualNoCase(name, n)) {
                section_ = section;
                return Ok();
            }
        }
        ScriptResult r;
        r.message = 1003;
        r.line = line;
        r.text = scriptName_ + " line " + std::to_string(line) + ": unknown section \"" +
                 std::string(text) + "\".";
        return r;
    }

    ScriptResult Entry(int line, std::string_view text) {
        switch (section_) {
            // Lines ahead of the first header are accepted and ignored.
            case Section::None:
            case Section::End:
                return Ok();
            case Section::App:
                return App(line, text);
            case Section::Disks:
                return Disk(line, text);
            case Section::SrcDirs:
                return Dir(line, text, s_.srcDirs, "source");
            case Section::DstDirs:
                return Dir(line, text, s_.dstDirs, "destination");
            case Section::Files:
                return File(line, text);
            case Section::PmInfo:
                return Pm(line, text);
        }
        return Ok();
    }

    // Unknown keys are accepted without effect, and a repeated key replaces the earlier value. The
    // split is at the first '=', so a value may contain more of them.
    ScriptResult App(int line, std::string_view text) {
        std::string_view key;
        if (!SplitAt(text, '=', key)) return Refuse(line, "has no '='");
        const std::string_view value = Trim(text);
        if (EqualNoCase(key, "AppName")) {
            s_.appName = value;
        } else if (EqualNoCase(key, "DefDir")) {
            s_.defDir = value;
        } else if (EqualNoCase(key, "SpaceNeeded")) {
            s_.spaceNeeded = LeadingNumber(value);
        } else if (EqualNoCase(key, "DefPMGroup")) {
            // "Tools, TOOLS.GRP" gives the title "Tools" and the file "TOOLS.GRP". Without a comma
            // the whole value is the title, and the file is cleared so that none remains from an
            // earlier line.
            std::string_view rest = value, title;
            if (SplitAt(rest, ',', title)) {
                s_.groupTitle = title;
                s_.groupFile = Trim(rest);
            } else {
                s_.groupTitle = value;
                s_.groupFile.clear();
            }
        } else if (EqualNoCase(key, "ShowSubDirCreateStats")) {
            s_.showSubDirCreateStats = !value.empty() && (value[0] == 'Y' || value[0] == 'y');
        }
        return Ok();
    }

    ScriptResult Disk(int line, std::string_view text) {
        std::string_view number;
        if (!SplitAt(text, '=', number)) return Refuse(line, "has no '='");
        // The table is tested before adding, so the fifteenth disk is accepted and the sixteenth
        // refused.
        if (s_.disks.size() == kMaxDisks)
            return Refuse(line,
                          "is one disk more than the " + std::to_string(kMaxDisks) + " allowed");
        const std::string_view label = Trim(text);
        if (label.size() > kLabelLimit)
            return Refuse(line, "has a disk label longer than " + std::to_string(kLabelLimit) +
                                    " characters");
        s_.disks.push_back({LeadingNumber(number), std::string(label)});
        return Ok();
    }

    // Serves both directory tables; `kind` only changes the wording of the refusal.
    ScriptResult Dir(int line, std::string_view text, std::vector<DirEntry>& table,
                     const char* kind) {
        std::string_view number;
        if (!SplitAt(text, '=', number)) return Refuse(line, "has no '='");
        if (table.size() == kMaxDirs)
            return Refuse(line, std::string("is one ") + kind + " directory more than the " +
                                    std::to_string(kMaxDirs) + " allowed");
        std::string path(Trim(text));
        if (path.size() > kPathLimit)
            return Refuse(line,
                          "has a path longer than " + std::to_string(kPathLimit) + " characters");
        // The check rewrites backslashes in `path` even when it fails, so the refusal quotes the
        // untouched text from the script.
        if (!NormalizeRelativePath(path))
            return Refuse(line, "names the path \"" + std::string(Trim(text)) +
                                    "\", which is not a relative path inside its folder");
        table.push_back({LeadingNumber(number), path, line});
        return Ok();
    }

    ScriptResult File(int line, std::string_view text) {
        if (s_.files.size() == kMaxFiles)
            return Refuse(line,
                          "is one file more than the " + std::to_string(kMaxFiles) + " allowed");
        // The order of the splits decides where separators may appear. "Help, 1 - 2 : a-b.hlp, 3 :
        // help.hlp, Y" gives disk 1, source directory 2, "a-b.hlp", destination directory 3 and
        // "help.hlp", leaving " Y" as the shared flag. The '-' in the name survives because the
        // disk's was already taken. The comma before the flag is required, but the flag may be
        // empty and then means not shared.
        std::string_view rest = text, description, disk, srcDir, srcName, dstDir, dstName;
        if (!SplitAt(rest, ',', description) || !SplitAt(rest, '-', disk) ||
            !SplitAt(rest, ':', srcDir) || !SplitAt(rest, ',', srcName) ||
            !SplitAt(rest, ':', dstDir) || !SplitAt(rest, ',', dstName))
            return Refuse(line,
                          "is not of the form \"description, disk - srcdir : srcname, "
                          "dstdir : dstname, shared\"");
        const std::string_view shared = Trim(rest);
        if (description.size() > kDescriptionLimit)
            return Refuse(line, "has a description longer than " +
                                    std::to_string(kDescriptionLimit) + " characters");
        if (srcName.size() > kNameLimit || dstName.size() > kNameLimit)
            return Refuse(
                line, "has a file name longer than " + std::to_string(kNameLimit) + " characters");
        if (!PlainName(srcName) || !PlainName(dstName))
            return Refuse(line, "has a file name that is empty or holds a directory");
        FileEntry f;
        f.description = description;
        f.disk = LeadingNumber(disk);
        f.srcDir = LeadingNumber(srcDir);
        f.srcName = srcName;
        f.dstDir = LeadingNumber(dstDir);
        f.dstName = dstName;
        f.shared = !shared.empty() && (shared[0] == 'Y' || shared[0] == 'y');
        f.line = line;
        s_.files.push_back(std::move(f));
        return Ok();
    }

    ScriptResult Pm(int line, std::string_view text) {
        if (s_.pmItems.size() == kMaxPmItems)
            return Refuse(line,
                          "is one item more than the " + std::to_string(kMaxPmItems) + " allowed");
        std::string_view rest = text, file, title;
        if (!SplitAt(rest, ',', file)) return Refuse(line, "has no title after the file name");
        long number = 0;
        // The number is optional: "app.exe, Title" leaves it 0, while "app.exe, Title, 3" sets it
        // to 3.
        if (!SplitAt(rest, ',', title)) {
            title = Trim(rest);
        } else {
            number = LeadingNumber(Trim(rest));
        }
        if (file.size() > kPmFileLimit)
            return Refuse(line, "has a file name longer than " + std::to_string(kPmFileLimit) +
                                    " characters");
        if (title.size() > kPmTitleLimit)
            return Refuse(
                line, "has a title longer than " + std::to_string(kPmTitleLimit) + " characters");
        s_.pmItems.push_back({std::string(file), std::string(title), number, line});
        return Ok();
    }

    // A file must name a disk and directories the script has; otherwise there is nowhere to
    // take it from or put it.
    ScriptResult CheckReferences() {
        // Done after the whole script is read, so [Files] may come before the sections it refers
        // to. The refusal uses the line stored with the file entry, as the reading position is
        // already past it.
        for (const FileEntry& f : s_.files) {
            if (!s_.Disk(f.disk))
                return Refuse(f.line, "names disk " + std::to_string(f.disk) +
                                          ", which [Disks] does not list");
            if (!s_.SrcDir(f.srcDir))
                return Refuse(f.line, "names source directory " + std::to_string(f.srcDir) +
                                          ", which [SrcDirs] does not list");
            if (!s_.DstDir(f.dstDir))
                return Refuse(f.line, "names destination directory " + std::to_string(f.dstDir) +
                                          ", which [DstDirs] does not list");
        }
        return Ok();
    }

    // Held by reference, as is the Script, so both must outlive the parser.
    const std::string& scriptName_;
    Script& s_;
    Section section_ = Section::None;
};

// Returns the first match, so of two entries with the same number the later one is never found.
// The pointer leads into the vector and becomes invalid if the table grows or is replaced.
template <typename T>
const T* FindNumber(const std::vector<T>& table, long number) {
    for (const T& e : table)
        if (e.number == number) return &e;
    return nullptr;
}

}  // namespace

const DirEntry* Script::SrcDir(long number) const {
    return FindNumber(srcDirs, number);
}
const DirEntry* Script::DstDir(long number) const {
    return FindNumber(dstDirs, number);
}
const DiskEntry* Script::Disk(long number) const {
    return FindNumber(disks, number);
}

// Changes the path in place: "bin\help" becomes "bin/help" and is accepted, while "a/../b" and
// "a//b" are refused. It looks only at the text, not at the file system.
bool NormalizeRelativePath(std::string& path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    // Standing alone, "." means the root folder itself; as one part of a longer path it is refused
    // below.
    if (path == ".") return true;
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string_view part = std::string_view(path).substr(at, end - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

// Starts from an empty Script, so nothing from an earlier parse remains. The fields are copied out
// of `bytes`, which need not outlive the call.
ScriptResult ParseScript(std::string_view bytes, const std::string& scriptName, Script& script) {
    script = Script{};
    return Parser(scriptName, script).Run(bytes);
}

ScriptResult ReadScript(const std::string& path, Script& script) {
    std::ifstream in(path, std::ios::binary);
    // Here the text is just the path, for the caller to put into message 1003. The Script is left
    // untouched, unlike after a refusal by the parser.
    if (!in) {
        ScriptResult r;
        r.message = 1003;
        r.text = path;
        return r;
    }
    // One read of the buffer's size; a script that fills it is refused rather than cut short.
    std::string bytes(kScriptBufferSize, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A shorter file ends the read early, so the zero padding is cut off; left in, it would be
    // refused as zero bytes.
    bytes.resize(static_cast<size_t>(in.gcount()));
    const size_t slash = path.rfind('/');
    return ParseScript(bytes, slash == std::string::npos ? path : path.substr(slash + 1), script);
}

}  // namespace cxsetup
