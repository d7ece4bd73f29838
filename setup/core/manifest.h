#pragma once
// The record of what an install wrote, kept in the destination so that an uninstall removes
// exactly that. Each line is written and synced before the thing it names is made, so that
// nothing an interrupted install leaves behind is missing from it.

#include <cstdio>
#include <string>

namespace cxsetup {

inline constexpr const char* kManifestName = ".cantabrix-setup-manifest";
// Written into every menu file the installer makes, with the destination; an uninstall removes
// only menu files that carry it.
inline constexpr const char* kMenuMarker = "X-Cantabrix-Setup-Destination=";

class Manifest {
  public:
    explicit Manifest(std::string destination) : destination_(std::move(destination)) {}
    ~Manifest();
    Manifest(const Manifest&) = delete;
    Manifest& operator=(const Manifest&) = delete;

    // Each returns 0 or the errno of the failed write. Paths inside the destination are given
    // relative to it ("." for the destination itself); menu files by their full path.
    int AddDir(const std::string& relative) { return Add("dir", relative); }
    int AddFile(const std::string& relative) { return Add("file", relative); }
    int AddMenu(const std::string& path) { return Add("menu", path); }

    const std::string& Destination() const { return destination_; }

  private:
    int Add(const char* kind, const std::string& path);
    std::string destination_;
    FILE* file_ = nullptr;
};

// Removes what the manifest in `destination` names, the manifest itself, and the destination
// when the install made it. Progress and problems go to `out`; 0 when everything named was
// removed, 1 when there was no manifest, 2 when something stayed.
int Uninstall(const std::string& destination, FILE* out);

}  // namespace cxsetup
