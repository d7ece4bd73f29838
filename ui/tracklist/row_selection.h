#pragma once
// The Track List's row selection, as an extended-selection list keeps it: a click selects one
// row, Shift+click the rows from the anchor, Ctrl+click toggles one; the keys move the caret
// and select as they go, except in add mode (Shift+F8), where they only move the caret and
// Space toggles its row. Plain C++, so that the rules can be checked without a window.

#include <array>

#include "song/track.h"

namespace cx::ui {

class RowSelection {
  public:
    int Rows() const { return rows_; }
    // Rows from `rows` on are dropped; the caret and the anchor stay inside.
    void SetRows(int rows);

    bool IsSelected(int row) const { return Inside(row) && selected_[row]; }
    int Count() const;
    // The first selected row after `after` (-1: from the top), or -1.
    int NextSelected(int after) const;
    int Caret() const { return caret_; }
    int Anchor() const { return anchor_; }
    bool AddMode() const { return addMode_; }
    void SetAddMode(bool on) { addMode_ = on; }

    void Clear() { selected_.fill(false); }
    void Select(int row, bool on);
    // Only this row is selected; caret and anchor go to it.
    void SelectOnly(int row);
    void SetCaret(int row);

    // A press of the mouse button on a row.
    void Press(int row, bool shift, bool ctrl);
    // The pointer moved to `row` with the button held: the rows from the anchor.
    void DragTo(int row);
    // A key moved the caret to `row`; with Shift the rows from the anchor are selected.
    void MoveCaret(int row, bool shift);
    // Space in add mode.
    void ToggleCaret();

  private:
    bool Inside(int row) const { return row >= 0 && row < rows_; }
    int Clamp(int row) const;
    void SelectRange(int from, int to);

    std::array<bool, kMaxTracks> selected_{};
    int rows_ = 0;
    int caret_ = 0;
    int anchor_ = 0;
    bool addMode_ = false;
};

}  // namespace cx::ui
