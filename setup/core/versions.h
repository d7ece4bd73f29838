#pragma once
// Version checking of our own: every program and library of the distribution carries a version
// record in a sidecar file beside it (NAME.ver, lines of key=value), and what may replace what
// is decided from the records and the files' dates.

#include <optional>
#include <string>

namespace cxsetup {

inline constexpr const char* kVersionSuffix = ".ver";

struct VersionRecord {
    std::string fileVersion;  // dotted decimal numbers
    std::string fileType;     // "program", "library", ...
    std::string language;
    std::string codePage;
};

// The record of the file at `path` (read from path + ".ver"); nothing when there is none or it
// names no FileVersion.
std::optional<VersionRecord> ReadVersionRecord(const std::string& path);
std::optional<VersionRecord> ParseVersionRecord(const std::string& text);

// < 0, 0, > 0 as a is older than, the same as or newer than b, number by number.
int CompareVersions(const std::string& a, const std::string& b);

// The new file against the installed one, by modification date and time.
enum class Age { NoFile, New, Newer, Equal, Older };
Age CompareAge(const std::string& newFile, const std::string& installedFile);

// Why a file may not simply replace the installed one, as the message that says it.
struct VersionVerdict {
    bool install = true;
    int message = 0;  // 1022 to 1026 when not
};

// The installed file is replaced when nothing speaks against it: a source older by version (or,
// at the same version or without records, by date), a different language, code page or type, or
// a source without a record over an installed file with one.
VersionVerdict DecideVersion(const std::optional<VersionRecord>& source,
                             const std::optional<VersionRecord>& installed, Age age);

}  // namespace cxsetup
