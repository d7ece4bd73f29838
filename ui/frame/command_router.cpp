/*
 * Keeps a table from command numbers to handlers and runs a handler when its command's conditions
 * hold. The constructor fills the table with the frame's own commands and the option commands, and
 * later Provide calls add or replace entries. Execute sets the command context, turns event
 * commands away, asks Refused about the state of the song and the transport, and only then looks
 * up the handler. Available answers a separate question, whether anything serves the command at
 * all, and does not consult Refused. Handlers that move the position or change the current track
 * do so by sending a notice with Notify.
 */
#include "ui/frame/command_router.h"

#include <QMdiArea>
#include <initializer_list>

#include "config/settings_file.h"
#include "song/host.h"
#include "song/track_edit.h"
#include "song/undo.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/frame/file_commands.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/help_window.h"
#include "ui/frame/logo_window.h"
#include "ui/frame/mdi_child.h"
#include "ui/frame/message_box.h"
#include "ui/frame/window_placements.h"
#include "ui/options/option_commands.h"

namespace cx::ui {

namespace {

constexpr int kInvalidCommand = 8100;

bool OneOf(int id, std::initializer_list<int> ids) {
    for (const int candidate : ids)
        if (candidate == id) return true;
    return false;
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
    // Saves the context found on entry, so a command that executes another gets its own number
    // back when the inner one ends. The destructor restores it on each way out, early returns
    // included; a copy would restore it twice, hence no copying.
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

// Bits 16 to 31 of the argument: 0x00020005 gives 2. The mask keeps a negative argument within 0
// to 65535.
int HighHalf(intptr_t argument) {
    return static_cast<int>((argument >> 16) & 0xFFFF);
}

}  // namespace

CommandRouter::CommandRouter(CXFrame& frame) : frame_(frame) {
    AttachOwnCommands();
}

void CommandRouter::Provide(int id, Handler handler) {
    // Replacing an entry destroys the old handler, so a handler must not provide its own number
    // anew while it runs.
    provided_[id] = std::move(handler);
}

bool CommandRouter::Available(int id) const {
    if (provided_.count(id) != 0) return true;
    // The edit commands from CmdCut to CmdDelete are tested as a range, so their numbers must stay
    // consecutive. Without a handler here they depend on the active child window, and none is
    // available when no child is active.
    if ((id >= CmdCut && id <= CmdDelete) || IsEventCommand(id)) {
        const CXMdiChild* child = frame_.ActiveChild();
        return child != nullptr && child->Serves(id);
    }
    return false;
}

bool CommandRouter::Refused(int id) const {
    const Song& song = frame_.CurrentSong();
    if (frame_.MidiBusy() && BusyRefused(id)) return true;
    if (frame_.SongPlaying() &&
        (IsRecentFileCommand(id) || id == CmdReset || id == CmdWavePreparation))
        return true;
    // Merging needs a track in the song and room for at least one more.
    if (id == CmdMerge) return song.trackCount == 0 || song.trackCount >= kMaxTracks;
    if (id == CmdTrackMerge) return song.trackCount == 0;
    // Needs exactly one selected track, and a current track that exists: in a song of 4 tracks, a
    // currentTrack of 4 is refused.
    if (id == CmdInformation) {
        int selected = 0;
        for (int i = 0; i < song.trackCount; ++i)
            if (song.tracks[i].selected) ++selected;
        return selected != 1 || song.currentTrack >= song.trackCount;
    }
    return false;
}

void CommandRouter::Execute(int id, intptr_t argument) {
    // Set before any check, so the message below also appears under this command's context.
    ContextScope context(frame_, id);
    if (IsEventCommand(id)) {
        // Only the Event List and the Piano Roll carry these out.
        ShowInfo(kInvalidCommand);
        return;
    }
    if (Refused(id)) return;
    // The editors' own commands and those of windows and dialogs that have not handed theirs
    // in do nothing here.
    if (const auto found = provided_.find(id); found != provided_.end()) found->second(argument);
}

void CommandRouter::Toggle(int id) {
    // ToggledOption must not return null for `id`, as the pointer is used unchecked;
    // AttachOwnCommands attaches Toggle only to numbers that pass this test.
    uint16_t Settings::*option = ToggledOption(id);
    Settings& options = ProgramOptions();
    // Any value other than 0 counts as on and becomes 0.
    options.*option = options.*option ? 0 : 1;
    SettingsDirty() = true;
    if (id == CmdThru) frame_.Transport().ApplyMidiOptions();
}

void CommandRouter::ToggleGeneralMidi() {
    Song& song = frame_.CurrentSong();
    // Only exactly 1 counts as marked; any other value becomes 1.
    song.gmMarker = song.gmMarker == 1 ? 0 : 1;
    // The mark is written with track 0, which must be packed again; it is expanded first, so
    // that its summary is taken from its events and not from a missing event array.
    if (song.trackCount > 0 && TrackRead(song, 0).notes() != nullptr)
        MarkTrackChanged(song, 0, true);
    else
        song.songChanged = true;
}

void CommandRouter::AttachOwnCommands() {
    // The handlers capture the frame by reference and outlive this function, so the frame has to
    // outlive the router's use. Loop numbers are captured by value, because each handler needs its
    // own.
    CXFrame& frame = frame_;
    for (int id = CmdRecentFirst; id <= CmdRecentLast; ++id)
        Provide(id, [&frame, id](intptr_t) {
            OpenRecentCommand(frame, static_cast<size_t>(id - CmdRecentFirst));
        });
    for (int id = CmdWindowFirst; id <= CmdWindowLast; ++id)
        Provide(id, [&frame, id](intptr_t) {
            // Window commands follow the order of EditorWindow, whose values are counted from 1
            // here: CmdWindowFirst activates window 1.
            frame.ActivateChild(static_cast<EditorWindow>(id - CmdWindowFirst + 1));
        });
    // The options toggled by a menu item are all menu commands.
    for (int id = CmdNew; id <= CmdWindowLast; ++id)
        if (ToggledOption(id) != nullptr) Provide(id, [this, id](intptr_t) { Toggle(id); });
    for (const int id : {CmdQuickStart, CmdHelpIndex, CmdHelpKeys, CmdHelpCommands,
                         CmdHelpProcedures, CmdUsingHelp})
        Provide(id, [&frame, id](intptr_t) { frame.Help().ShowContext(id); });

    Provide(CmdNew, [&frame](intptr_t) { NewSongCommand(frame); });
    Provide(CmdOpen, [&frame](intptr_t) { OpenCommand(frame); });
    Provide(CmdSave, [&frame](intptr_t) { SaveCommand(frame, false); });
    Provide(CmdSaveAs, [&frame](intptr_t) { SaveCommand(frame, true); });
    Provide(CmdMerge, [&frame](intptr_t) { MergeCommand(frame); });
    Provide(CmdExit, [&frame](intptr_t) { frame.close(); });
    // Undo returns 0 when it worked; only then are the windows told that the song changed.
    Provide(CmdUndo, [&frame](intptr_t) {
        if (Undo(frame.CurrentSong()) == 0) Notify(frame.CurrentSong(), SongChange::Song(false));
    });
    Provide(CmdGeneralMidi, [this](intptr_t) { ToggleGeneralMidi(); });
    // The jump is only a position notice with the song's From time; whoever receives it does the
    // moving.
    Provide(CmdJumpToFrom, [&frame](intptr_t) {
        Notify(frame.CurrentSong(),
               SongChange::ForTime(ChangeKind::Position, frame.CurrentSong().fromTime, true));
    });
    Provide(CmdJumpToTo, [&frame](intptr_t) {
        Notify(frame.CurrentSong(),
               SongChange::ForTime(ChangeKind::Position, frame.CurrentSong().toTime, true));
    });
    Provide(CmdRestoreSettings, [&frame](intptr_t) {
        QtEditorWindows windows(frame);
        RestoreWindowSettings(frame.SettingsFile(), windows);
    });
    Provide(CmdSaveSettings, [&frame](intptr_t) {
        SaveWindowSettings(frame.SettingsFile(), QtEditorWindows(frame));
    });
    Provide(CmdCascade, [&frame](intptr_t) { frame.MdiArea()->cascadeSubWindows(); });
    Provide(CmdTileVertically, [&frame](intptr_t) { frame.TileChildren(true); });
    Provide(CmdTileHorizontally, [&frame](intptr_t) { frame.TileChildren(false); });
    Provide(CmdArrangeIcons, [&frame](intptr_t) { frame.ArrangeIcons(); });
    Provide(CmdHelpContext,
            [&frame](intptr_t argument) { frame.Help().ShowContext(HighHalf(argument)); });
    Provide(CmdAbout, [&frame](intptr_t) {
        CXLogoWindow logo(&frame, frame.Engine().EngineVersion());
        logo.exec();
    });
    // Goes through Execute again instead of calling a handler, so that Play or Stop gets its own
    // checks and context.
    Provide(CmdPlayOrStop,
            [this, &frame](intptr_t) { Execute(frame.SongPlaying() ? CmdStop : CmdPlay); });
    // Arguments with anything but 2 in the high half are ignored. Track 0 is announced as current
    // before the Event List is activated.
    Provide(CmdTimeSigBox, [&frame](intptr_t argument) {
        if (HighHalf(argument) != 2) return;
        Notify(frame.CurrentSong(), SongChange::ForTrack(ChangeKind::CurrentTrack, 0));
        frame.ActivateChild(EditorWindow::EventList);
    });
    // Running CmdAdvanced through Execute keeps it refused while a MIDI operation runs.
    Provide(CmdSyncBox, [this](intptr_t argument) {
        if (HighHalf(argument) == 2) Execute(CmdAdvanced);
    });
    // Comes last, so a handler provided here for a number already in the table takes its place.
    ProvideOptionCommands(*this, frame);
}

}  // namespace cx::ui
