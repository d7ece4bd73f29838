/*
 * Describes the seven editor windows in one table and supplies the MDI window class that is built
 * from an entry. Keys end in onCommand, either through a QShortcut or, for keypad keys, through
 * event(), which matches them itself. Move and resize events keep normal_ and minimised_ current,
 * so the ordinary place stays known while the window is an icon or maximised. A close request only
 * minimises the window until allowClose_ is set.
 */
#include "ui/frame/mdi_child.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShortcut>

#include "ui/app/commands.h"
#include "ui/app/ui_strings.h"
#include "ui/controls/shared_fonts.h"
#include "ui/eventlist/event_list_window.h"
#include "ui/frame/program_icons.h"
#include "ui/pianoroll/piano_roll_window.h"

namespace cx::ui {

std::vector<Accelerator> UndoAndClipboardKeys() {
    return {
        {QKeySequence(Qt::CTRL | Qt::Key_Z), CmdUndo},
        {QKeySequence(Qt::ALT | Qt::Key_Backspace), CmdUndo},
        {QKeySequence(Qt::CTRL | Qt::Key_X), CmdCut},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), CmdCut},
        {QKeySequence(Qt::CTRL | Qt::Key_C), CmdCopy},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), CmdCopy},
        {QKeySequence(Qt::CTRL | Qt::Key_V), CmdPaste},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), CmdPaste},
    };
}

// The keypad's point can arrive as a period, as Delete with Num Lock off, or as a comma on some
// layouts. The keypad modifier keeps the same keys of the main block from matching, and it makes
// the constructor put these entries into keypadKeys_.
std::vector<Accelerator> DottedKeys() {
    std::vector<Accelerator> keys;
    for (const Qt::Key point : {Qt::Key_Period, Qt::Key_Delete, Qt::Key_Comma})
        keys.push_back(
            {QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, point)),
             CmdDotted});
    return keys;
}

namespace {

std::vector<Accelerator> EditingKeys(bool sectionView) {
    std::vector<Accelerator> keys = UndoAndClipboardKeys();
    // Plain Insert does not clash with the Ctrl+Insert and Shift+Insert added above, as the
    // modifiers are part of the match.
    if (sectionView)
        keys.push_back({QKeySequence(Qt::Key_Space), CmdPlayOrStop});
    else
        keys.push_back({QKeySequence(Qt::Key_Insert), CmdNewTrack});
    return keys;
}

}  // namespace

// The table is built at the first call and lives until the program ends, so the returned reference
// stays valid. Entries are filled by position and must follow the field order of ChildSpec.
const std::vector<ChildSpec>& EditorChildSpecs() {
    // The Event List's and the Piano Roll's keys belong to commands those windows serve
    // themselves; they come with the windows.
    static const std::vector<ChildSpec> specs = {
        {EditorWindow::TrackList, RelaySlot::TrackList, ChildKind::TrackList, "CXTrackList",
         "Track List", "TrackList", StatusTrackList, false, true, 80, 11, EditingKeys(false)},
        {EditorWindow::EventList, RelaySlot::EventList, ChildKind::EventList, "CXEventList",
         "Event List", "EvtList", StatusEventList, true, true, 54, 15, EventListAccelerators()},
        {EditorWindow::PianoRoll, RelaySlot::PianoRoll, ChildKind::PianoRoll, "CXPianoRoll",
         "Piano Roll", "Piano", StatusPianoRoll, true, true, 80, 20, PianoRollAccelerators()},
        {EditorWindow::SongView, RelaySlot::SongView, ChildKind::SongView, "CXSongView",
         "Song View", "SongView", StatusSongView, true, true, 80, 12, EditingKeys(true)},
        {EditorWindow::AuditionPatches,
         RelaySlot::AuditionPatches,
         ChildKind::Other,
         "CXMDIDialog",
         "Audition Patches",
         "AudPatch",
         StatusAuditionPatches,
         true,
         false,
         60,
         14,
         {}},
        {EditorWindow::StepRecord,
         RelaySlot::StepRecord,
         ChildKind::Other,
         "CXMDIDialog",
         "Step Record",
         "StepRecd",
         StatusStepRecord,
         true,
         false,
         50,
         10,
         {}},
        {EditorWindow::Keyboard,
         RelaySlot::Keyboard,
         ChildKind::Other,
         "CXMDIDialog",
         "Keyboard",
         "Keyboard",
         StatusKeyboard,
         true,
         true,
         76,
         8,
         {}},
    };
    return specs;
}

CXMdiChild::CXMdiChild(const ChildSpec& spec, QWidget* content)
    : spec_(spec), statusBase_(spec.statusBase) {
    setObjectName(QString::fromLatin1(spec.iconName));
    setWidget(content);
    setWindowTitle(QString::fromLatin1(spec.caption));
    setWindowIcon(ProgramIcon(spec.iconName));
    // The frame keeps plain pointers to these windows, so an accepted close must not delete the
    // object.
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (!spec.sizable) {
        // This call replaces all flags, so Qt::SubWindow has to be named again; the maximise
        // button is left out because the size is fixed below.
        setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint);
    }
    // A window of 50 characters by 10 lines, with cells of 8 by 16 pixels, becomes 400 by 160.
    const QSize size(spec.widthChars * CharWidth(), spec.heightLines * LineHeight());
    resize(size);
    if (!spec.sizable) {
        setMinimumSize(size);
        setMaximumSize(size);
    }
    // Set by hand, because a window not yet shown gets its resize event only later.
    normal_ = QRect(QPoint(0, 0), size);
    for (const Accelerator& accelerator : spec.accelerators) {
        // A shortcut on a keypad key is not matched on every desktop (under X the keypad's
        // point with Ctrl never reaches it): the window matches those keys itself.
        if (accelerator.keys.count() == 1 &&
            (accelerator.keys[0].keyboardModifiers() & Qt::KeypadModifier)) {
            keypadKeys_.push_back(accelerator);
            continue;
        }
        auto* shortcut = new QShortcut(accelerator.keys, this);
        // Limited to focus within this window, so several editors can use the same key without
        // making it ambiguous.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        const int command = accelerator.command;
        connect(shortcut, &QShortcut::activated, this, [this, command] {
            // Tested when the key is pressed, so the handler may be attached after construction.
            if (onCommand) onCommand(command);
        });
    }
}

// Key and modifiers must match exactly, so adding Shift to a listed key finds nothing. Zero means
// no match, and therefore no entry may use 0 as its command.
int CXMdiChild::KeypadCommand(const QKeyEvent& event) const {
    for (const Accelerator& key : keypadKeys_)
        if (key.keys[0] == event.keyCombination()) return key.command;
    return 0;
}

bool CXMdiChild::event(QEvent* event) {
    // Both reach the window from the control with the focus when the control does not want the
    // key itself: the override keeps it from the shortcuts, and the press is the command.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const int command = KeypadCommand(*static_cast<QKeyEvent*>(event));
        if (command != 0) {
            event->accept();
            // One key stroke can bring both events; running the command on the press alone keeps
            // it from happening twice.
            if (event->type() == QEvent::KeyPress && onCommand) onCommand(command);
            return true;
        }
    }
    return QMdiSubWindow::event(event);
}

void CXMdiChild::Receive(const SongChange&) {}

void CXMdiChild::SetNormalRect(const QRect& rect) {
    normal_ = rect;
    // For an icon or a maximised window the rectangle is only stored, leaving its present geometry
    // alone.
    if (!isMinimized() && !isMaximized()) setGeometry(rect);
}

// An icon updates only its own position, and a maximised window updates nothing, so neither
// overwrites the ordinary rectangle.
void CXMdiChild::Remember() {
    if (isMinimized())
        minimised_ = pos();
    else if (!isMaximized())
        normal_ = geometry();
}

void CXMdiChild::moveEvent(QMoveEvent* event) {
    QMdiSubWindow::moveEvent(event);
    // Qt sends the event after the move, so the position read here is already the new one.
    Remember();
}

void CXMdiChild::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    Remember();
}

void CXMdiChild::closeEvent(QCloseEvent* event) {
    // The frame calls AllowClose on its windows at shutdown; without that they would answer the
    // close by minimising.
    if (allowClose_) {
        QMdiSubWindow::closeEvent(event);
        return;
    }
    // Editor windows live as long as the frame; closing one puts it aside as an icon.
    event->ignore();
    showMinimized();
}

}  // namespace cx::ui
