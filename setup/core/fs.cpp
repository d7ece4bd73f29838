/*
 * Answers questions about paths and the file system, and copies a single file by way of a
 * temporary name beside its target. The functions share no state; an answer holds for the moment
 * of the call, so callers ask again when time has passed. Those built on stat and realpath follow
 * symbolic links, while those built on lstat or O_NOFOLLOW look at the link itself, and the two
 * kinds cannot be swapped. CopyFile turns errno values into message numbers, and
 * CreateErrorMessage offers part of that mapping to other code.
 */
#include "setup/core/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cxsetup {

std::string JoinDir(const std::string& root, const std::string& relative) {
    if (relative == ".") return root;
    if (!root.empty() && root.back() == '/') return root + relative;
    return root + "/" + relative;
}

std::string ExpandDefDir(const std::string& defDir, const char* home, bool root) {
    const bool tilde = defDir == "~" || defDir.rfind("~/", 0) == 0;
    if (!tilde) return defDir;
    // 8 is the length of "~/.local", so the slash after it stays and starts the absolute path.
    // This comes before the test of home, which root does not need here.
    if (root && defDir.rfind("~/.local/", 0) == 0) return defDir.substr(8);
    // Without an absolute home the text stays as it is, tilde included, instead of turning into a
    // relative path.
    if (!home || home[0] != '/') return defDir;
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + defDir.substr(1);
}

std::string FullPath(const std::string& entry) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(entry, ec);
    if (ec) p = entry;
    // Normalizing keeps a trailing slash, which the loop below removes; the size test saves "/"
    // itself.
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

long FreeKilobytes(const std::string& path, std::string* mountPoint) {
    std::filesystem::path p = path;
    struct stat st {};
    while (stat(p.c_str(), &st) != 0) {
        // The parent of "/" is "/" again, so without this test the climb would not end.
        if (!p.has_parent_path() || p.parent_path() == p) return -1;
        p = p.parent_path();
    }
    struct statvfs vfs {};
    if (statvfs(p.c_str(), &vfs) != 0) return -1;
    if (mountPoint) {
        std::filesystem::path m = p;
        // Climbs while the parent is on the same device. The last folder before the device number
        // changes is the mount point.
        while (m.has_parent_path() && m.parent_path() != m) {
            struct stat up {};
            if (stat(m.parent_path().c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
            m = m.parent_path();
        }
        *mountPoint = m.string();
    }
    // f_bavail leaves out blocks reserved for root, and f_frsize is the unit it counts in. Both
    // are widened first so that the product does not overflow a 32-bit long.
    const unsigned long long bytes = static_cast<unsigned long long>(vfs.f_bavail) *
                                     static_cast<unsigned long long>(vfs.f_frsize);
    const unsigned long long kb = bytes / 1024;
    return kb > static_cast<unsigned long long>(LONG_MAX) ? LONG_MAX : static_cast<long>(kb);
}

int EnterOrCreateDir(const std::string& path, bool* created) {
    *created = false;
    struct stat st {};
    // stat follows links, so a link to a folder counts as entered. A caller that must stay below
    // some folder has to check with ResolvesInside afterwards.
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (mkdir(path.c_str(), 0755) != 0) return errno;
    *created = true;
    return 0;
}

std::string ResolvedPath(const std::string& path) {
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? std::string(real) : std::string();
}

bool IsSymbolicLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool ResolvesInside(const std::string& root, const std::string& path) {
    char base[PATH_MAX], real[PATH_MAX];
    if (!realpath(root.c_str(), base) || !realpath(path.c_str(), real)) return false;
    const std::string b = base, r = real;
    if (r == b) return true;
    // The character after the common part must be a slash, or "/opt/cxtra" would pass as inside
    // "/opt/cx". A base of "/" already ends in one.
    return r.size() > b.size() && r.compare(0, b.size(), b) == 0 &&
           (b == "/" || r[b.size()] == '/');
}

bool FileInUse(const std::string& path) {
    struct stat target {};
    if (stat(path.c_str(), &target) != 0) return false;
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool inUse = false;
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const std::string base = std::string("/proc/") + e->d_name;
        struct stat exe {};
        // Device and inode are compared, not names, so a program started through another hard link
        // or a symbolic link is found too.
        if (stat((base + "/exe").c_str(), &exe) == 0 && exe.st_dev == target.st_dev &&
            exe.st_ino == target.st_ino) {
            inUse = true;
            break;
        }
        // Libraries: each mapping names its device (hex major:minor) and inode.
        std::ifstream maps(base + "/maps");
        std::string line;
        while (!inUse && std::getline(maps, line)) {
            std::istringstream fields(line);
            std::string range, perms, offset, dev;
            unsigned long long inode = 0;
            // Inode numbers repeat between file systems, so a match here still needs the device
            // check below. Anonymous mappings have inode 0 and drop out.
            if (!(fields >> range >> perms >> offset >> dev >> inode) || inode != target.st_ino)
                continue;
            unsigned major = 0, minor = 0;
            if (std::sscanf(dev.c_str(), "%x:%x", &major, &minor) == 2 &&
                makedev(major, minor) == target.st_dev)
                inUse = true;
        }
        if (inUse) break;
    }
    closedir(proc);
    return inUse;
}

std::string ProgramFolder() {
    char self[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string path(self, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

std::string TemporaryName(const std::string& target) {
    const size_t slash = target.rfind('/');
    // Without a slash, rfind gives npos and npos + 1 wraps to 0: "b.txt" becomes
    // ".b.txt.setup-tmp". With one, the folder is kept, so the later rename stays within one file
    // system.
    return target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".setup-tmp";
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

namespace {

int CreateMessage(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return 1012;
        case ENOMEM:
            return 1018;
        case ETXTBSY:
            return 1010;
        case EBUSY:
            return 1014;
        default:
            return 1015;
    }
}

int WriteMessage(int err) {
    // Once the file is open, a refusal has its own message; the same errno at creation ends up as
    // 1015.
    if (err == EACCES || err == EPERM) return 1013;
    return CreateMessage(err);
}

CopyResult Failed(int message) {
    CopyResult r;
    r.message = message;
    return r;
}

}  // namespace

int CreateErrorMessage(int err) {
    return CreateMessage(err);
}

CopyResult CopyFile(const std::string& source, const std::string& target) {
    const int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        CopyResult r;
        r.sourceUnreadable = true;
        return r;
    }
    struct stat src {};
    // Asked of the open descriptor, so the file that is checked is the very one that is read.
    if (fstat(in, &src) != 0 || !S_ISREG(src.st_mode)) {
        close(in);
        CopyResult r;
        r.sourceUnreadable = true;
        return r;
    }
    struct stat old {};
    if (lstat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            close(in);
            return Failed(1016);
        }
        if (S_ISREG(old.st_mode)) {
            // rename needs rights on the folder and would replace a read-only file without
            // complaint, so its mode has to be looked at here.
            if (!(old.st_mode & S_IWUSR)) {
                close(in);
                return Failed(1021);
            }
            const int probe = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (probe < 0) {
                close(in);
                return Failed(1020);
            }
            close(probe);
        }
    }
    const std::string temp = TemporaryName(target);
    unlink(temp.c_str());  // one left by an earlier run that was stopped
    // O_EXCL refuses a name that exists, links included, and 0600 keeps the unfinished copy
    // private until it gets its final mode.
    const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int err = errno;
        close(in);
        return Failed(CreateMessage(err));
    }
    int err = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // -1 is no errno value; it marks a failed read, which is reported as an unreadable
            // source and not as a write error.
            err = -1;
            break;
        }
        if (got == 0) break;
        ssize_t done = 0;
        // write may take fewer bytes than it was given, so the rest is offered again.
        while (done < got) {
            const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                err = errno;
                break;
            }
            done += put;
        }
        if (err) break;
    }
    // The data must be on the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (!err && fsync(out) != 0) err = errno;
    if (!err) {
        // The mask drops the setuid, setgid and sticky bits. The dates follow after the last
        // write, which would otherwise change them again.
        fchmod(out, src.st_mode & 0777);
        const timespec times[2] = {src.st_atim, src.st_mtim};
        futimens(out, times);
    }
    if (close(out) != 0 && !err) err = errno;
    close(in);
    if (err == -1) {
        unlink(temp.c_str());
        CopyResult r;
        r.sourceUnreadable = true;
        return r;
    }
    if (err) {
        unlink(temp.c_str());
        return Failed(WriteMessage(err));
    }
    // rename swaps the file in one step: others see the old file or the complete new one, and on
    // failure the old one is still there.
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int why = errno;
        unlink(temp.c_str());
        if (why == ETXTBSY) return Failed(1010);
        if (why == EISDIR || why == ENOTEMPTY || why == EBUSY) return Failed(1016);
        if (why == ENOSPC || why == EDQUOT) return Failed(1012);
        return Failed(1017);
    }
    return CopyResult{true, false, 0};
}

}  // namespace cxsetup
