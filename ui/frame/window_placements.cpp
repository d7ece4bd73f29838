#include "ui/frame/window_placements.h"

#include <QMdiArea>
#include <algorithm>
#include <limits>

#include "ui/frame/frame_window.h"
#include "ui/frame/mdi_child.h"

namespace cx::ui {

namespace {

int16_t Coordinate(int value) {
    return static_cast<int16_t>(std::clamp(value, int{std::numeric_limits<int16_t>::min()},
                                           int{std::numeric_limits<int16_t>::max()}));
}

}  // namespace

WindowPlacement QtEditorWindows::Placement(EditorWindow window) const {
    WindowPlacement placement;
    const CXMdiChild* child = frame_.Child(window);
    if (!child) return placement;
    placement.showCmd = child->isMinimized()   ? kShowMinimized
                        : child->isMaximized() ? kShowMaximized
                                               : kShowNormal;
    const QPoint icon = child->MinimisedPosition();
    placement.minX = Coordinate(icon.x());
    placement.minY = Coordinate(icon.y());
    placement.maxX = -1;
    placement.maxY = -1;
    // The record's rectangle ends one past the last pixel on each side.
    const QRect normal = child->NormalRect();
    placement.left = Coordinate(normal.left());
    placement.top = Coordinate(normal.top());
    placement.right = Coordinate(normal.left() + normal.width());
    placement.bottom = Coordinate(normal.top() + normal.height());
    return placement;
}

void QtEditorWindows::SetPlacement(EditorWindow window, const WindowPlacement& placement) {
    CXMdiChild* child = frame_.Child(window);
    if (!child) return;
    const QSize smallest = child->minimumSizeHint().expandedTo(QSize(1, 1));
    const QRect normal(placement.left, placement.top,
                       std::max(placement.right - placement.left, smallest.width()),
                       std::max(placement.bottom - placement.top, smallest.height()));
    if (child->isMinimized() || child->isMaximized()) child->showNormal();
    child->SetNormalRect(normal);
    switch (placement.showCmd) {
        case kShowMinimized:
        case kShowMinimize:
        case kShowMinNoActive:
            child->showMinimized();
            break;
        case kShowMaximized:
            child->showMaximized();
            break;
        default:
            // A hidden editor window could not be found again: it is shown normally.
            child->showNormal();
            break;
    }
}

bool QtEditorWindows::HasSizingBorder(EditorWindow window) const {
    const CXMdiChild* child = frame_.Child(window);
    return child != nullptr && child->Spec().sizable;
}

WindowSize QtEditorWindows::CurrentSize(EditorWindow window) const {
    const CXMdiChild* child = frame_.Child(window);
    if (!child) return {};
    const QRect normal = child->NormalRect();
    return WindowSize{normal.width(), normal.height()};
}

EditorWindow QtEditorWindows::ActiveWindow() const {
    const CXMdiChild* child = frame_.ActiveChild();
    return child ? child->Window() : EditorWindow::None;
}

void QtEditorWindows::GiveFocus(EditorWindow window) {
    CXMdiChild* child = frame_.Child(window);
    if (!child) return;
    frame_.MdiArea()->setActiveSubWindow(child);
    if (QWidget* content = child->widget()) content->setFocus(Qt::OtherFocusReason);
}

}  // namespace cx::ui
