#pragma once
// The desktop program's own numbered texts: the status texts of the windows (1 to 10), the
// status-line help of the menus (100 to 207) and of the window menus (61440 to 61744). Every
// other number is the song model's table.

#include <cstdint>
#include <optional>
#include <string_view>

namespace cx::ui {

// Status texts of the MDI children.
enum StatusTextId : uint32_t {
    StatusTrackList = 1,
    StatusSongView = 2,
    StatusEventList = 3,
    StatusPianoRoll = 4,
    StatusAuditionPatches = 7,
    StatusStepRecord = 8,
    StatusStepRecording = 9,
    StatusKeyboard = 10,
};

// Window menu items of the desktop's window menus.
enum SystemMenuId : uint32_t {
    SysSize = 61440,
    SysMove = 61456,
    SysMinimize = 61472,
    SysMaximize = 61488,
    SysNextWindow = 61504,
    SysPreviousWindow = 61520,
    SysClose = 61536,
    SysRestore = 61728,
    SysTaskList = 61744,
};

std::optional<std::string_view> LoadUiString(uint32_t id);

}  // namespace cx::ui
