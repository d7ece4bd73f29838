#pragma once
// The record of what an install wrote, kept in the destination so that an uninstall removes
// exactly that. Each line is written and synced before the thing it names is made, so that
// nothing an interrupted install leaves behind is missing from it; once a file is in place its
// size and digest follow, and an uninstall removes only a file that still matches them.

#include <cstdio>
#include <map>
#include <string>

#include "setup/core/checksum.h"

namespace cxsetup {

inline constexpr const char* kManifestName = ".cantabrix-setup-manifest";
// Written into every menu file the installer makes, with the destination; an uninstall removes
// only menu files that carry it.
inline constexpr const char* kMenuMarker = "X-Cantabrix-Setup-Destination=";

class Manifest {
  public:
    // Appends to the record an earlier install into `destination` left, if there is one, and
    // knows the files that one installed.
    explicit Manifest(std::string destination);
    ~Manifest();
    Manifest(const Manifest&) = delete;
    Manifest& operator=(const Manifest&) = delete;

    // Each returns 0 or the errno of the failed write. Paths inside the destination are given
    // relative to it ("." for the destination itself); the others by their full path.
    int AddDir(const std::string& relative) { return Add("dir", relative); }
    int AddFile(const std::string& relative) { return Add("file", relative); }
    int AddMenu(const std::string& path) { return Add("menu", path); }
    // A folder on the way to the destination, or to a menu file, that the install made.
    int AddAboveDir(const std::string& path) { return Add("above", path); }
    int AddMenuDir(const std::string& path) { return Add("menudir", path); }
    // The file named by an earlier AddFile is in place: its size and digest.
    int AddInstalled(const std::string& relative);

    // Whether the file there now is one an install into this destination wrote, unchanged.
    bool Installed(const std::string& relative) const;

    const std::string& Destination() const { return destination_; }

  private:
    int Add(const char* kind, const std::string& path);
    std::string destination_;
    std::map<std::string, FileDigest> installed_;
    FILE* file_ = nullptr;
};

// Removes what the manifest in `destination` names, the manifest itself, the destination and
// the folders above it and around the menu files when the install made them and they are
// empty. A file is removed only where it is inside the destination (its folder resolved as the
// install resolved it) and still what the install wrote; anything else is left and named.
// Progress and problems go to `out`; 0 when everything named was removed, 1 when there was no
// manifest, 2 when something stayed.
int Uninstall(const std::string& destination, FILE* out);

}  // namespace cxsetup
