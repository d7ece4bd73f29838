#pragma once
// The program group as freedesktop menu entries: a submenu (a .menu file merged into the
// applications menu and its .directory entry) holding one desktop entry per installed item.

#include <string>
#include <vector>

namespace cxsetup {

class Manifest;
struct Script;

// Where menus are read: for a user $XDG_DATA_HOME and $XDG_CONFIG_HOME (~/.local/share,
// ~/.config), for root the first of $XDG_DATA_DIRS and $XDG_CONFIG_DIRS (/usr/local/share,
// /etc/xdg).
struct MenuPlaces {
    std::string dataDir;
    std::string configDir;
};
MenuPlaces MenuPlacesFromEnvironment(bool root);

// The text of a desktop entry's Exec key that runs `path` with no arguments.
std::string QuoteExec(const std::string& path);

// One item as it will be written.
struct MenuItem {
    std::string title;
    std::string path;  // the installed file
};

// The items whose file was installed, in the script's order; others are passed over.
std::vector<MenuItem> InstalledMenuItems(const Script& script);

// Writes the group and its items, each file recorded in the manifest before it is made.
// `progress` is told the item being added. False at the first file that cannot be written.
class MenuProgress {
  public:
    virtual ~MenuProgress() = default;
    virtual void Item(int index, int total) = 0;
};
bool WriteMenus(const Script& script, const MenuPlaces& places, Manifest& manifest,
                MenuProgress* progress);

// Runs update-desktop-database on the folder when the tool is installed.
void RefreshDesktopDatabase(const std::string& applicationsFolder);

}  // namespace cxsetup
