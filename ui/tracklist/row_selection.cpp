/*
 * Keeps one selected flag per row plus a caret and an anchor, and turns mouse and key input into
 * changes of these. Each gesture first clears or keeps the flags, then sets new ones through
 * SelectOnly or SelectRange. Shift gestures and drags move the caret but not the anchor, so
 * repeated ones span again from the same row.
 */
#include "ui/tracklist/row_selection.h"

#include <algorithm>

namespace cx::ui {

void RowSelection::SetRows(int rows) {
    rows_ = std::clamp(rows, 0, kMaxTracks);
    // Clearing the flags past the new end keeps rows added later from appearing already selected.
    for (int i = rows_; i < kMaxTracks; ++i) selected_[i] = false;
    caret_ = Clamp(caret_);
    anchor_ = Clamp(anchor_);
}

int RowSelection::Clamp(int row) const {
    return std::clamp(row, 0, std::max(0, rows_ - 1));
}

int RowSelection::Count() const {
    return static_cast<int>(std::count(selected_.begin(), selected_.begin() + rows_, true));
}

int RowSelection::NextSelected(int after) const {
    for (int i = std::max(after + 1, 0); i < rows_; ++i)
        if (selected_[i]) return i;
    return -1;
}

void RowSelection::Select(int row, bool on) {
    if (Inside(row)) selected_[row] = on;
}

void RowSelection::SelectOnly(int row) {
    Clear();
    Select(row, true);
    caret_ = anchor_ = Clamp(row);
}

void RowSelection::SetCaret(int row) {
    caret_ = Clamp(row);
}

void RowSelection::SelectRange(int from, int to) {
    if (from > to) std::swap(from, to);
    for (int i = from; i <= to; ++i) Select(i, true);
}

void RowSelection::Press(int row, bool shift, bool ctrl) {
    if (!Inside(row)) return;
    if (shift) {
        // With Ctrl also held the range joins the selection: anchor 2 and row 5 add rows 2 to 5.
        if (!ctrl) Clear();
        SelectRange(anchor_, row);
        caret_ = row;
        return;
    }
    if (ctrl) {
        selected_[row] = !selected_[row];
        caret_ = anchor_ = row;
        return;
    }
    SelectOnly(row);
}

void RowSelection::DragTo(int row) {
    row = Clamp(row);
    Clear();
    SelectRange(anchor_, row);
    caret_ = row;
}

void RowSelection::MoveCaret(int row, bool shift) {
    row = Clamp(row);
    if (shift) {
        if (!addMode_) Clear();
        SelectRange(anchor_, row);
        caret_ = row;
    } else if (addMode_) {
        caret_ = row;
    } else {
        SelectOnly(row);
    }
}

void RowSelection::ToggleCaret() {
    if (!Inside(caret_)) return;
    selected_[caret_] = !selected_[caret_];
    // Moving in add mode leaves the anchor behind, so toggling sets it for the next Shift range.
    anchor_ = caret_;
}

}  // namespace cx::ui
