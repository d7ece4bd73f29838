/*
 * Writes a program group into the desktop's menus: a .directory file that names the group, a .menu
 * file that merges it into the applications menu, and one .desktop entry for each installed item.
 * The three kinds hang together through the slug of the group title and a category made from it.
 * WriteFile puts them in place and tells the Manifest of each folder and file beforehand, so an
 * uninstall finds them after a failure halfway. The desktop database is refreshed last, when the
 * entries are there.
 */
#include "setup/core/menus.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "setup/core/fs.h"
#include "setup/core/manifest.h"
#include "setup/core/script.h"

extern char** environ;

namespace cxsetup {

namespace {

// For "/opt/share:/usr/share" this gives "/opt/share". Only the first entry is looked at: if it is
// empty or relative, the fallback is used even when a later one would do.
std::string FirstOf(const char* list, const char* fallback) {
    if (!list || !*list) return fallback;
    std::string s = list;
    const size_t colon = s.find(':');
    if (colon != std::string::npos) s.resize(colon);
    return s.empty() || s[0] != '/' ? fallback : s;
}

// A relative value counts as unset, as the XDG base directory rules ask.
std::string UserDir(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] == '/' ? home : "/") + "/" + underHome;
}

// The group's file names come from its title: letters and digits, the rest as '-'.
std::string Slug(const std::string& title) {
    // "Tools & Utilities 2.0" becomes "tools-utilities-2-0": a run of other characters gives one
    // '-', and none at either end. Titles that differ only in such characters share a slug, and so
    // the same files.
    std::string slug;
    for (unsigned char c : title) {
        if (std::isalnum(c))
            slug += static_cast<char>(std::tolower(c));
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug.empty() ? "setup-group" : slug;
}

std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A desktop entry value may not hold a line break; the script's lines have none, but a title
// is user data all the same.
std::string EntryValue(const std::string& s) {
    // A CR LF pair comes out as one escaped line break, since the CR is dropped. Without this, the
    // rest of a title could start a new key in the entry.
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            continue;
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// Each level that is missing is recorded before it is made, so that an uninstall can take
// away the folders that were made for the menus alone.
bool MakeDirs(Manifest& manifest, const std::string& path) {
    // For "/a/b" the parts tried are "/a" and then "/a/b", so parents are recorded first;
    // Removal::MenuDirs relies on that order. stat follows symbolic links, so a link to a folder
    // is accepted as a level.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        struct stat st {};
        if (stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        if (manifest.AddMenuDir(part) != 0 || mkdir(part.c_str(), 0755) != 0) return false;
    }
    return true;
}

// The folders come first, then the record line, then the file. The text goes to a temporary name
// and is renamed, so a desktop that reads the menus meanwhile sees the old file or the whole new
// one.
bool WriteFile(Manifest& manifest, const std::string& path, const std::string& text) {
    if (!MakeDirs(manifest, path.substr(0, path.rfind('/')))) return false;
    if (manifest.AddMenu(path) != 0) return false;
    const std::string temp = TemporaryName(path);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing here brings a full disk to light while the stream can still be tested; the
        // destructor would swallow the error.
        out.flush();
        if (!out) {
            unlink(temp.c_str());
            return false;
        }
    }
    // The mode is set whatever the umask was, so that other users can read a group installed for
    // the whole system.
    chmod(temp.c_str(), 0644);
    if (rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Only the owner's execute bit counts, and symbolic links are followed.
bool Executable(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

}  // namespace

MenuPlaces MenuPlacesFromEnvironment(bool root) {
    if (root)
        return {FirstOf(std::getenv("XDG_DATA_DIRS"), "/usr/local/share"),
                FirstOf(std::getenv("XDG_CONFIG_DIRS"), "/etc/xdg")};
    return {UserDir("XDG_DATA_HOME", ".local/share"), UserDir("XDG_CONFIG_HOME", ".config")};
}

// Exec values are unescaped twice, as a string and then as a quoted argument, so a dollar sign
// gets two backslashes: a$b is written a\\$b. A percent sign would start a field code and is
// doubled.
std::string QuoteExec(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

std::vector<MenuItem> InstalledMenuItems(const Script& script) {
    std::vector<MenuItem> items;
    for (const PmItem& item : script.pmItems) {
        for (const FileEntry& f : script.files) {
            if (!EqualNoCase(f.dstName, item.fileName)) continue;
            if (!f.installedDir.empty())
                items.push_back({item.title, JoinDir(f.installedDir, f.dstName)});
            // The first file entry with the name decides, installed or not; an item whose file was
            // not installed gets no menu entry.
            break;
        }
    }
    return items;
}

bool WriteMenus(const Script& script, const MenuPlaces& places, Manifest& manifest,
                MenuProgress* progress) {
    const std::string slug = Slug(script.groupTitle);
    // The .menu file includes this category and the entries carry it; if the two differed, the
    // group would be empty.
    const std::string category = "X-" + slug;
    // CarriesMarker looks for exactly this text followed by a line break or " -->", so a change to
    // the layout here has to be made there too.
    const std::string marker = std::string(kMenuMarker) + manifest.Destination();
    // The group's and the items' icon: the first picture that was installed.
    std::string icon;
    for (const FileEntry& f : script.files) {
        const std::string n = f.dstName;
        if (!f.installedDir.empty() && n.size() > 4 &&
            (n.compare(n.size() - 4, 4, ".svg") == 0 || n.compare(n.size() - 4, 4, ".png") == 0)) {
            icon = JoinDir(f.installedDir, n);
            break;
        }
    }
    const std::string directory =
        "[Desktop Entry]\nType=Directory\nName=" + EntryValue(script.groupTitle) + "\n" +
        (icon.empty() ? "" : "Icon=" + EntryValue(icon) + "\n") + marker + "\n";
    if (!WriteFile(manifest, places.dataDir + "/desktop-directories/" + slug + ".directory",
                   directory))
        return false;
    const std::string menu = "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>" +
                             XmlEscape(script.groupTitle) + "</Name>\n    <Directory>" + slug +
                             ".directory</Directory>\n    <Include>\n"
                             "      <Category>" +
                             category +
                             "</Category>\n    </Include>\n  </Menu>\n</Menu>\n"
                             "<!-- " +
                             XmlEscape(marker) + " -->\n";
    if (!WriteFile(manifest, places.configDir + "/menus/applications-merged/" + slug + ".menu",
                   menu))
        return false;

    const std::vector<MenuItem> items = InstalledMenuItems(script);
    const std::string applications = places.dataDir + "/applications";
    for (size_t i = 0; i < items.size(); ++i) {
        // Three items report 0, 1 and 2 of 3, and the call after the loop 3 of 3. With no items
        // that call reports 0 of 0, so a receiver must not divide by the total.
        if (progress) progress->Item(static_cast<int>(i), static_cast<int>(items.size()));
        const MenuItem& item = items[i];
        // A program runs itself; anything else opens with what the desktop opens it with.
        const std::string exec =
            Executable(item.path) ? QuoteExec(item.path) : "xdg-open " + QuoteExec(item.path);
        const std::string entry =
            "[Desktop Entry]\nType=Application\nName=" + EntryValue(item.title) + "\nExec=" + exec +
            "\n" + (icon.empty() ? "" : "Icon=" + EntryValue(icon) + "\n") +
            "Terminal=false\nCategories=" + category + ";\n" + marker + "\n";
        // Numbers follow the installed items, not the script's: if the second of three was passed
        // over, the third gets "-2".
        if (!WriteFile(manifest,
                       applications + "/" + slug + "-" + std::to_string(i + 1) + ".desktop", entry))
            return false;
    }
    if (progress) progress->Item(static_cast<int>(items.size()), static_cast<int>(items.size()));
    RefreshDesktopDatabase(applications);
    return true;
}

void RefreshDesktopDatabase(const std::string& applicationsFolder) {
    // A fixed tool with a folder as its one argument; never a shell.
    char tool[] = "update-desktop-database";
    std::string folder = applicationsFolder;
    char* argv[] = {tool, folder.data(), nullptr};
    pid_t pid = 0;
    // A missing tool is no error: the menu files stand without the refresh.
    if (posix_spawnp(&pid, tool, nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    // Waiting leaves no zombie behind and lets the tool finish before the caller goes on; a wait
    // broken off by a signal is taken up again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace cxsetup
