#pragma once
// What the installer asks of the file system: paths, free space, directories that must stay
// inside the destination, whether a running program holds a file, and one file's copy.

#include <string>

namespace cxsetup {

// root joined with a relative path from the script: "." is the root itself, and a root that
// already ends in '/' gets no second one.
std::string JoinDir(const std::string& root, const std::string& relative);

// "~" and "~/..." from $HOME (and only from there); as root, a folder under "~/.local/" is
// offered at the same place under "/" (~/.local/opt/x becomes /opt/x).
std::string ExpandDefDir(const std::string& defDir, const char* home, bool root);

// The entry turned into a full path: relative to the working directory, "." and ".." resolved
// by the text, no trailing '/'.
std::string FullPath(const std::string& entry);

// Free kilobytes where `path` would be (its nearest existing folder), and the mount point of
// that file system; -1 when nothing can be asked.
long FreeKilobytes(const std::string& path, std::string* mountPoint);

// Enters or creates one directory (not its parents). 0 or an errno.
int EnterOrCreateDir(const std::string& path, bool* created);

// Whether `path` (existing) resolves inside `root` (existing), symbolic links followed.
bool ResolvesInside(const std::string& root, const std::string& path);
// The path with every symbolic link resolved; empty when it does not exist.
std::string ResolvedPath(const std::string& path);
// Whether `path` is a symbolic link itself.
bool IsSymbolicLink(const std::string& path);

// Whether a running program has the file mapped: as its program or as a loaded library.
bool FileInUse(const std::string& path);

// The folder the running program's own file is in, ending in '/'; empty when it cannot be
// found.
std::string ProgramFolder();

// One file's copy: the bytes go to a temporary file beside the target, which is synced, given
// the source's mode and dates and renamed over the target. The temporary file never stays.
struct CopyResult {
    bool ok = false;
    bool sourceUnreadable = false;
    int message = 0;  // 1010 to 1021 when it failed otherwise
};
CopyResult CopyFile(const std::string& source, const std::string& target);

// The message for a file that could not be made: 1012 when the disk is full, else 1015.
int CreateErrorMessage(int err);

// The temporary name CopyFile uses for `target`.
std::string TemporaryName(const std::string& target);

// Whether `path` names an existing file or folder (without following a final link).
bool Exists(const std::string& path);

}  // namespace cxsetup
