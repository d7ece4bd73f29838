/*
 * Keeps the record of an install and undoes the install from it. Add appends one line for each
 * directory, file or menu file and forces it to disk; Uninstall reads those lines back, deletes
 * files and menu files as it meets them, and removes directories at the end. The record file and
 * the destination folder go last, in that order.
 */
#include "setup/core/manifest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "setup/core/fs.h"
#include "setup/core/menus.h"
#include "setup/core/script.h"

namespace cxsetup {

Manifest::~Manifest() {
    if (file_) std::fclose(file_);
}

// Writes a line such as "file", a tab, "bin/x". The record is opened at the first call, so the
// destination must exist by then. Append mode keeps the lines of an earlier install in the same
// place.
int Manifest::Add(const char* kind, const std::string& path) {
    if (!file_) {
        file_ = std::fopen(JoinDir(destination_, kManifestName).c_str(), "ae");
        if (!file_) return errno;
    }
    // Flushing only hands the line to the system; fsync puts it on the disk, before the caller
    // makes what it names. EIO stands in when errno is 0, because 0 would read as success.
    if (std::fprintf(file_, "%s\t%s\n", kind, path.c_str()) < 0 || std::fflush(file_) != 0 ||
        fsync(fileno(file_)) != 0)
        return errno ? errno : EIO;
    return 0;
}

namespace {

bool CarriesMarker(const std::string& path, const std::string& destination) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The marker must be followed by its line end, or by the comment end used in .menu files.
    // Without that, an uninstall of /opt/x would also accept files made for /opt/xy.
    return text.find(std::string(kMenuMarker) + destination + "\n") != std::string::npos ||
           text.find(std::string(kMenuMarker) + destination + " -->") != std::string::npos;
}

}  // namespace

int Uninstall(const std::string& destinationEntry, FILE* out) {
    const std::string destination = FullPath(destinationEntry);
    const std::string manifestPath = JoinDir(destination, kManifestName);
    std::ifstream in(manifestPath, std::ios::binary);
    if (!in) {
        std::fprintf(out, "%s: no installation record there; nothing was removed.\n",
                     manifestPath.c_str());
        return 1;
    }
    std::vector<std::string> dirs;
    std::vector<std::string> menuFolders;
    bool removedDestination = false, everything = true;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t tab = line.find('\t');
        // A line without a tab, such as one cut short by an interruption, names nothing and is
        // passed over.
        if (tab == std::string::npos) continue;
        const std::string kind = line.substr(0, tab);
        std::string path = line.substr(tab + 1);
        if (kind == "menu") {
            // Only menu files that this install made, wherever the record says they are.
            if (!Exists(path)) continue;
            if (!CarriesMarker(path, destination)) {
                std::fprintf(out, "%s: not made by this installation; left alone.\n", path.c_str());
                everything = false;
                continue;
            }
            if (unlink(path.c_str()) != 0) {
                std::fprintf(out, "%s: %s\n", path.c_str(), std::strerror(errno));
                everything = false;
            }
            menuFolders.push_back(path.substr(0, path.rfind('/')));
            continue;
        }
        // Menu files are recorded by full path and were dealt with above; the other paths must
        // stay relative to the destination.
        if (!NormalizeRelativePath(path)) {
            std::fprintf(out, "%s line %d: a path outside the destination; left alone.\n",
                         kManifestName, number);
            everything = false;
            continue;
        }
        if (kind == "dir") {
            if (path == ".") removedDestination = true;
            else dirs.push_back(path);
            continue;
        }
        if (kind != "file") continue;
        const std::string full = JoinDir(destination, path);
        // An interrupted copy may have left its temporary file behind.
        unlink(TemporaryName(full).c_str());
        // A missing file is no problem: it was recorded before it was copied, and the copy may
        // never have finished.
        if (unlink(full.c_str()) != 0 && errno != ENOENT) {
            std::fprintf(out, "%s: %s\n", full.c_str(), std::strerror(errno));
            everything = false;
        }
    }
    in.close();
    // Parents are recorded before their children, so going backwards removes "a/b" before "a".
    // rmdir refuses a folder that still holds something, which keeps files the user added.
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        const std::string full = JoinDir(destination, *it);
        if (rmdir(full.c_str()) != 0 && errno != ENOENT) {
            std::fprintf(out, "%s: %s; left in place.\n", full.c_str(), std::strerror(errno));
            everything = false;
        }
    }
    // The record is itself in the destination and would keep the rmdir below from succeeding.
    unlink(manifestPath.c_str());
    if (removedDestination && rmdir(destination.c_str()) != 0 && errno != ENOENT) {
        std::fprintf(out, "%s: %s; left in place.\n", destination.c_str(), std::strerror(errno));
        everything = false;
    }
    for (const std::string& folder : menuFolders) RefreshDesktopDatabase(folder);
    std::fprintf(out, "%s: Cantabrix Professional has been removed%s.\n", destination.c_str(),
                 everything ? "" : ", except what is named above");
    return everything ? 0 : 2;
}

}  // namespace cxsetup
