#pragma once
// The main menu as data: every popup with its items, their texts and status-line texts, and the
// Edit menu's labels for each kind of window.

#include <array>
#include <span>
#include <string_view>

namespace cx::ui {

struct MenuItem {
    int id = 0;  // 0: a separator
    std::string_view text;
    std::string_view status;  // empty: the item has no status text
};

struct MenuPopup {
    std::string_view title;
    std::span<const MenuItem> items;
};

std::span<const MenuPopup> MainMenu();

// The labels of items 114 to 119 (Cut, Copy, Paste, New Track, Clear, Delete) for a kind of
// window; New Track keeps its label.
enum class EditLabels { Track, Section, Selection };
std::array<std::string_view, 6> EditMenuLabels(EditLabels kind);

// The status text of a menu command, when it has one.
std::string_view MenuStatusText(int id);

}  // namespace cx::ui
