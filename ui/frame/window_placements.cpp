/*
 * Turns the places of the frame and its editor windows into placement records and puts such
 * records back. Reading pairs the show state with the rectangle the window has when neither
 * maximised nor minimised, so the size it returns to is kept. Applying fits the rectangle first,
 * sets it while the window is in its normal state, and brings in the show state last. Editor
 * windows are looked up in the frame at each call; one that does not exist gives a default answer
 * or is passed over.
 */
#include "ui/frame/window_placements.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <algorithm>
#include <limits>

#include "ui/frame/frame_window.h"
#include "ui/frame/mdi_child.h"

namespace cx::ui {

namespace {

// A value beyond 16 bits stops at the limit: 40000 becomes 32767, where a plain cast would wrap to
// -25536.
int16_t Coordinate(int value) {
    return static_cast<int16_t>(std::clamp(value, int{std::numeric_limits<int16_t>::min()},
                                           int{std::numeric_limits<int16_t>::max()}));
}

// The record's rectangle ends one past the last pixel on each side.
void SetNormalRectangle(WindowPlacement& placement, const QRect& normal) {
    placement.left = Coordinate(normal.left());
    placement.top = Coordinate(normal.top());
    // QRect::right() names the last pixel inside, so the sum is used instead: left 100 and width
    // 300 give 400, not 399.
    placement.right = Coordinate(normal.left() + normal.width());
    placement.bottom = Coordinate(normal.top() + normal.height());
}

}  // namespace

std::optional<WindowPlacement> QtEditorWindows::FramePlacement() const {
    WindowPlacement placement;
    // A minimised frame is recorded as normal, so it does not come back minimised.
    placement.showState = frame_.isMaximized() ? kShowMaximized : kShowNormal;
    placement.minX = placement.minY = placement.maxX = placement.maxY = -1;
    SetNormalRectangle(placement, frame_.normalGeometry());
    return placement;
}

void QtEditorWindows::SetFramePlacement(const WindowPlacement& placement) {
    QRect normal(placement.left, placement.top, placement.right - placement.left,
                 placement.bottom - placement.top);
    const QScreen* screen = QGuiApplication::screenAt(normal.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        // A layout saved on a larger screen, or on one that is gone, still opens where it can
        // be seen and moved.
        const QRect area = screen->availableGeometry();
        // The size is cut down before the position is clamped; otherwise the upper bound could
        // fall below the lower one, which std::clamp does not allow.
        normal.setSize(normal.size().boundedTo(area.size()));
        // On an area 1920 wide that starts at 0, a frame 800 wide can start at 1919 - 800 + 1 =
        // 1120 at most.
        normal.moveLeft(std::clamp(normal.left(), area.left(), area.right() - normal.width() + 1));
        normal.moveTop(std::clamp(normal.top(), area.top(), area.bottom() - normal.height() + 1));
    }
    // A size hint may be invalid (-1 by -1), hence the floor of one pixel, which also catches a
    // record whose sides are reversed.
    normal.setSize(normal.size().expandedTo(frame_.minimumSizeHint().expandedTo(QSize(1, 1))));
    if (frame_.isVisible()) {
        if (frame_.isMaximized() || frame_.isMinimized()) frame_.showNormal();
        frame_.setGeometry(normal);
        if (placement.showState == kShowMaximized) frame_.showMaximized();
        return;
    }
    // Not shown yet: the state goes with the first show.
    frame_.setWindowState(Qt::WindowNoState);
    // The geometry goes in before the maximised state, so that the frame has a normal rectangle to
    // return to.
    frame_.setGeometry(normal);
    if (placement.showState == kShowMaximized) frame_.setWindowState(Qt::WindowMaximized);
}

WindowPlacement QtEditorWindows::Placement(EditorWindow window) const {
    WindowPlacement placement;
    const CXMdiChild* child = frame_.Child(window);
    if (!child) return placement;
    // Minimised is tested first and wins when a window carries both state flags.
    placement.showState = child->isMinimized()   ? kShowMinimized
                          : child->isMaximized() ? kShowMaximized
                                                 : kShowNormal;
    const QPoint icon = child->MinimisedPosition();
    placement.minX = Coordinate(icon.x());
    placement.minY = Coordinate(icon.y());
    placement.maxX = -1;
    placement.maxY = -1;
    SetNormalRectangle(placement, child->NormalRect());
    return placement;
}

void QtEditorWindows::SetPlacement(EditorWindow window, const WindowPlacement& placement) {
    CXMdiChild* child = frame_.Child(window);
    if (!child) return;
    const QSize smallest = child->minimumSizeHint().expandedTo(QSize(1, 1));
    const QRect normal(placement.left, placement.top,
                       std::max(placement.right - placement.left, smallest.width()),
                       std::max(placement.bottom - placement.top, smallest.height()));
    // The window leaves its special state before the rectangle is set, and the switch below then
    // puts it in the recorded one.
    if (child->isMinimized() || child->isMaximized()) child->showNormal();
    child->SetNormalRect(normal);
    switch (placement.showState) {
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
    // The window is activated first, then the focus goes to its content rather than to the
    // surrounding subwindow.
    frame_.MdiArea()->setActiveSubWindow(child);
    if (QWidget* content = child->widget()) content->setFocus(Qt::OtherFocusReason);
}

}  // namespace cx::ui
