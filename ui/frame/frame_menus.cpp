// The frame's menus: building them from the menu table, enabling and checking them whenever one
// opens, the status-line help of their items, the Edit menu's labels and the recent files.
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QShortcutEvent>

#include "config/settings_file.h"
#include "song/clipboard.h"
#include "song/undo.h"
#include "ui/app/commands.h"
#include "ui/app/menu_table.h"
#include "ui/app/program_options.h"
#include "ui/app/recent_files.h"
#include "ui/frame/command_router.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/mdi_child.h"
#include "ui/frame/qt_text.h"
#include "ui/trackops/section_clipboard.h"

namespace cx::ui {

namespace {

// Items that show a check mark: those that toggle a program option, and three whose mark is found
// in other ways, such as General MIDI, which follows the song's marker. UpdateMenus sets the
// marks.
bool IsCheckable(int id) {
    return ToggledOption(id) != nullptr || id == CmdGeneralMidi || id == CmdDotted ||
           id == CmdTriplet;
}

// Alt with a menu title's letter opens that menu, also while an editor window holds a control
// whose own letter is the same (Step Record's "&Forward" against "&File", its "Start &Time:"
// against "&Track"): both are the frame window's keys, and the control would take it.
class MenuTitleKeys final : public QObject {
  public:
    // The frame is the parent and deletes the filter. Installed on the application, it sees events
    // before the widget they are meant for.
    explicit MenuTitleKeys(CXFrame& frame) : QObject(&frame), frame_(frame) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every event of the program passes here, so all but shortcuts leave at once; the cast
        // below relies on this test.
        if (event->type() != QEvent::Shortcut) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only keys about to reach a widget inside the editor area are taken over; elsewhere Qt's
        // own handling stands.
        if (!widget || !frame_.MdiArea()->isAncestorOf(widget)) return false;
        const QKeySequence& key = static_cast<QShortcutEvent*>(event)->key();
        for (QAction* title : frame_.menuBar()->actions()) {
            // The mnemonic of "&File" is Alt+F, which is compared with the whole key pressed.
            // Hidden or disabled titles are passed over, so the control still gets its letter
            // then.
            if (!title->menu() || !title->isVisible() || !title->isEnabled() ||
                QKeySequence::mnemonic(title->text()) != key)
                continue;
            frame_.menuBar()->setActiveAction(title);
            // True stops the event, so the control with the same letter does not act as well.
            return true;
        }
        return false;
    }

  private:
    CXFrame& frame_;
};

}  // namespace

QAction* CXFrame::AddCommand(QMenu* menu, int id, const QString& text) {
    auto* action = menu->addAction(text);
    // The id travels with the action: the help line reads it on hovering, and RebuildRecentFiles
    // reads it to take the item out of the map.
    action->setData(id);
    action->setCheckable(IsCheckable(id) || IsWindowListCommand(id));
    connect(action, &QAction::triggered, this, [this, id] { Command(id); });
    // One action for each id: a second one with the same id would replace the first here, and
    // UpdateMenus would no longer reach the first.
    actions_[id] = action;
    return action;
}

void CXFrame::WatchMenu(QMenu* menu) {
    // States are worked out just before a menu shows, so commands need not refresh the menus when
    // they change something.
    connect(menu, &QMenu::aboutToShow, this, &CXFrame::UpdateMenus);
    connect(menu, &QMenu::hovered, this, [this](QAction* action) {
        const bool plain =
            !action->isSeparator() && action->menu() == nullptr && action->data().toInt() > 0;
        // Separators, submenu titles and items without an id give -1, which stands for no help
        // text.
        MenuItemHighlighted(plain ? action->data().toInt() : -1);
    });
    connect(menu, &QMenu::aboutToHide, this, &CXFrame::MenuClosed);
}

void CXFrame::BuildMenus() {
    for (const MenuPopup& popup : MainMenu()) {
        QMenu* menu = menuBar()->addMenu(ToQString(popup.title));
        popups_.push_back(menu);
        WatchMenu(menu);
        for (const MenuItem& item : popup.items) {
            // An id of 0 in the table marks a separator.
            if (item.id == 0)
                menu->addSeparator();
            else
                AddCommand(menu, item.id, ToQString(item.text));
        }
    }
    new MenuTitleKeys(*this);
    // Found by its full title, ampersand included, so this text must match the table's. The recent
    // files are added to this menu later.
    fileMenu_ = Popup(QStringLiteral("&File"));
    // The second-to-last popup holds the window list.
    windowMenu_ = popups_[popups_.size() - 2];
    windowMenu_->addSeparator();
    // CreateChildren fills children_ from the same list in the same order, so the item with id
    // CmdWindowFirst + 2 belongs to children_[2] and reads "&3" and its caption.
    const std::vector<ChildSpec>& specs = EditorChildSpecs();
    for (size_t i = 0; i < specs.size(); ++i) {
        AddCommand(windowMenu_, CmdWindowFirst + static_cast<int>(i),
                   QStringLiteral("&%1 %2").arg(i + 1).arg(QString::fromLatin1(specs[i].caption)));
    }
}

QAction* CXFrame::Action(int id) const {
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

QMenu* CXFrame::Popup(const QString& title) const {
    for (QMenu* menu : popups_)
        if (menu->title() == title) return menu;
    return nullptr;
}

MenuConditions CXFrame::CurrentConditions() const {
    const Song& song = *services_.song;
    MenuConditions c;
    c.busy = midiBusy_;
    c.playing = songPlaying_;
    const CXMdiChild* active = ActiveChild();
    // With no editor current the kind is None, and the rules for the items are then judged without
    // a window.
    c.active = active ? active->Kind() : ChildKind::None;
    c.trackCount = song.trackCount;
    c.currentTrack = song.currentTrack;
    for (int i = 0; i < song.trackCount; ++i)
        if (song.tracks[i].selected) ++c.selectedTracks;
    c.selectedEvents = SelectionCount(song);
    c.clipboardHoldsSong = Clipboard().Holds(RegisterClipboardFormat(kFormatNameSmf));
    // A section may come from the system clipboard or from the program's own; either is enough.
    c.clipboardHoldsSection =
        SystemHoldsSection() || Clipboard().Holds(RegisterClipboardFormat(kFormatNameSection));
    c.undoAvailable = UndoAvailable(song);
    return c;
}

void CXFrame::UpdateMenus() {
    // Gathered once, so all items are judged by the same state.
    const MenuConditions conditions = CurrentConditions();
    const bool generalMidi = services_.song->gmMarker == 1;
    const CXMdiChild* active = ActiveChild();
    for (const auto& [id, action] : actions_) {
        // Both must agree: the rule for the menu item and the router, which knows whether the
        // command can be carried out.
        action->setEnabled(MenuItemEnabled(id, conditions) && router_->Available(id));
        if (IsWindowListCommand(id)) {
            const CXMdiChild* child = children_[static_cast<size_t>(id - CmdWindowFirst)];
            // The null test matters when no child is active: an empty slot would otherwise equal
            // the null `active` and be checked.
            action->setChecked(child != nullptr && child == active);
        } else if (const std::optional<bool> checked =
                       MenuItemChecked(id, ProgramOptions(), generalMidi)) {
            // Items for which MenuItemChecked gives no value keep their mark untouched.
            action->setChecked(*checked);
        }
    }
}

void CXFrame::RelabelEditMenu(ChildKind kind) {
    // The Track List uses this starting value, so its case only breaks.
    EditLabels labels = EditLabels::Track;
    switch (kind) {
        case ChildKind::TrackList:
            break;
        case ChildKind::SongView:
            labels = EditLabels::Section;
            break;
        case ChildKind::EventList:
        case ChildKind::PianoRoll:
            labels = EditLabels::Selection;
            break;
        default:
            return;  // other windows leave the labels as they are
    }
    const std::array<std::string_view, 6> texts = EditMenuLabels(labels);
    // Relies on the six Edit commands having consecutive ids from CmdCut on, in the order of the
    // labels.
    for (int i = 0; i < 6; ++i)
        if (QAction* action = Action(CmdCut + i))
            action->setText(ToQString(texts[static_cast<size_t>(i)]));
}

void CXFrame::RebuildRecentFiles() {
    // All old items go before new ones are added: new items reuse the same ids, and erasing
    // afterwards would drop them from the map.
    for (QAction* action : recentActions_) {
        const int id = action->data().toInt();
        // The separator carries no data and reads as 0. Left in the map, a removed item would be a
        // dangling pointer for UpdateMenus as soon as the list got shorter.
        if (id != 0) actions_.erase(id);
        fileMenu_->removeAction(action);
        // Deleted later rather than now, because choosing a recent file can lead here while that
        // very action is still sending its signal.
        action->deleteLater();
    }
    recentActions_.clear();
    const RecentFileList& list = RecentFiles();
    // The first entry decides: when it is empty there are no recent files, and the separator is
    // left out too.
    if (list.front().empty()) return;
    recentActions_.push_back(fileMenu_->addSeparator());
    for (size_t i = 0; i < list.size(); ++i) {
        // The entries in use stand at the front, so the first empty one ends the list.
        if (list[i].empty()) break;
        recentActions_.push_back(AddCommand(fileMenu_, CmdRecentFirst + static_cast<int>(i),
                                            QString::fromStdString(RecentFileLabel(list, i))));
    }
}

}  // namespace cx::ui
