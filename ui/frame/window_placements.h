#pragma once
// The editor windows' layout for the settings file: each child's placement record read from and
// applied to its place in the MDI area.

#include "config/placement.h"

namespace cx::ui {

class CXFrame;

// How a placement record shows its window, by the numbers the record stores.
enum PlacementShow : uint16_t {
    kShowHide = 0,
    kShowNormal = 1,
    kShowMinimized = 2,
    kShowMaximized = 3,
    kShowMinimize = 6,
    kShowMinNoActive = 7,
};

class QtEditorWindows final : public EditorWindows {
  public:
    explicit QtEditorWindows(CXFrame& frame) : frame_(frame) {}

    WindowPlacement Placement(EditorWindow window) const override;
    void SetPlacement(EditorWindow window, const WindowPlacement& placement) override;
    bool HasSizingBorder(EditorWindow window) const override;
    WindowSize CurrentSize(EditorWindow window) const override;
    EditorWindow ActiveWindow() const override;
    void GiveFocus(EditorWindow window) override;
    std::optional<WindowPlacement> FramePlacement() const override;
    // Kept on the screen it names (or the main one), and no larger than that screen.
    void SetFramePlacement(const WindowPlacement& placement) override;

  private:
    CXFrame& frame_;
};

}  // namespace cx::ui
