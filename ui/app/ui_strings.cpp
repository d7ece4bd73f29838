/*
 * Finds a numbered text by trying three sources in turn: the table here, the menu status texts,
 * then LoadProgramString. The first hit wins, so a number in kTexts hides the same number further
 * on.
 */
#include "ui/app/ui_strings.h"

#include "song/string_table.h"
#include "ui/app/menu_table.h"

namespace cx::ui {

namespace {

struct Entry {
    uint32_t id;
    std::string_view text;
};

constexpr Entry kTexts[] = {
    {1, "Press F1 for Help"},
    {2, "Press F1 for Help"},
    {3, "Press F1 for Help"},
    {4, "Press F1 for Help"},
    {5, "Press F1 for Help"},
    {6, "Press F1 for Help"},
    {7, "Press F1 for Help"},
    {8, "Press F1 for Help"},
    {9, "Press Stop to stop step recording"},
    {10, "Press F1 for Help"},
    {SysSize, "Change the window size"},
    {SysMove, "Change the window position"},
    {SysMinimize, "Reduce the window to an icon"},
    {SysMaximize, "Enlarge the window to full size"},
    {SysNextWindow, "Switch to the next window"},
    {SysPreviousWindow, "Switch to the previous window"},
    {SysClose, "Close Cantabrix Professional"},
    {SysRestore, "Restore the window to normal size"},
    {SysTaskList, "Activate Task List"},
};

}  // namespace

std::optional<std::string_view> LoadUiString(uint32_t id) {
    for (const Entry& entry : kTexts)
        if (entry.id == id) return entry.text;
    // The bound keeps the cast to int from changing the number; larger ones go straight to
    // LoadProgramString.
    if (id <= 0xFFFF) {
        const std::string_view status = MenuStatusText(static_cast<int>(id));
        // An empty status counts as no hit.
        if (!status.empty()) return status;
    }
    return LoadProgramString(id);
}

}  // namespace cx::ui
