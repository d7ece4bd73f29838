// The frame's editor windows: creating them, activating them, and arranging them for the
// Window menu.
#include <QAction>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <algorithm>

#include "ui/app/commands.h"
#include "ui/app/ui_strings.h"
#include "ui/controls/shared_fonts.h"
#include "ui/eventlist/event_list_window.h"
#include "ui/frame/frame_client.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/mdi_child.h"
#include "ui/keyboard/keyboard_window.h"
#include "ui/patches/audition_window.h"
#include "ui/pianoroll/piano_roll_window.h"
#include "ui/record/step_record_window.h"
#include "ui/songview/song_view_window.h"
#include "ui/tracklist/track_list_window.h"

namespace cx::ui {

namespace {

// Until its window is built, each editor is an empty area that can take the focus.
QWidget* EmptyEditor() {
    auto* content = new QWidget;
    content->setFocusPolicy(Qt::StrongFocus);
    content->setAutoFillBackground(true);
    return content;
}

// The child window's own window menu, by the texts the toolkit gives it. Closing a child
// minimises it, so its Close item tells what Minimise does.
int SystemMenuHelpId(const QAction* action) {
    QString text = action->text();
    text.remove(QLatin1Char('&'));
    text = text.section(QLatin1Char('\t'), 0, 0).trimmed();
    if (text == QLatin1String("Restore")) return SysRestore;
    if (text == QLatin1String("Move")) return SysMove;
    if (text == QLatin1String("Size")) return SysSize;
    if (text == QLatin1String("Minimize")) return SysMinimize;
    if (text == QLatin1String("Maximize")) return SysMaximize;
    if (text == QLatin1String("Close")) return SysMinimize;
    return -1;
}

CXMdiChild* MakeEditor(CXFrame& frame, const ChildSpec& spec) {
    switch (spec.window) {
        case EditorWindow::TrackList:
            return MakeTrackList(frame, spec);
        case EditorWindow::EventList:
            return MakeEventList(frame, spec);
        case EditorWindow::PianoRoll:
            return MakePianoRoll(frame, spec);
        case EditorWindow::AuditionPatches:
            return MakeAuditionPatches(frame, spec);
        case EditorWindow::SongView:
            return MakeSongView(frame, spec);
        case EditorWindow::StepRecord:
            return MakeStepRecord(frame, spec);
        case EditorWindow::Keyboard:
            return MakeKeyboard(frame, spec);
        default:
            return new CXMdiChild(spec, EmptyEditor());
    }
}

}  // namespace

void CXFrame::CreateChildren() {
    const std::vector<ChildSpec>& specs = EditorChildSpecs();
    for (size_t i = 0; i < specs.size(); ++i) {
        const ChildSpec& spec = specs[i];
        CXMdiChild* child = MakeEditor(*this, spec);
        child->onCommand = [this](int command) { Command(command); };
        mdi_->addSubWindow(child);
        children_[i] = child;
        relay_.SetTarget(spec.slot, child);
        if (QMenu* system = child->systemMenu()) {
            // The window keys are the frame's (LoadWindowKeys): the same keys on each child's
            // own menu would make every press ambiguous, and none would work.
            for (QAction* action : system->actions()) action->setShortcuts({});
            connect(system, &QMenu::hovered, this,
                    [this](QAction* action) { MenuItemHighlighted(SystemMenuHelpId(action)); });
            connect(system, &QMenu::aboutToHide, this, &CXFrame::MenuClosed);
        }
        if (spec.startMinimised)
            child->showMinimized();
        else
            child->show();
    }
}

CXMdiChild* CXFrame::Child(EditorWindow window) const {
    for (CXMdiChild* child : children_)
        if (child && child->Window() == window) return child;
    return nullptr;
}

CXMdiChild* CXFrame::ActiveChild() const {
    // The current child stays current while another program has the focus.
    return qobject_cast<CXMdiChild*>(mdi_->currentSubWindow());
}

void CXFrame::ActivateChild(EditorWindow window) {
    CXMdiChild* child = Child(window);
    if (!child) return;
    if (child->isMinimized()) child->showNormal();
    mdi_->setActiveSubWindow(child);
    if (QWidget* content = child->widget()) content->setFocus(Qt::OtherFocusReason);
}

void CXFrame::OnChildActivated(QMdiSubWindow* window) {
    auto* child = qobject_cast<CXMdiChild*>(window);
    if (!child) return;
    SetStatusBase(child->StatusBase());
    RelabelEditMenu(child->Kind());
}

void CXFrame::TileChildren(bool sideBySide) {
    std::vector<CXMdiChild*> open;
    for (CXMdiChild* child : children_)
        if (child && !child->isMinimized() && child->isVisible()) open.push_back(child);
    if (open.empty()) return;
    // The icons keep a row at the bottom.
    bool icons = false;
    for (CXMdiChild* child : children_)
        if (child && child->isMinimized()) icons = true;
    const QRect area = mdi_->viewport()->rect();
    const int iconRow = icons ? std::min(area.height() / 4, 3 * fontMetrics().height()) : 0;
    const int count = static_cast<int>(open.size());
    const int span = sideBySide ? area.width() : area.height() - iconRow;
    for (int i = 0; i < count; ++i) {
        CXMdiChild* child = open[static_cast<size_t>(i)];
        if (child->isMaximized()) child->showNormal();
        const int from = span * i / count;
        const int to = span * (i + 1) / count;
        const QRect rect = sideBySide ? QRect(from, 0, to - from, area.height() - iconRow)
                                      : QRect(0, from, area.width(), to - from);
        child->setGeometry(rect);
    }
}

void CXFrame::LoadWindowKeys() {
    static const struct {
        QKeyCombination keys;
        int step;  // 0 closes the active window, 1 goes to the next, -1 to the previous
    } kKeys[] = {
        {Qt::CTRL | Qt::Key_F4, 0},
        {Qt::CTRL | Qt::Key_F6, 1},
        {Qt::CTRL | Qt::Key_Tab, 1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_F6, -1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
    };
    for (const auto& key : kKeys) {
        auto* shortcut = new QShortcut(QKeySequence(key.keys), this);
        shortcut->setObjectName(QStringLiteral("WindowKeys"));
        const int step = key.step;
        connect(shortcut, &QShortcut::activated, this, [this, step] {
            if (step == 0) {
                // Closing an editor window minimises it.
                if (CXMdiChild* child = ActiveChild()) child->close();
            } else if (step > 0) {
                mdi_->activateNextSubWindow();
            } else {
                mdi_->activatePreviousSubWindow();
            }
        });
    }
}

void CXFrame::KeepChildrenInView() {
    for (CXMdiChild* child : children_) {
        if (!child || child->isMinimized() || child->isMaximized() || !child->isVisible()) continue;
        // The area's placer puts a window wider than the area at a negative position, which hides
        // its title and left edge. The window goes back to the edge at its own size: the area
        // scrolls to what it cannot show, and a larger frame shows all of it again.
        if (child->x() < 0 || child->y() < 0)
            child->move(std::max(0, child->x()), std::max(0, child->y()));
    }
}

void CXFrame::PlaceForFirstStart() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QSize needed(client_->ToolbarWidth(), 0);
    if (const CXMdiChild* list = Child(EditorWindow::TrackList)) {
        // The Track List, with a row of icons below it and the area's own frame around it.
        const int margin = 2 * mdi_->frameWidth() + 4;
        needed = needed.expandedTo(
            QSize(list->width() + margin, list->height() + 3 * LineHeight() + margin));
    }
    needed = client_->SizeAround(needed);
    needed.rheight() += menuBar()->sizeHint().height();
    const QSize size = (area.size() * 4 / 5).expandedTo(needed).boundedTo(area.size());
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(area.center());
    setGeometry(placed);
}

void CXFrame::ArrangeIcons() {
    const QRect area = mdi_->viewport()->rect();
    int x = 0;
    int y = area.bottom() + 1;
    int rowHeight = 0;
    for (CXMdiChild* child : children_) {
        if (!child || !child->isMinimized()) continue;
        const QSize size = child->size();
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= rowHeight;
            rowHeight = 0;
        }
        rowHeight = std::max(rowHeight, size.height());
        child->move(x, y - size.height());
        x += size.width();
    }
}

}  // namespace cx::ui
