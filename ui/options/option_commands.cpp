/*
 * Connects menu command ids to functions that each build a dialog from the present settings or
 * song, run it modally and store what it returns. Run() is the shared step: it wires the help
 * button and turns the dialog's result into a bool. After storing, a command tells the windows
 * through Notify() or the engine through the frame's transport hooks, as its values require. The
 * import commands ask for a file first and leave the reading of it to the importers.
 * ProvideOptionCommands() registers the functions with the router.
 */
#include "ui/options/option_commands.h"

#include <memory>

#include "config/option_fields.h"
#include "config/settings_file.h"
#include "files/rol_import.h"
#include "files/sysex_import.h"
#include "song/host.h"
#include "song/song.h"
#include "trackops/timebase.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/frame/command_router.h"
#include "ui/frame/file_commands.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/help_window.h"
#include "ui/frame/mdi_child.h"
#include "ui/options/import_dialogs.h"
#include "ui/options/midi_option_dialogs.h"
#include "ui/options/song_settings_dialogs.h"
#include "ui/pianoroll/piano_roll_window.h"

namespace cx::ui {

namespace {

// Runs the dialog with its help context; true when the user chose OK.
bool Run(CXFrame& frame, OptionDialog& dialog, int context) {
    dialog.onHelp = [&frame, context] { frame.Help().ShowContext(context); };
    // exec() blocks until the dialog closes, so the frame captured by reference stays valid for
    // the help button. The dialog itself lives on the caller's stack, and its fields can still be
    // read afterwards.
    return dialog.exec() == QDialog::Accepted;
}

void PreferencesCommand(CXFrame& frame) {
    PreferencesDialog dialog(PreferencesFromSettings(ProgramOptions()), &frame);
    // The && keeps StorePreferences() from running after Cancel; its result then decides whether
    // the song is recomputed.
    if (Run(frame, dialog, CmdPreferences) && StorePreferences(ProgramOptions(), dialog.Fields()))
        RecomputeAfterPreferences(frame.CurrentSong());
    // Outside the if, so the windows are told after Cancel too.
    Notify(frame.CurrentSong(), SongChange::Song(false));
}

void SongKeyCommand(CXFrame& frame) {
    Song& song = frame.CurrentSong();
    SongKeyDialog dialog(song, &frame);
    const bool ok = Run(frame, dialog, CmdSongKey);
    StoreSongKey(song, ok ? dialog.Key() : std::nullopt, dialog.Minor());
    // Only OK sends a change, and it names just the current track.
    if (ok)
        Notify(frame.CurrentSong(),
               SongChange::ForTrack(ChangeKind::TrackChanged, song.currentTrack));
}

void TimebaseCommand(CXFrame& frame) {
    Song& song = frame.CurrentSong();
    TimebaseDialog dialog(song.ticksPerBeat, &frame);
    // Choosing the value the song already has counts as no change: with 120 ticks per beat and 120
    // chosen, nothing is rescaled or announced.
    if (!Run(frame, dialog, CmdTimebase) || dialog.Chosen() == song.ticksPerBeat) return;
    // The windows are told only when the rescaling succeeded.
    if (!RescaleTimebase(song, dialog.Chosen()).Failed())
        Notify(frame.CurrentSong(), SongChange::Song(false));
}

void WavePrepCommand(CXFrame& frame) {
    Song& song = frame.CurrentSong();
    // One of the two values belongs to the song and the other is the program's default, so both
    // objects go in and both are stored to.
    WavePrepDialog dialog(WavePrepFromSong(song, ProgramOptions()), &frame);
    if (Run(frame, dialog, CmdWavePreparation))
        StoreWavePrep(song, ProgramOptions(), dialog.Fields());
}

void RecordFilterCommand(CXFrame& frame) {
    RecordFilterDialog dialog(ProgramOptions(), &frame);
    if (Run(frame, dialog, CmdRecordFilter)) dialog.Fields().Store(ProgramOptions());
}

void InputRemapCommand(CXFrame& frame) {
    InputRemapDialog dialog(InputRemapFromSettings(ProgramOptions()), &frame);
    if (!Run(frame, dialog, CmdInputRemap)) return;
    StoreInputRemap(ProgramOptions(), dialog.Fields());
    // Comes after the store because the call takes no values of its own.
    frame.Transport().SendInputMap();
}

void MetronomeCommand(CXFrame& frame) {
    TransportHooks& transport = frame.Transport();
    MetronomeDialog dialog(
        ProgramOptions(), frame.Engine().OutputPorts(),
        [&transport](int countIn, int mode, bool recordOnly) {
            transport.SendMetronomeMode(countIn, mode, recordOnly);
        },
        &frame);
    // A reference, so the last call below reads the new values after OK and the old ones after
    // Cancel. If mode 0 is stored and the user tries 2, the engine hears 2 at once and 0 again on
    // Cancel.
    const Settings& o = ProgramOptions();
    if (Run(frame, dialog, CmdMetronome)) {
        StoreMetronome(ProgramOptions(), dialog.Fields(), frame.Engine().OutputPorts());
        // The live callback carries no notes, channels or velocities, so the clicks are sent
        // separately, and only once they are stored.
        transport.SendMetronomeClicks();
    }
    // What the engine was told while the dialog was open becomes what is stored, also after
    // Cancel.
    transport.SendMetronomeMode(o.countIn, o.metro, o.recOnly != 0);
}

void AdvancedCommand(CXFrame& frame) {
    Song& song = frame.CurrentSong();
    // Passed as a function rather than a bool, so the dialog can ask again while it is open.
    auto jackRunning = [&frame] { return frame.Engine().JackTransportAvailable(); };
    AdvancedDialog dialog(AdvancedFromSettings(ProgramOptions(), song),
                          frame.Engine().OutputPorts(), &frame, jackRunning);
    if (!Run(frame, dialog, CmdAdvanced)) return;
    // The store comes first, so that the windows and the engine are told only when the new values
    // are in place.
    StoreAdvanced(ProgramOptions(), song, dialog.Fields(), frame.Engine().OutputPorts());
    Notify(frame.CurrentSong(), SongChange::Song(false));
    frame.Transport().ApplyMidiOptions();
}

void PunchInCommand(CXFrame& frame) {
    Song& song = frame.CurrentSong();
    // A song without tracks ends the command before a dialog appears.
    if (song.trackCount == 0) return;
    PunchInDialog dialog(song, &frame);
    if (Run(frame, dialog, CmdPunchIn)) StorePunchIn(song, dialog.Fields());
    // Sent after Cancel as well as after OK.
    Notify(frame.CurrentSong(), SongChange::Of(ChangeKind::FromTo));
}

void ImportRolCommand(CXFrame& frame) {
    // Asked before the file name, because the import puts another song in place of the current
    // one.
    if (!ConfirmDiscard(frame)) return;
    const std::string path = frame.Dialogs().ImportFileName(
        &frame, QStringLiteral("File Import ROL"), QStringLiteral("Ad lib ROL (*.ROL *.rol)"),
        QStringLiteral("ROL"));
    if (path.empty()) return;
    Song& song = frame.CurrentSong();
    ProfileFileSection remembered(frame.SettingsFile(), std::string(kRolSettingsSection));
    const int base = ProgramOptions().patchBse;
    // ImportRol() calls back with its instrument list, which the dialog receives by reference. The
    // returned bool tells the importer whether the user chose OK.
    ImportRol(song, path, remembered, [&frame, base](RolInstrumentList& instruments) {
        RolPatchDialog dialog(instruments, base, &frame);
        return Run(frame, dialog, CmdImportRol);
    });
    // Imported or not, the song is another one now.
    Notify(frame.CurrentSong(), SongChange::Song(true));
    Notify(frame.CurrentSong(), SongChange::ForTime(ChangeKind::Position, 0));
}

void ImportSysExCommand(CXFrame& frame) {
    Song& song = frame.CurrentSong();
    if (song.currentTrack == 0) return;
    // Cut to three characters: a stored "SYSEX" becomes "SYS" and the filter reads "*.SYS *.sys".
    // The second pattern serves file systems that tell upper from lower case.
    const QString extension = QString::fromStdString(ProgramOptions().sxExt).left(3);
    const std::string path = frame.Dialogs().ImportFileName(
        &frame, QStringLiteral("Import System Exclusive"),
        QStringLiteral("System Exclusive (*.%1 *.%2)").arg(extension, extension.toLower()),
        extension);
    if (path.empty()) return;
    SysExImportDialog dialog(song, ProposeSysExImport(song), &frame);
    if (!Run(frame, dialog, CmdImportSysEx)) return;
    const SysExImportValues values = dialog.Values();
    // Remembered before the import runs, so the values are kept even if it fails.
    SysExImportSettings() = values;
    if (ImportSysEx(song, path, values.firstTime, values.interval))
        Notify(frame.CurrentSong(), SongChange::Song(false));
}

}  // namespace

void NoteColoursCommand(CXFrame& frame) {
    Settings& o = ProgramOptions();
    std::array<Rgb, 4> colours;
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = ColourFromStored(o.noteClr[i]);
    NoteColoursDialog dialog(colours, &frame);
    // Passes 0 as help context, where the menu commands above pass their own command id.
    if (!Run(frame, dialog, 0)) return;
    StoreNoteColours(o, dialog.Colours());
    // Child() may give null, so a closed piano roll needs no repaint. The colours are not part of
    // the song, so no song change is sent.
    if (CXMdiChild* roll = frame.Child(EditorWindow::PianoRoll))
        if (QWidget* view = roll->widget()) view->update();
}

void ProvideOptionCommands(CommandRouter& router, CXFrame& frame) {
    const std::pair<int, void (*)(CXFrame&)> commands[] = {
        {CmdPreferences, PreferencesCommand},   {CmdSongKey, SongKeyCommand},
        {CmdTimebase, TimebaseCommand},         {CmdWavePreparation, WavePrepCommand},
        {CmdRecordFilter, RecordFilterCommand}, {CmdInputRemap, InputRemapCommand},
        {CmdMetronome, MetronomeCommand},       {CmdAdvanced, AdvancedCommand},
        {CmdPunchIn, PunchInCommand},           {CmdImportRol, ImportRolCommand},
        {CmdImportSysEx, ImportSysExCommand},   {CmdRollColours, NoteColoursCommand},
    };
    for (const auto& [id, command] : commands)
        router.Provide(id, [&frame, command = command](intptr_t) { command(frame); });
}

}  // namespace cx::ui
