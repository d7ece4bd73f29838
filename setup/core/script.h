#pragma once
// The installation script SETUP.INF: sections of lines, read into fixed tables whose limits are
// part of the format. Anything that would not fit, and any path that would leave the folder it
// is relative to, is refused with the line it is on.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cxsetup {

inline constexpr size_t kScriptBufferSize = 20480;
inline constexpr size_t kLineLimit = 102;
inline constexpr size_t kMaxDisks = 15;
inline constexpr size_t kMaxDirs = 25;
inline constexpr size_t kMaxFiles = 250;
inline constexpr size_t kMaxPmItems = 20;
inline constexpr size_t kLabelLimit = 50;
inline constexpr size_t kPathLimit = 260;
inline constexpr size_t kDescriptionLimit = 30;
inline constexpr size_t kNameLimit = 14;
inline constexpr size_t kPmFileLimit = 60;
inline constexpr size_t kPmTitleLimit = 50;

struct DiskEntry {
    long number = 0;
    std::string label;
};

struct DirEntry {
    long number = 0;
    std::string path;  // relative, '/'-separated; "." for the root itself
    int line = 0;
};

struct FileEntry {
    std::string description;
    long disk = 0;
    long srcDir = 0;
    std::string srcName;
    long dstDir = 0;
    std::string dstName;
    bool shared = false;
    std::string installedDir;  // empty until the file is installed
    int line = 0;
};

struct PmItem {
    std::string fileName;
    std::string title;
    long number = 0;
    int line = 0;
};

struct Script {
    std::string appName;
    std::string defDir;
    long spaceNeeded = 0;  // kilobytes
    std::string groupTitle;
    std::string groupFile;
    bool showSubDirCreateStats = false;
    std::vector<DiskEntry> disks;
    std::vector<DirEntry> srcDirs;
    std::vector<DirEntry> dstDirs;
    std::vector<FileEntry> files;
    std::vector<PmItem> pmItems;

    const DirEntry* SrcDir(long number) const;
    const DirEntry* DstDir(long number) const;
    const DiskEntry* Disk(long number) const;
};

struct ScriptResult {
    bool ok = false;
    // 1003 when the section names are wrong; otherwise 0 and `text` says what is wrong.
    int message = 0;
    int line = 0;  // the line at fault, from 1; 0 for the script as a whole
    std::string text;
};

// Parses the script's bytes (CRLF or LF lines). The script is named `scriptName` in refusals.
ScriptResult ParseScript(std::string_view bytes, const std::string& scriptName, Script& script);

// Reads and parses the script file: 1003 when it cannot be opened, a refusal when it does not
// fit the read buffer.
ScriptResult ReadScript(const std::string& path, Script& script);

// Whether a relative path from the script stays inside the folder it is relative to: not
// absolute, no "..", no empty component. Backslashes count as separators and become '/'.
bool NormalizeRelativePath(std::string& path);

}  // namespace cxsetup
