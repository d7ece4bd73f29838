#pragma once
// `CXFrameClass`: the program's one top-level window. From top to bottom it holds the
// transport toolbar, the MDI area with the seven editor windows and the status row (status
// line, meter, time-signature box, sync box). It owns the application conditions (`MidiBusy`,
// `SongPlaying`, `CommandContext`), relays the change notices, keeps the status-line help of
// the menus and passes every command to the active editor window and then the command router.

#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/placement.h"
#include "config/profile_file.h"
#include "song/song.h"
#include "ui/app/engine_link.h"
#include "ui/app/menu_rules.h"
#include "ui/frame/frame_dialogs.h"
#include "ui/frame/program_relay.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;

namespace cx {
class PatchNameSource;
}

namespace cx::ui {

class CXMdiChild;
class CXMeter;
class CXStatusControl;
class CommandRouter;
class FrameClient;
class HelpViewer;
class ScreenSaverInhibitor;

// Ids of the status row's controls.
enum FrameControlId : int {
    kStatusLineId = 3,
    kTimeSigBoxId = 9001,
    kSyncBoxId = 9002,
    kMeterId = 9003,
};

// The idle step runs this often while the song plays; the loop never waits longer for input.
inline constexpr int kIdleStepMs = 10;

struct FrameServices {
    Song* song = nullptr;
    ProfileFile* settings = nullptr;
    EngineStartup* engine = nullptr;
    TransportHooks* transport = nullptr;
    // Start-up and shut-down note their steps here when it is set.
    std::vector<std::string>* trace = nullptr;
    // The patch names the windows show; numbers only when null.
    const PatchNameSource* patches = nullptr;
};

class CXFrame : public QMainWindow {
    Q_OBJECT

  public:
    explicit CXFrame(const FrameServices& services);
    ~CXFrame() override;

    Song& CurrentSong() { return *services_.song; }
    ProfileFile& SettingsFile() { return *services_.settings; }
    EngineStartup& Engine() { return *services_.engine; }
    TransportHooks& Transport() { return *services_.transport; }
    const PatchNameSource& PatchNames() const;
    ProgramRelay& Relay() { return relay_; }
    CommandRouter& Router() { return *router_; }
    HelpViewer& Help();
    FrameDialogs& Dialogs() { return *dialogs_; }
    void SetDialogs(std::unique_ptr<FrameDialogs> dialogs);
    std::unique_ptr<FrameDialogs> TakeDialogs() { return std::move(dialogs_); }
    void Trace(const char* step);

    // A command from a menu, an accelerator or a control: the active child first, then the
    // router.
    void Command(int id, intptr_t argument = 0);

    bool MidiBusy() const { return midiBusy_; }
    bool SongPlaying() const { return songPlaying_; }
    void SetMidiBusy(bool busy);
    // Also starts and stops the idle step and keeps the screen saver away while playing.
    void SetSongPlaying(bool playing);
    int CommandContext() const { return commandContext_; }
    void SetCommandContext(int context) { commandContext_ = context; }

    // Status line: id 0 restores the base text, 999 shows the output buffer, any other id its
    // text, unless that is shown already or there is no such text.
    void SetStatusText(uint32_t id, bool temporary);
    void SetStatusBase(uint32_t id);
    void SetOutputBuffer(const QString& text) { outputBuffer_ = text; }
    QString StatusText() const;
    // Status help while a menu is open: the pending id is -1 for a popup or separator.
    void MenuItemHighlighted(int pendingId);
    void MenuIdle();
    void MenuClosed();

    // Menu enabling and checking, done whenever a menu opens.
    void UpdateMenus();
    void RelabelEditMenu(ChildKind kind);
    void RebuildRecentFiles();
    QAction* Action(int id) const;
    QMenu* Popup(const QString& title) const;
    MenuConditions CurrentConditions() const;

    // Start-up step 9: the seven editor windows.
    void CreateChildren();
    CXMdiChild* Child(EditorWindow window) const;
    CXMdiChild* ActiveChild() const;
    // Restores it when it is minimised, makes it active and gives it the focus.
    void ActivateChild(EditorWindow window);
    QMdiArea* MdiArea() const { return mdi_; }
    void TileChildren(bool sideBySide);
    void ArrangeIcons();
    // Moves every open window whose corner lies outside the area back to its edge; a window
    // larger than the area keeps its size and is scrolled to.
    void KeepChildrenInView();
    // Before any layout was saved: about four fifths of the screen, centred, and no smaller
    // than the whole toolbar and the Track List need where the screen has room for them.
    void PlaceForFirstStart();

    CXStatusControl* StatusLine() const { return statusLine_; }
    CXStatusControl* TimeSigBox() const { return timeSigBox_; }
    CXStatusControl* SyncBox() const { return syncBox_; }
    CXMeter* Meter() const { return meter_; }
    // The transport toolbar, when there is one: laid out at the top and relayed to.
    void SetToolbar(QWidget* toolbar, MessageTarget* target);
    // "ToolBarWide" when the wide toolbar fits the screen, else "ToolBarNarrow".
    QString ToolbarTemplate() const;

    void UpdateTitle();
    // The accelerators that work in every window (start-up step 10).
    void LoadGlobalAccelerators();

    // The close handling has agreed: help closed, settings written, engine closed, fonts and
    // song freed. Runs once.
    void Destroy();
    bool IsDestroyed() const { return destroyed_; }
    // Told when Destroy has run (the program then ends its message loop).
    std::function<void()> onDestroyed;
    // Told once the close is agreed and before the devices are released, so that work still
    // running through the transport (a librarian transfer) ends while the transport is there.
    std::function<void()> onClosing;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // A song file dropped on the frame is opened; with Ctrl held it is merged.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void BuildMenus();
    // Ctrl+F4 closes (minimises) the active editor window; Ctrl+F6 and Ctrl+Tab go to the next
    // one, with Shift to the previous one.
    void LoadWindowKeys();
    void BuildStatusRow();
    QAction* AddCommand(QMenu* menu, int id, const QString& text);
    void WatchMenu(QMenu* menu);
    void OnChildActivated(QMdiSubWindow* window);
    void OnApplicationStateChanged(Qt::ApplicationState state);
    void OnStatusBoxNotify(int id, int code);

    FrameServices services_;
    ProgramRelay relay_;
    std::unique_ptr<CommandRouter> router_;
    std::unique_ptr<FrameDialogs> dialogs_;
    std::unique_ptr<HelpViewer> help_;
    std::unique_ptr<ScreenSaverInhibitor> screenSaver_;

    FrameClient* client_ = nullptr;
    QMdiArea* mdi_ = nullptr;
    CXStatusControl* statusLine_ = nullptr;
    CXStatusControl* timeSigBox_ = nullptr;
    CXStatusControl* syncBox_ = nullptr;
    CXMeter* meter_ = nullptr;
    QTimer* idleTimer_ = nullptr;

    std::map<int, QAction*> actions_;
    std::vector<QMenu*> popups_;
    QMenu* fileMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    std::vector<QAction*> recentActions_;
    std::array<CXMdiChild*, 7> children_{};

    bool midiBusy_ = false;
    bool songPlaying_ = false;
    int commandContext_ = 0;

    uint32_t baseId_ = 0;
    uint32_t shownId_ = 0;  // the text on the line: base or temporary
    bool showingBase_ = true;
    int pendingId_ = 0;
    QString outputBuffer_;
    bool destroyed_ = false;
};

}  // namespace cx::ui
