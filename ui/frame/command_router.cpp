#include "ui/frame/command_router.h"

#include <QMdiArea>
#include <initializer_list>

#include "config/settings_file.h"
#include "song/host.h"
#include "song/undo.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/frame/file_commands.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/help_window.h"
#include "ui/frame/logo_window.h"
#include "ui/frame/mdi_child.h"
#include "ui/frame/window_placements.h"

namespace cx::ui {

namespace {

constexpr int kInvalidCommand = 8100;

bool OneOf(int id, std::initializer_list<int> ids) {
    for (const int candidate : ids)
        if (candidate == id) return true;
    return false;
}

// Commands the router carries out itself.
bool BuiltIn(int id) {
    if (IsRecentFileCommand(id) || IsWindowListCommand(id)) return true;
    if (ToggledOption(id) != nullptr) return true;
    return OneOf(id, {CmdNew,
                      CmdOpen,
                      CmdSave,
                      CmdSaveAs,
                      CmdMerge,
                      CmdExit,
                      CmdUndo,
                      CmdGeneralMidi,
                      CmdJumpToFrom,
                      CmdJumpToTo,
                      CmdRestoreSettings,
                      CmdSaveSettings,
                      CmdCascade,
                      CmdTileVertically,
                      CmdTileHorizontally,
                      CmdArrangeIcons,
                      CmdQuickStart,
                      CmdHelpIndex,
                      CmdHelpKeys,
                      CmdHelpCommands,
                      CmdHelpProcedures,
                      CmdUsingHelp,
                      CmdAbout,
                      CmdPlayOrStop,
                      CmdHelpContext,
                      CmdTimeSigBox,
                      CmdSyncBox});
}

// Commands that do nothing while a MIDI operation runs.
bool BusyRefused(int id) {
    return OneOf(
        id,
        {CmdNew,          CmdOpen,           CmdSave,           CmdSaveAs,       CmdMerge,
         CmdImportRol,    CmdImportSysEx,    CmdUndo,           CmdAdjustments,  CmdChangeChannel,
         CmdClearSection, CmdControllerFill, CmdFilterChannel,  CmdFilterEvents, CmdHumanize,
         CmdTrackMerge,   CmdQuantize,       CmdReplicate,      CmdSelect,       CmdSplit,
         CmdSwing,        CmdTransform,      CmdTranspose,      CmdThru,         CmdRecordFilter,
         CmdPunchIn,      CmdSysExLibrarian, CmdSysExCustomize, CmdAdvanced,     CmdConfigure,
         CmdTimebase,     CmdSongKey,        CmdGeneralMidi,    CmdJumpToFrom,   CmdJumpToTo});
}

// Sets `CommandContext` for the command's run and restores it afterwards.
class ContextScope {
  public:
    ContextScope(CXFrame& frame, int id) : frame_(frame), saved_(frame.CommandContext()) {
        frame.SetCommandContext(id);
    }
    ~ContextScope() { frame_.SetCommandContext(saved_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

  private:
    CXFrame& frame_;
    int saved_;
};

int HighHalf(intptr_t lParam) {
    return static_cast<int>((lParam >> 16) & 0xFFFF);
}

}  // namespace

CommandRouter::CommandRouter(CXFrame& frame) : frame_(frame) {}

void CommandRouter::Provide(int id, Handler handler) {
    provided_[id] = std::move(handler);
}

bool CommandRouter::Available(int id) const {
    if (provided_.count(id) != 0) return true;
    if ((id >= CmdCut && id <= CmdDelete) || IsEventCommand(id)) {
        const CXMdiChild* child = frame_.ActiveChild();
        return child != nullptr && child->Serves(id);
    }
    return BuiltIn(id);
}

bool CommandRouter::Refused(int id) const {
    const Song& song = frame_.CurrentSong();
    if (frame_.MidiBusy() && BusyRefused(id)) return true;
    if (frame_.SongPlaying() && (IsRecentFileCommand(id) || id == CmdReset)) return true;
    if (id == CmdMerge) return song.trackCount == 0 || song.trackCount >= kMaxTracks;
    if (id == CmdTrackMerge) return song.trackCount == 0;
    if (id == CmdInformation) {
        int selected = 0;
        for (int i = 0; i < song.trackCount; ++i)
            if (song.tracks[i].selected) ++selected;
        return selected != 1 || song.currentTrack >= song.trackCount;
    }
    return false;
}

void CommandRouter::Execute(int id, intptr_t lParam) {
    ContextScope context(frame_, id);
    if (IsEventCommand(id)) {
        // Only the Event List and the Piano Roll carry these out.
        ShowInfo(kInvalidCommand);
        return;
    }
    if (Refused(id)) return;
    if (const auto found = provided_.find(id); found != provided_.end()) {
        found->second(lParam);
        return;
    }
    RunBuiltIn(id, lParam);
}

void CommandRouter::Toggle(int id) {
    uint16_t Settings::*option = ToggledOption(id);
    Settings& options = ProgramOptions();
    options.*option = options.*option ? 0 : 1;
    SettingsDirty() = true;
    if (id == CmdThru) frame_.Transport().ApplyMidiOptions();
}

void CommandRouter::ToggleGeneralMidi() {
    Song& song = frame_.CurrentSong();
    song.gmMarker = song.gmMarker == 1 ? 0 : 1;
    // The mark is written with track 0, which must be packed again; it is expanded first, so
    // that its summary is taken from its events and not from a missing event array.
    if (song.trackCount > 0 && LockNotes(song, 0, false) != nullptr)
        UnlockNotes(song, 0, true);
    else
        song.songChanged = true;
}

void CommandRouter::RunBuiltIn(int id, intptr_t lParam) {
    Song& song = frame_.CurrentSong();
    if (IsRecentFileCommand(id)) {
        OpenRecentCommand(frame_, static_cast<size_t>(id - CmdRecentFirst));
        return;
    }
    if (IsWindowListCommand(id)) {
        frame_.ActivateChild(static_cast<EditorWindow>(id - CmdWindowFirst + 1));
        return;
    }
    if (ToggledOption(id) != nullptr) {
        Toggle(id);
        return;
    }
    switch (id) {
        case CmdNew:
            NewSongCommand(frame_);
            break;
        case CmdOpen:
            OpenCommand(frame_);
            break;
        case CmdSave:
            SaveCommand(frame_, false);
            break;
        case CmdSaveAs:
            SaveCommand(frame_, true);
            break;
        case CmdMerge:
            MergeCommand(frame_);
            break;
        case CmdExit:
            frame_.close();
            break;
        case CmdUndo:
            if (Undo(song) == 0) SendToFrame(MsgSongChanged, 0, 0);
            break;
        case CmdGeneralMidi:
            ToggleGeneralMidi();
            break;
        case CmdJumpToFrom:
            SendToFrame(MsgPosition, 1, static_cast<intptr_t>(song.fromTime));
            break;
        case CmdJumpToTo:
            SendToFrame(MsgPosition, 1, static_cast<intptr_t>(song.toTime));
            break;
        case CmdRestoreSettings: {
            QtEditorWindows windows(frame_);
            RestoreWindowSettings(frame_.SettingsFile(), windows);
            break;
        }
        case CmdSaveSettings:
            SaveWindowSettings(frame_.SettingsFile(), QtEditorWindows(frame_));
            break;
        case CmdCascade:
            frame_.MdiArea()->cascadeSubWindows();
            break;
        case CmdTileVertically:
            frame_.TileChildren(true);
            break;
        case CmdTileHorizontally:
            frame_.TileChildren(false);
            break;
        case CmdArrangeIcons:
            frame_.ArrangeIcons();
            break;
        case CmdQuickStart:
        case CmdHelpIndex:
        case CmdHelpKeys:
        case CmdHelpCommands:
        case CmdHelpProcedures:
        case CmdUsingHelp:
            frame_.Help().ShowContext(id);
            break;
        case CmdHelpContext:
            frame_.Help().ShowContext(HighHalf(lParam));
            break;
        case CmdAbout: {
            CXLogoWindow logo(&frame_, frame_.Engine().EngineVersion());
            logo.exec();
            break;
        }
        case CmdPlayOrStop:
            Execute(frame_.SongPlaying() ? CmdStop : CmdPlay);
            break;
        case CmdTimeSigBox:
            if (HighHalf(lParam) == 2) {
                SendToFrame(MsgCurrentTrack, 0, 0);
                frame_.ActivateChild(EditorWindow::EventList);
            }
            break;
        case CmdSyncBox:
            if (HighHalf(lParam) == 2) Execute(CmdAdvanced);
            break;
        default:
            // The editors' own commands and those of windows and dialogs that have not
            // handed theirs in do nothing here.
            break;
    }
}

}  // namespace cx::ui
