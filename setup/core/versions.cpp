/*
 * Decides whether a new file may take the place of an installed one. Text from a sidecar file is
 * parsed into a record, two version strings are compared number by number, and modification times
 * yield an Age; the verdict is drawn from both records and that Age. The functions share no state
 * and change no file: the caller passes the results of one on to the next.
 */
#include "setup/core/versions.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace cxsetup {

// Lines without '=' and unknown keys are skipped, and a repeated key keeps its last value. Nothing
// is trimmed, so "FileVersion = 1" does not set FileVersion.
std::optional<VersionRecord> ParseVersionRecord(const std::string& text) {
    VersionRecord r;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "FileVersion")
            r.fileVersion = value;
        else if (key == "FileType")
            r.fileType = value;
        else if (key == "Language")
            r.language = value;
        else if (key == "CodePage")
            r.codePage = value;
    }
    if (r.fileVersion.empty()) return std::nullopt;
    return r;
}

std::optional<VersionRecord> ReadVersionRecord(const std::string& path) {
    std::ifstream in(path + kVersionSuffix, std::ios::binary);
    if (!in) return std::nullopt;
    // A single read of at most 4096 bytes; what lies beyond is ignored. A shorter file fails the
    // read, yet gcount still tells how many bytes arrived.
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return ParseVersionRecord(text);
}

// A missing part counts as 0 and characters other than digits are dropped: "1.10" is newer than
// "1.9", and "2" equals "2.0".
int CompareVersions(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        unsigned long x = 0, y = 0;
        for (; i < a.size() && a[i] != '.'; ++i)
            if (a[i] >= '0' && a[i] <= '9') x = x * 10 + static_cast<unsigned long>(a[i] - '0');
        for (; j < b.size() && b[j] != '.'; ++j)
            if (b[j] >= '0' && b[j] <= '9') y = y * 10 + static_cast<unsigned long>(b[j] - '0');
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    return 0;
}

Age CompareAge(const std::string& newFile, const std::string& installedFile) {
    struct stat n {
    }, o{};
    if (stat(newFile.c_str(), &n) != 0) return Age::NoFile;
    if (stat(installedFile.c_str(), &o) != 0) return Age::New;
    if (n.st_mtim.tv_sec != o.st_mtim.tv_sec)
        return n.st_mtim.tv_sec > o.st_mtim.tv_sec ? Age::Newer : Age::Older;
    if (n.st_mtim.tv_nsec != o.st_mtim.tv_nsec)
        return n.st_mtim.tv_nsec > o.st_mtim.tv_nsec ? Age::Newer : Age::Older;
    return Age::Equal;
}

VersionVerdict DecideVersion(const std::optional<VersionRecord>& source,
                             const std::optional<VersionRecord>& installed, Age age) {
    if (age == Age::New || age == Age::NoFile) return {};
    bool older = false, language = false, codePage = false, type = false, mismatch = false;
    // A source with a record over an installed file without one matches no branch, so it is let
    // through whatever its date.
    if (source && installed) {
        const int order = CompareVersions(source->fileVersion, installed->fileVersion);
        // The version outranks the date, which decides only between equal versions.
        older = order < 0 || (order == 0 && age == Age::Older);
        language = source->language != installed->language;
        codePage = source->codePage != installed->codePage;
        type = source->fileType != installed->fileType;
    } else if (!source && installed) {
        mismatch = true;
    } else if (!source && !installed) {
        older = age == Age::Older;
    }
    // The order in which one reason is named when several hold.
    if (older) return {false, 1023};
    if (language) return {false, 1024};
    if (codePage) return {false, 1025};
    if (type) return {false, 1026};
    if (mismatch) return {false, 1022};
    return {};
}

}  // namespace cxsetup
