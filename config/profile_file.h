#pragma once
// A private profile file: "[Section]" lines and "key=value" lines below them. Sections and keys
// are compared without regard to ASCII case; integers are read from their leading digits.
//
// The file is held in memory as its lines, so that comments, blank lines, unknown sections and
// keys, and even lines this reader cannot make sense of go back to the disk as they were. The
// writes of this session are also kept as a list: Flush reads the file from the disk again,
// replays them on what it finds and replaces the file atomically, so that whatever another
// program (or another copy of this one) wrote meanwhile is kept as well.

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/profile_section.h"

namespace cx {

class ProfileFile {
  public:
    // An empty file with no place on the disk (Flush has nowhere to write).
    ProfileFile() = default;
    // Reads `path`; a missing file gives an empty profile. A file that is there but cannot be
    // read (see Refusal) is never written over: what was kept beside it (KeptPath) is read
    // instead, and the writes go there.
    explicit ProfileFile(std::string path);
    // The index points into the lines, so a copy builds its own.
    ProfileFile(const ProfileFile& other);
    ProfileFile& operator=(const ProfileFile& other);
    ProfileFile(ProfileFile&& other);
    ProfileFile& operator=(ProfileFile&& other);
    ~ProfileFile() = default;

    const std::string& Path() const { return path_; }
    // Whether the file was on the disk when it was read.
    bool Existed() const { return existed_; }
    // Why the file on the disk was not read ("Permission denied", "It is a folder", ...);
    // empty when it was read or was not there.
    const std::string& Refusal() const { return refusal_; }
    // Where the writes of a session go when the file itself was refused: beside it.
    static std::string KeptPath(const std::string& path) { return path + ".kept"; }
    // Where Flush writes: the file, or KeptPath when the file was refused.
    std::string WritePath() const { return refusal_.empty() ? path_ : KeptPath(path_); }

    // Replaces the contents with `text`, as if the file had held it; the pending writes are kept.
    void Parse(std::string_view text);
    // The file's text as it would be written: every line as it came (or as it was written) and
    // a "\n" after it.
    std::string Text() const;

    bool HasSection(std::string_view section) const;
    // The value of the first line with this key in the section, blanks around it removed.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    // Every key of the section with its value, in the file's order (a key written twice once,
    // with the value Find gives).
    std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Blanks, an optional minus sign and decimal digits; whatever follows them is ignored. A
    // missing key, or a value that does not begin with a number, gives `defaultValue`. Values
    // beyond 32 bits are clamped.
    int32_t ReadInt(std::string_view section, std::string_view key, int32_t defaultValue) const;

    // Sets the key, in place when the section has it already, else at the end of the section
    // (a new section goes to the end of the file). Line breaks in the value become blanks. A
    // key or section that could not be read back (a key with "=", one that starts with "[" or
    // ";", any name with a line break, a section name with "]", an empty key) is refused.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    // Removes every section of this name with all its lines.
    void DeleteSection(std::string_view section);

    // Whether writes are waiting for Flush.
    bool Dirty() const { return !pending_.empty(); }
    // Brings the writes of this session to the disk (at WritePath): the file is read again, the
    // writes are replayed on it, and it is replaced through a synced temporary file beside it;
    // the folder is created when it is missing. Nothing is written when nothing changed. On
    // failure the file on the disk stays as it was and the writes stay pending.
    bool Flush();

  private:
    enum class Kind : uint8_t { Other, Section, Key };
    struct Line {
        std::string text;  // as read or written, without the "\n" (a "\r" before it stays)
        Kind kind = Kind::Other;
        std::string name;   // section or key, trimmed
        std::string value;  // trimmed
    };
    struct Change {
        bool deleteSection = false;
        std::string section, key, value;
    };
    using Lines = std::list<Line>;
    using LineIt = Lines::iterator;
    // Where a section's lines are, so that a read or a write finds its line without a walk
    // through the file: a file of many keys is written in time that grows with its size.
    struct SectionIndex {
        std::vector<LineIt> headers;                   // every copy's "[...]" line, in order
        std::unordered_map<std::string, LineIt> keys;  // lower-case key: its first line
        LineIt insertAt;  // new keys go before it: after the first copy's last line not blank
    };

    static Line ParseLine(std::string_view text, bool first);
    // Parse that gives up on a text too large for memory (the refusal says so); false then.
    bool ParseWhole(std::string_view text);
    const SectionIndex* FindSection(std::string_view section) const;
    void RebuildIndex();
    void Apply(const Change& change);
    void SetKey(std::string_view section, std::string_view key, std::string_view value);
    void RemoveSection(std::string_view section);

    std::string path_;
    bool existed_ = false;
    std::string refusal_;
    bool crlf_ = false;  // lines end in "\r\n"
    Lines lines_;
    std::unordered_map<std::string, SectionIndex> sections_;  // by lower-case name
    // The section whose new keys go at the very end of the file, which a new section appended
    // there must move; null when there is none.
    SectionIndex* endSection_ = nullptr;
    std::vector<Change> pending_;
};

// One section of a profile file as the parts of the program with keys of their own see it.
// Writes reach the disk at the file's next Flush.
class ProfileFileSection final : public ProfileSection {
  public:
    ProfileFileSection(ProfileFile& file, std::string section)
        : file_(file), section_(std::move(section)) {}

    std::string ReadString(std::string_view key, std::string_view defaultValue) const override;
    void WriteString(std::string_view key, std::string_view value) override;

  private:
    ProfileFile& file_;
    std::string section_;
};

// A whole profile file read from the disk.
struct ProfileText {
    enum class Status : uint8_t { Missing, Read, Refused };
    Status status = Status::Missing;
    std::string text;  // Read
    std::string why;   // Refused: the reason, as a sentence without its full stop
};
// Reads any regular file that can be held in memory with its lines (a quarter of the machine's
// memory at the most).
ProfileText ReadProfileText(const std::string& path);
// Creates the folders on the way to `path` (not `path` itself), private to the user.
bool CreateParentFolders(const std::string& path);

}  // namespace cx
