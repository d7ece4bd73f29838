/*
 * Joins the song, transport, engine and settings behind services_ to one main window and routes
 * commands, status texts and shutdown between them. Shortcuts and status boxes feed Command, which
 * tries the active child before the router. An agreed close runs from closeEvent into Destroy,
 * which sets destroyed_; commands, drops and application-state changes arriving later are ignored.
 * The frame keeps plain pointers to its services, so they must outlive it, and only patches and
 * trace may be null.
 */
#include "ui/frame/frame_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include "config/settings_file.h"
#include "patches/patch_names.h"
#include "song/host.h"
#include "song/undo.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/app/ui_strings.h"
#include "ui/controls/meter.h"
#include "ui/controls/shared_fonts.h"
#include "ui/controls/status_control.h"
#include "ui/frame/command_router.h"
#include "ui/frame/file_commands.h"
#include "ui/frame/frame_client.h"
#include "ui/frame/help_window.h"
#include "ui/frame/mdi_child.h"
#include "ui/frame/program_icons.h"
#include "ui/frame/qt_text.h"
#include "ui/frame/screen_saver.h"

namespace cx::ui {

// The initialiser list already dereferences song and transport. The router receives a frame whose
// widgets do not exist yet. In the body client_ comes first, because the status row and the MDI
// area are created as its children.
CXFrame::CXFrame(const FrameServices& services)
    : services_(services),
      relay_(*services.song, *services.transport),
      router_(std::make_unique<CommandRouter>(*this)),
      dialogs_(MakeQtFrameDialogs()),
      screenSaver_(std::make_unique<ScreenSaverInhibitor>()) {
    setObjectName(QStringLiteral("CXFrameClass"));
    setWindowIcon(ProgramIcon("Cantabrix"));
    relay_.onNewSong = [this] { UpdateTitle(); };

    client_ = new FrameClient(this);
    setCentralWidget(client_);
    BuildStatusRow();
    mdi_ = new QMdiArea(client_);
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Stepping to the next or previous window follows the order of creation, not of last use.
    mdi_->setActivationOrder(QMdiArea::CreationOrder);
    client_->SetMdiArea(mdi_);
    connect(mdi_, &QMdiArea::subWindowActivated, this, &CXFrame::OnChildActivated);
    BuildMenus();

    idleTimer_ = new QTimer(this);
    idleTimer_->setInterval(kIdleStepMs);
    connect(idleTimer_, &QTimer::timeout, this, [this] {
        if (songPlaying_) Transport().IdleStep();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &CXFrame::OnApplicationStateChanged);
    // At the end of the desktop session the devices are let go and the session may end.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { Transport().ReleaseDevices(); });

    resize(96 * CharWidth(), 40 * LineHeight());
    setAcceptDrops(true);
    UpdateTitle();
}

CXFrame::~CXFrame() {
    // Hidden while the frame is whole: closing the window takes the focus from a field, whose
    // window then finishes the edit through the frame.
    hide();
    // The windows destroyed after this point still send their last signals; none may reach
    // the frame that is no more.
    QObject::disconnect(qApp, nullptr, this, nullptr);
    // The search covers the whole object tree, so the MDI area and status boxes inside client_ are
    // cut off too.
    for (QObject* sender : findChildren<QObject*>())
        QObject::disconnect(sender, nullptr, this, nullptr);
    // Destroy does this as well; repeating it covers a frame deleted without having been closed.
    for (CXMdiChild* child : children_)
        if (child) child->AllowClose();
}

const PatchNameSource& CXFrame::PatchNames() const {
    return services_.patches ? *services_.patches : NumbersOnly();
}

HelpViewer& CXFrame::Help() {
    // Made on first use and without a parent, so this pointer alone owns it. Destroy tests help_
    // directly and so never creates a viewer just to close it.
    if (!help_) help_ = std::make_unique<HelpViewer>();
    return *help_;
}

void CXFrame::SetDialogs(std::unique_ptr<FrameDialogs> dialogs) {
    // TakeDialogs leaves this pointer empty, and Dialogs() dereferences it unchecked, so a new set
    // must arrive here before the next use.
    dialogs_ = std::move(dialogs);
}

void CXFrame::Trace(const char* step) {
    if (services_.trace) services_.trace->emplace_back(step);
}

void CXFrame::BuildStatusRow() {
    statusLine_ =
        new CXStatusControl(kStatusLineId, kStatusLeft, QStringLiteral("This is the DIL"), client_);
    timeSigBox_ =
        new CXStatusControl(kTimeSigBoxId, kStatusCentred, QStringLiteral("4/4"), client_);
    syncBox_ = new CXStatusControl(kSyncBoxId, kStatusCentred, QStringLiteral("SMPTE"), client_);
    meter_ = new CXMeter(kMeterId, kMeterSunkenFrame, client_);
    for (CXStatusControl* box : {timeSigBox_, syncBox_})
        connect(box, &CXStatusControl::Notify, this, &CXFrame::OnStatusBoxNotify);
    client_->SetStatusRow(statusLine_, meter_, timeSigBox_, syncBox_,
                          statusLine_->PreferredHeight());
}

void CXFrame::SetToolbar(QWidget* toolbar, MessageTarget* target) {
    client_->SetToolbar(toolbar);
    relay_.SetTarget(RelaySlot::Toolbar, target);
}

QString CXFrame::ToolbarTemplate() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 0;
    // With bold letters averaging 10 pixels the wide bar needs 950 and fits a 1024-pixel screen;
    // at 11 it needs 1045 and the narrow one is chosen. Without a screen the width is 0, which
    // also gives the narrow one.
    return 95 * AverageLetterWidth(BoldFont()) < screenWidth ? QStringLiteral("ToolBarWide")
                                                             : QStringLiteral("ToolBarNarrow");
}

void CXFrame::OnStatusBoxNotify(int id, int code) {
    // The notification code travels in the high half, as from every control.
    Command(id, static_cast<intptr_t>(code) << 16);
}

// ---- commands and messages

void CXFrame::Command(int id, intptr_t argument) {
    if (destroyed_) return;
    // A child that returns true has served the command, and the router never sees it.
    if (CXMdiChild* child = ActiveChild(); child && child->HandleCommand(id, argument)) return;
    router_->Execute(id, argument);
}

void CXFrame::SetMidiBusy(bool busy) {
    midiBusy_ = busy;
}

void CXFrame::SetSongPlaying(bool playing) {
    // Repeated calls with the same value stop here, so each Inhibit(true) is followed by one
    // Inhibit(false) before the next.
    if (playing == songPlaying_) return;
    songPlaying_ = playing;
    if (playing)
        idleTimer_->start();
    else
        idleTimer_->stop();
    screenSaver_->Inhibit(playing);
}

void CXFrame::OnApplicationStateChanged(Qt::ApplicationState state) {
    if (destroyed_) return;
    if (state == Qt::ApplicationActive)
        Transport().ClaimDevices();
    else if (!midiBusy_)
        Transport().ReleaseDevices();  // so that other programs can use them meanwhile
}

// ---- status line

QString CXFrame::StatusText() const {
    return statusLine_->Text();
}

// With base 40, highlighting item 12 shows text 12 as temporary; a later call with id 0 becomes id
// 40, not temporary, and brings the base text back.
void CXFrame::SetStatusText(uint32_t id, bool temporary) {
    if (id == 0) {
        id = baseId_;
        temporary = false;
    }
    // Handled before the already-shown test below, because the buffer's text can change while the
    // id stays 999.
    if (id == 999) {
        statusLine_->SetText(outputBuffer_);
        shownId_ = id;
        showingBase_ = !temporary;
        return;
    }
    // Still 0 after the substitution above means that no base is set, so the line is emptied.
    if (id == 0) {
        shownId_ = 0;
        showingBase_ = true;
        statusLine_->SetText(QString());
        return;
    }
    if (shownId_ == id && showingBase_ == !temporary) return;
    const std::optional<std::string_view> text = LoadUiString(id);
    if (!text) return;
    statusLine_->SetText(ToQString(*text));
    shownId_ = id;
    showingBase_ = !temporary;
}

void CXFrame::SetStatusBase(uint32_t id) {
    baseId_ = id;
    // While a menu is open the new base is only stored; MenuClosed then shows it.
    if (pendingId_ == 0) SetStatusText(0, false);
}

void CXFrame::MenuItemHighlighted(int pendingId) {
    pendingId_ = pendingId;
    MenuIdle();
}

void CXFrame::MenuIdle() {
    if (pendingId_ == -1)
        SetStatusText(0, false);
    else if (pendingId_ > 0)
        SetStatusText(static_cast<uint32_t>(pendingId_), true);
}

void CXFrame::MenuClosed() {
    // Zero means that no menu is open, which lets SetStatusBase change the line at once again.
    pendingId_ = 0;
    SetStatusText(0, false);
}

// ---- title

void CXFrame::UpdateTitle() {
    setWindowTitle(
        QStringLiteral("Cantabrix Professional - %1").arg(SongTitleName(CurrentSong().fileName)));
}

// Call this once: a second set of equal shortcuts would make every key ambiguous, and Qt then
// activates neither. The keys go through Command, so the active child can still take them first.
void CXFrame::LoadGlobalAccelerators() {
    static const struct {
        QKeyCombination keys;
        int command;
    } kGlobal[] = {
        {Qt::CTRL | Qt::Key_N, CmdNew},
        {Qt::CTRL | Qt::Key_O, CmdOpen},
        {Qt::CTRL | Qt::Key_S, CmdSave},
        {Qt::CTRL | Qt::Key_A, CmdSaveAs},
        {Qt::CTRL | Qt::Key_R, CmdReset},
        {QKeyCombination(Qt::Key_F7), CmdJumpToFrom},
        {QKeyCombination(Qt::Key_F8), CmdJumpToTo},
        {QKeyCombination(Qt::Key_F9), CmdToolbarKey},
        {QKeyCombination(Qt::Key_F11), CmdSetFrom},
        {QKeyCombination(Qt::Key_F12), CmdSetTo},
    };
    for (const auto& accelerator : kGlobal) {
        auto* shortcut = new QShortcut(QKeySequence(accelerator.keys), this);
        shortcut->setObjectName(QStringLiteral("GlobalAccel"));
        const int command = accelerator.command;
        connect(shortcut, &QShortcut::activated, this, [this, command] { Command(command); });
    }
    LoadWindowKeys();
}

// ---- closing

void CXFrame::closeEvent(QCloseEvent* event) {
    if (destroyed_) {
        event->accept();
        return;
    }
    if (!ConfirmDiscard(*this)) {
        event->ignore();
        return;
    }
    // This has to come before Destroy, after which Command ignores everything.
    if (ProgramOptions().svSetting) {
        Command(CmdSaveSettings);
        Trace("save window settings");
    }
    if (onClosing) onClosing();
    Transport().ReleaseDevices();
    Trace("release devices");
    Destroy();
    event->accept();
}

void CXFrame::Destroy() {
    if (destroyed_) return;
    // Set before the steps below, so that a close or command arriving during them cannot start the
    // shutdown again.
    destroyed_ = true;
    SetSongPlaying(false);
    if (help_) help_->CloseHelp();
    Trace("close help");
    // The configuration is read from the engine, so this must precede Engine().Close().
    WriteSettings(SettingsFile(), ProgramOptions(), Engine().CurrentConfig());
    Trace("write settings");
    Engine().Close();
    Trace("close engine");
    DeleteSharedFonts();
    Trace("delete fonts");
    UndoClear(CurrentSong());
    NewSong(CurrentSong());
    Trace("free song");
    for (CXMdiChild* child : children_)
        if (child) child->AllowClose();
    if (onDestroyed) onDestroyed();
}

void CXFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (destroyed_ || DroppedFile(*event->mimeData()).empty()) return;
    // Answering with a copy keeps the source program from treating the drop as a move and removing
    // its file.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CXFrame::dropEvent(QDropEvent* event) {
    const std::string path = destroyed_ ? std::string() : DroppedFile(*event->mimeData());
    if (path.empty()) return;
    // Read now, since Ctrl may be released before the delayed call runs.
    const bool merge = (event->modifiers() & Qt::ControlModifier) != 0;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The questions wait until the drag has ended: the program it came from waits for the
    // answer to the drop meanwhile.
    QTimer::singleShot(0, this, [this, path, merge] {
        // The frame may have been closed between the drop and this call.
        if (!destroyed_) OpenDroppedFile(*this, path, merge);
    });
}

void CXFrame::focusInEvent(QFocusEvent* event) {
    QMainWindow::focusInEvent(event);
    mdi_->setFocus(Qt::OtherFocusReason);
}

}  // namespace cx::ui
