/*
 * Keeps an installation's record as tab-separated lines and, at uninstall, undoes what they name.
 * Manifest appends lines during an install and holds the digests in memory, so it can tell an
 * earlier run's file from the user's own. Uninstall reads the same lines into a Record and hands
 * the entries to a Removal, which checks the disk before it deletes and remembers whether
 * something stayed. The order matters: menu files before their folders, files before the folders
 * that held them, and the record before the destination it lies in.
 */
#include "setup/core/manifest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

#include "setup/core/fs.h"
#include "setup/core/menus.h"
#include "setup/core/script.h"

namespace cxsetup {

namespace {

// What a manifest says, line by line; the last digest of a file counts.
struct Record {
    std::vector<std::string> dirs, files, menus, aboveDirs, menuDirs;
    std::map<std::string, FileDigest> digests;
    std::vector<int> outside;  // lines whose path leads out of the destination
};

// A missing file gives an empty Record, which is what a first install starts from. Lines without a
// tab or of an unknown kind are passed over but still counted, so the numbers in outside match the
// file, starting at 1.
Record ReadRecord(const std::string& manifestPath) {
    Record r;
    std::ifstream in(manifestPath, std::ios::binary);
    std::set<std::string> files;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string kind = line.substr(0, tab);
        std::string path = line.substr(tab + 1);
        if (kind == "menu") r.menus.push_back(path);
        if (kind == "menudir") r.menuDirs.push_back(path);
        if (kind == "above") r.aboveDirs.push_back(path);
        if (kind != "dir" && kind != "file" && kind != "sum") continue;
        FileDigest digest;
        if (kind == "sum") {
            // sum, size, digest, path
            const size_t second = path.find('\t'), third = path.find('\t', second + 1);
            // With the tabs shown as spaces, "sum 12 ab bin/x" leaves "12 ab bin/x" here: second
            // is 2 and third is 5, giving size 12, digest "ab" and path "bin/x". The path comes
            // last, so it may itself hold a tab.
            if (second == std::string::npos || third == std::string::npos) continue;
            digest.size = std::strtoull(path.substr(0, second).c_str(), nullptr, 10);
            digest.sha256 = path.substr(second + 1, third - second - 1);
            path = path.substr(third + 1);
        }
        if (!NormalizeRelativePath(path)) {
            r.outside.push_back(number);
            continue;
        }
        if (kind == "dir") r.dirs.push_back(path);
        // A second install appends the same file again; the set keeps one entry, so File tries and
        // reports it once.
        if (kind == "file" && files.insert(path).second) r.files.push_back(path);
        if (kind == "sum") r.digests[path] = digest;
    }
    return r;
}

// The character after the destination is part of the match; without it /opt/app would also claim
// the menu files of /opt/app2. A line break ends the marker in the desktop files, " -->" in the
// XML comment of the .menu file.
bool CarriesMarker(const std::string& path, const std::string& destination) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find(std::string(kMenuMarker) + destination + "\n") != std::string::npos ||
           text.find(std::string(kMenuMarker) + destination + " -->") != std::string::npos;
}

// "/opt/app" is below "/opt" because the character at 4 is a slash; "/optional" is not, and
// neither is "/opt" itself.
bool IsBelow(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// An empty folder the install made goes; one that holds anything else stays without a word,
// since what is in it is not the installation's.
void RemoveIfEmpty(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) rmdir(path.c_str());
}

// Each refusal or failure clears everything_, and nothing sets it again. Menu has to run for the
// menu files before MenuDirs, which knows its folders only through menuFolders_.
class Removal {
  public:
    Removal(std::string destination, FILE* out) : destination_(std::move(destination)), out_(out) {}

    void Leave(const std::string& path, const char* why) {
        std::fprintf(out_, "%s: %s; left alone.\n", path.c_str(), why);
        everything_ = false;
    }

    void Problem(const std::string& path, int err, const char* then) {
        std::fprintf(out_, "%s: %s%s.\n", path.c_str(), std::strerror(err), then);
        everything_ = false;
    }

    // A file goes only from inside the destination, reached the way the install reached it,
    // and only while it is the file the install wrote.
    void File(const std::string& relative, const Record& record) {
        const std::string full = JoinDir(destination_, relative);
        const size_t slash = full.rfind('/');
        const std::string folder = full.substr(0, slash), name = full.substr(slash + 1);
        if (!Exists(folder)) return;
        if (!ResolvesInside(destination_, folder)) {
            Leave(full, "its folder leads out of the destination through a symbolic link");
            return;
        }
        // The tests and the unlink below use the resolved folder, the one just found to be inside
        // the destination.
        const std::string at = ResolvedPath(folder) + "/" + name;
        struct stat st {};
        const std::string temporary = TemporaryName(at);
        // An interrupted write can leave its temporary copy although the file itself never
        // arrived, so this comes before the early returns.
        if (lstat(temporary.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(temporary.c_str());
        if (lstat(at.c_str(), &st) != 0) return;
        if (!S_ISREG(st.st_mode)) {
            Leave(full, "not a plain file, so not the file Setup installed");
            return;
        }
        const auto recorded = record.digests.find(relative);
        // A "file" line without a "sum" line shows that the file was announced, not that it was
        // put in place, so whatever is there stays.
        if (recorded == record.digests.end()) {
            Leave(full, "Setup did not install this file");
            return;
        }
        const std::optional<FileDigest> now = DigestFile(at);
        if (!now || !(*now == recorded->second)) {
            Leave(full, "changed since Setup installed it");
            return;
        }
        if (unlink(at.c_str()) != 0 && errno != ENOENT) Problem(full, errno, "");
    }

    // A folder recorded twice does no harm: the second time lstat finds nothing. rmdir refuses a
    // folder with contents, so one holding other files stays and is reported.
    void Dir(const std::string& relative) {
        const std::string full = JoinDir(destination_, relative);
        struct stat st {};
        if (lstat(full.c_str(), &st) != 0) return;
        if (!S_ISDIR(st.st_mode) || !ResolvesInside(destination_, full)) {
            Leave(full, "not the folder Setup made");
            return;
        }
        if (rmdir(full.c_str()) != 0) Problem(full, errno, "; left in place");
    }

    void Menu(const std::string& path) {
        if (!Exists(path)) return;
        if (!CarriesMarker(path, destination_)) {
            std::fprintf(out_, "%s: not made by this installation; left alone.\n", path.c_str());
            everything_ = false;
            return;
        }
        if (unlink(path.c_str()) != 0) Problem(path, errno, "");
        menuFolders_.insert(path.substr(0, path.rfind('/')));
    }

    // The folders the install made for its menu files: only ones that held such a file. The
    // desktop database in a folder that is otherwise empty was made for the installation's
    // entries and goes with it.
    void MenuDirs(const std::vector<std::string>& made) {
        // Parents are recorded before their subfolders, so going backwards empties a folder before
        // its own turn comes. A recorded "share" counts as ours once a menu file was found in
        // "share/applications".
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            const bool ours =
                std::any_of(menuFolders_.begin(), menuFolders_.end(),
                            [&](const std::string& f) { return f == *it || IsBelow(f, *it); });
            if (!ours) continue;
            const std::string cache = *it + "/mimeinfo.cache";
            // The cache is deleted only after a first rmdir has failed. If the folder still cannot
            // go, other entries live there and need the database built again.
            if (rmdir(it->c_str()) != 0 && Exists(cache)) {
                unlink(cache.c_str());
                if (rmdir(it->c_str()) != 0) RefreshDesktopDatabase(*it);
            }
        }
        for (const std::string& folder : menuFolders_)
            if (Exists(folder)) RefreshDesktopDatabase(folder);
    }

    bool Everything() const { return everything_; }

  private:
    std::string destination_;
    FILE* out_;
    bool everything_ = true;
    std::set<std::string> menuFolders_;
};

}  // namespace

// This only reads. The first Add opens the file for writing, so a Manifest that adds nothing
// creates none.
Manifest::Manifest(std::string destination) : destination_(std::move(destination)) {
    installed_ = ReadRecord(JoinDir(destination_, kManifestName)).digests;
}

Manifest::~Manifest() {
    if (file_) std::fclose(file_);
}

int Manifest::Add(const char* kind, const std::string& path) {
    if (!file_) {
        // Append mode keeps the earlier lines and creates the file but not its folder, so the
        // destination must exist by the first Add.
        file_ = std::fopen(JoinDir(destination_, kManifestName).c_str(), "ae");
        if (!file_) return errno;
    }
    // The line must be on disk before 0 is returned, since callers then make the thing it names.
    // EIO stands in when errno is 0, so that a failure cannot look like success.
    if (std::fprintf(file_, "%s\t%s\n", kind, path.c_str()) < 0 || std::fflush(file_) != 0 ||
        fsync(fileno(file_)) != 0)
        return errno ? errno : EIO;
    return 0;
}

// Call this once the file has its final content, because the digest is read back from the disk.
int Manifest::AddInstalled(const std::string& relative) {
    const std::optional<FileDigest> digest = DigestFile(JoinDir(destination_, relative));
    if (!digest) return EIO;
    installed_[relative] = *digest;
    return Add("sum", std::to_string(digest->size) + "\t" + digest->sha256 + "\t" + relative);
}

bool Manifest::Installed(const std::string& relative) const {
    const auto recorded = installed_.find(relative);
    if (recorded == installed_.end()) return false;
    const std::optional<FileDigest> now = DigestFile(JoinDir(destination_, relative));
    return now && *now == recorded->second;
}

int Uninstall(const std::string& destinationEntry, FILE* out) {
    // CarriesMarker compares the destination as text, so this has to give the spelling the install
    // wrote into the menu files.
    const std::string destination = FullPath(destinationEntry);
    const std::string manifestPath = JoinDir(destination, kManifestName);
    if (!std::ifstream(manifestPath, std::ios::binary)) {
        std::fprintf(out, "%s: no installation record there; nothing was removed.\n",
                     manifestPath.c_str());
        return 1;
    }
    const Record record = ReadRecord(manifestPath);
    Removal removal(destination, out);
    for (const int line : record.outside) {
        std::fprintf(out, "%s line %d: a path outside the destination; left alone.\n",
                     kManifestName, line);
    }
    for (const std::string& menu : record.menus) removal.Menu(menu);
    removal.MenuDirs(record.menuDirs);
    for (const std::string& file : record.files) removal.File(file, record);
    bool madeDestination = false;
    for (auto it = record.dirs.rbegin(); it != record.dirs.rend(); ++it) {
        // "." is the destination itself, which still holds the record and has to wait until that
        // is gone.
        if (*it == ".")
            madeDestination = true;
        else
            removal.Dir(*it);
    }
    // The record goes even when something stayed, so a second run finds none and returns 1.
    unlink(manifestPath.c_str());
    if (madeDestination) {
        if (rmdir(destination.c_str()) != 0 && errno != ENOENT)
            removal.Problem(destination, errno, "; left in place");
        // Only the folders on the way to this destination.
        for (auto it = record.aboveDirs.rbegin(); it != record.aboveDirs.rend(); ++it)
            if (IsBelow(destination, *it)) RemoveIfEmpty(*it);
    }
    const bool everything = removal.Everything() && record.outside.empty();
    std::fprintf(out, "%s: Cantabrix Professional has been removed%s.\n", destination.c_str(),
                 everything ? "" : ", except what is named above");
    return everything ? 0 : 2;
}

}  // namespace cxsetup
