/*
 * Maps context numbers to built-in help pages, shows them in a single window and turns F1 into a
 * help command. HelpKeyFilter queues that command on the frame, and ShowContext loads the page,
 * adapts the window's modality and places it on first use. Closing merely hides the viewer, so its
 * position lasts until it is shown again.
 */
#include "ui/frame/help_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "ui/app/commands.h"
#include "ui/controls/shared_fonts.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/program_icons.h"

// The topics are compiled into the program; a static library has to ask for them.
static void LoadHelpTopics() {
    // This macro cannot be used inside a namespace, which is why the function stands outside
    // cx::ui.
    Q_INIT_RESOURCE(help);
}

namespace cx::ui {

// The switch comes first, so its own pages win over the command range. A number such as 120, if it
// lies within the range, leads to commands.html#c120; the index command is excluded and falls
// through to the index page.
QUrl HelpTopicUrl(int context) {
    switch (context) {
        case CmdQuickStart:
            return QUrl(QStringLiteral("qrc:/help/quickstart.html"));
        case CmdHelpKeys:
            return QUrl(QStringLiteral("qrc:/help/keys.html"));
        case CmdHelpCommands:
            return QUrl(QStringLiteral("qrc:/help/commands.html"));
        case CmdHelpProcedures:
            return QUrl(QStringLiteral("qrc:/help/procedures.html"));
        case CmdUsingHelp:
            return QUrl(QStringLiteral("qrc:/help/usinghelp.html"));
        default:
            break;
    }
    // Every menu command has its paragraph among the commands.
    if (context >= CmdNew && context <= CmdWindowLast && context != CmdHelpIndex)
        return QUrl(QStringLiteral("qrc:/help/commands.html#c%1").arg(context));
    return QUrl(QStringLiteral("qrc:/help/index.html"));
}

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    LoadHelpTopics();
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Cantabrix Professional Help"));
    setWindowIcon(ProgramIcon("Cantabrix"));
    browser_ = new QTextBrowser(this);
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(70 * CharWidth(), 30 * LineHeight());
}

void HelpViewer::ShowContext(int context) {
    context_ = context;
    browser_->setSource(HelpTopicUrl(context));
    // Opened from a modal dialog, the viewer must be modal too, or the dialog would block it.
    QWidget* modal = QApplication::activeModalWidget();
    const Qt::WindowModality wanted =
        modal != nullptr && modal != this ? Qt::ApplicationModal : Qt::NonModal;
    // Qt applies a new modality only when the window is next shown, so a visible viewer is hidden
    // first.
    if (windowModality() != wanted) {
        hide();
        setWindowModality(wanted);
    }
    PlaceFirstTime();
    show();
    raise();
    activateWindow();
}

void HelpViewer::PlaceFirstTime() {
    if (placed_) return;
    placed_ = true;
    // Left to the window manager it may go to a corner of the screen and hang over its edge.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    // A viewer without a parent, as the frame creates it, is centred on the primary screen.
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    // Shrinking comes first, so that the shifts below can bring every edge inside. On a screen
    // ending at 1919, a viewer 700 wide that reaches past it is moved to span 1220 to 1919.
    QRect placed(QPoint(), size().boundedTo(room.size()));
    placed.moveCenter(owner ? owner->frameGeometry().center() : room.center());
    if (placed.right() > room.right()) placed.moveRight(room.right());
    if (placed.bottom() > room.bottom()) placed.moveBottom(room.bottom());
    if (placed.left() < room.left()) placed.moveLeft(room.left());
    if (placed.top() < room.top()) placed.moveTop(room.top());
    resize(placed.size());
    move(placed.topLeft());
}

QUrl HelpViewer::CurrentUrl() const {
    return browser_->source();
}

void HelpViewer::CloseHelp() {
    close();
}

// As a child of the frame the filter is deleted with it, so the reference stays valid.
HelpKeyFilter::HelpKeyFilter(CXFrame& frame) : QObject(&frame), frame_(frame) {}

bool HelpKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || frame_.IsDestroyed())
        return QObject::eventFilter(watched, event);
    QWidget* modal = QApplication::activeModalWidget();
    // F1 inside a modal help viewer is left to the viewer.
    if (qobject_cast<HelpViewer*>(modal) != nullptr) return QObject::eventFilter(watched, event);
    const int command = modal != nullptr ? CmdHelpContext : CmdHelpIndex;
    // Only the low 16 bits of the context travel: 120 becomes 7864320.
    const intptr_t argument =
        modal != nullptr ? static_cast<intptr_t>(frame_.CommandContext() & 0xFFFF) << 16 : 0;
    QPointer<CXFrame> frame(&frame_);
    // Queued, so the key press is finished before help opens, possibly over a modal dialog.
    QMetaObject::invokeMethod(
        &frame_,
        [frame, command, argument] {
            if (frame) frame->Command(command, argument);
        },
        Qt::QueuedConnection);
    return true;
}

}  // namespace cx::ui
