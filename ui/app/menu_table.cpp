/*
 * Holds the main menu as constant tables, along with the Edit menu's alternative labels and the
 * status text lookup. Each popup has its own item array, kMenu gathers these arrays, and MainMenu
 * hands kMenu out as a view. MenuStatusText scans the same arrays, so an item's label and its
 * status text are kept in one row. Nothing here changes at run time, and the views point at string
 * literals, so results stay valid for the whole run.
 */
#include "ui/app/menu_table.h"

#include "ui/app/commands.h"

namespace cx::ui {

namespace {

// In an item's text, & stands before the mnemonic letter and a tab parts the label from the
// shortcut shown beside it; the row only holds that text and binds no key. No row here uses a
// digit as mnemonic, which leaves &1 to &4 to RecentFileLabel.
constexpr MenuItem kFile[] = {
    {CmdNew, "&New\tCtrl+N", "Create a new song"},
    {CmdOpen, "&Open...\tCtrl+O", "Open an existing song"},
    {CmdSave, "&Save\tCtrl+S", "Save the song"},
    {CmdSaveAs, "Save &As...\tCtrl+A", "Save the song under a new name"},
    {0, {}, {}},
    {CmdMerge, "&Merge...", "Merge another song into the current one"},
    {CmdImportRol, "&Import ROL...", "Import an Ad Lib ROL File"},
    {CmdImportSysEx, "Import S&ysEx...", "Import a System Exclusive File onto a track"},
    {0, {}, {}},
    {CmdExit, "E&xit\tAlt+F4", "Exit Cantabrix Professional"},
};

// The six commands from Cut to Delete stand in the order of the labels from EditMenuLabels, but
// Undo and the separators shift their positions: label 0 belongs to row 2, label 3 to row 6 and
// label 5 to row 8. Match labels to items by command, not by row number.
constexpr MenuItem kEdit[] = {
    {CmdUndo, "&Undo\tCtrl+Z", "Restore the old version of the track"},
    {0, {}, {}},
    {CmdCut, "Cu&t Track\tCtrl+X", "Copy the current track to the clipboard and delete it"},
    {CmdCopy, "&Copy Track\tCtrl+C", "Copy the current track to the clipboard"},
    {CmdPaste, "&Paste Track\tCtrl+V", "Paste the contents of the clipboard into the song"},
    {0, {}, {}},
    {CmdNewTrack, "&New Track\tIns", "Insert a new track before the current track"},
    {CmdClear, "Cl&ear Track", "Clear all events from the track"},
    {CmdDelete, "&Delete Track", "Delete the track from the song"},
};

// For the note lengths the id is 130 plus the digit of the shortcut, and each is half the one
// before: 133 shows Ctrl+3 and means 1/2^(133 - 131) = 1/4, the quarter note.
constexpr MenuItem kEvent[] = {
    {CmdEventEdit, "&Edit...\tEnter", "Edit the currently selected event"},
    {CmdEventInsert, "&Insert...\tIns", "Insert a new event"},
    {CmdEventDelete, "Delete\tDel", "Delete the selected event"},
    {0, {}, {}},
    {CmdDuration, "&Duration...\tCtrl+D", "Adjust the length of the note"},
    {124, "&Rest...", "Insert time before the current event"},
    {125, "&Chord\tCtrl+H", "Set this event to start when the previous one did"},
    {0, {}, {}},
    {CmdSearch, "&Search...", "Search for an event"},
    {CmdSearchNext, "&Next\tCtrl+F", "Search for the next occurance of an event"},
    {CmdSearchPrevious, "&Previous\tCtrl+P", "Search for the previous occurance of an event"},
    {0, {}, {}},
    {CmdDotted, "D&otted\tCtrl+.", "Lengthen notes by half"},
    {CmdTriplet, "&Triplet\tCtrl+T", "Shorten notes to make triplets"},
    {131, "Whole Note\tCtrl+1", "Make this event a whole note"},
    {132, "Half Note\tCtrl+2", "Make this event a half note"},
    {133, "Quarter Note\tCtrl+3", "Make this event a quarter note"},
    {134, "Eighth Note\tCtrl+4", "Make this event an eighth note"},
    {135, "Sixteenth Note\tCtrl+5", "Make this event a sixteenth note"},
    {136, "Thirty-second Note\tCtrl+6", "Make this event a thirty-second note"},
    {137, "Sixty-fourth Note\tCtrl+7", "Make this event a sixty-fourth note"},
};

// Rows go alphabetically by label. Merge has an id of its own, apart from CmdMerge in the File
// menu, because the status lookup goes by id alone.
constexpr MenuItem kTrack[] = {
    {CmdAdjustments, "&Adjustments...", "Make temporary adjustments to the track"},
    {CmdChangeChannel, "&Change Channel...", "Change the channel for the track"},
    {CmdClearSection, "Cl&ear Section...", "Delete a section of the track"},
    {CmdControllerFill, "C&ontroller Fill...",
     "Fill a section of the track with continuous events"},
    {CmdFilterChannel, "&Filter Channel...", "Filter events on selected channels from the track"},
    {CmdFilterEvents, "Filter E&vents...", "Filter some types of events from the track"},
    {CmdHumanize, "&Humanize...", "Un-quantize the track so it sounds more natural"},
    {CmdInformation, "&Information...", "View information about this track"},
    {CmdTrackMerge, "&Merge...", "Merge one or more tracks into a track"},
    {CmdQuantize, "&Quantize...", "Quantize the events in the track"},
    {CmdReplicate, "Re&plicate...", "Copy a section of the track one or more times"},
    {CmdSelect, "Select...\tF2", "Select events in the track"},
    {CmdSplit, "&Split...", "Split the track into multiple tracks"},
    {CmdSwing, "S&wing...", "Add some swing to the track"},
    {CmdTransform, "T&ransform...", "Transform events in the track"},
    {CmdTranspose, "&Transpose...", "Transpose notes in the track"},
};

// Input Remap has an empty status, so LoadUiString treats it like an id without a row and goes on
// to LoadProgramString.
constexpr MenuItem kMidi[] = {
    {CmdThru, "&Thru", "Toggle echoing of events received"},
    {CmdRecordFilter, "Record &Filter...", "Ignore certain events as they're recorded"},
    {CmdInputRemap, "&Input Remap...", {}},
    {CmdMetronome, "&Metronome...", "Adjust the metronome"},
    {0, {}, {}},
    {CmdReset, "&Reset\tCtrl+R", "Send a reset sequence to all devices"},
    {CmdAutoReset, "A&uto Reset", "Always send a reset sequence when stop is pressed"},
    {CmdAutoRewind, "Auto Re&wind", "Rewind whenever stop is pressed"},
    {0, {}, {}},
    {CmdPunchIn, "&Punch In...", "Set an area to be muted when recording"},
    {CmdSysExLibrarian, "&System Exclusive...", "Send/Receive bulk system exclusive dumps"},
    {CmdSysExCustomize, "Sys E&x Customize...", "Customize system exclusive settings"},
    {0, {}, {}},
    {CmdAdvanced, "&Advanced...", "Adjust Advanced MIDI Options"},
    {CmdConfigure, "&Configure...", "Configure MIDI Devices used"},
    {CmdPatchNames, "Patch &Names...", "Select the patch name sets used for channels/ports"},
};

constexpr MenuItem kSong[] = {
    {CmdTimebase, "&Timebase...", "Adjust the number of ticks per beat"},
    {CmdSongKey, "&Song Key...", "Adjust the key of the song"},
    {CmdGeneralMidi, "&General MIDI", "Mark the song as meeting Microsoft's Authoring Guidelines"},
    {CmdWavePreparation, "&WAVE Preparation...", "Set Preparation time for WAVE events"},
    {0, {}, {}},
    {CmdJumpToFrom, "Jump to From Time\tF7", "Scroll to the current From time"},
    {CmdJumpToTo, "Jump to To Time\tF8", "Scroll to the current To time"},
    {CmdSetFrom, "Set From Time\tF11", "Set From time to the current position"},
    {CmdSetTo, "Set To Time\tF12", "Set To time to the current position"},
};

// MenuItem has no field for a check mark, so the state of a switch such as the Warn rows does not
// come from this table.
constexpr MenuItem kOptions[] = {
    {CmdPreferences, "&Preferences...", "Set general preferences"},
    {0, {}, {}},
    {CmdSoundEvent, "&Sound Event", "Sound the currently select event while editing"},
    {0, {}, {}},
    {CmdWarnFile, "Warn if bad &MIDI File",
     "Warn if the file doesn't match the MIDI Specification"},
    {CmdWarnSysEx, "Warn if Syse&x in file", "Warn if the file contains system exclusive messages"},
    {CmdWarnCantabrix, "Warn if &Cantabrix File",
     "Warn if the file contains Cantabrix specific events"},
    {CmdWarnCache, "Warn if P&atch Cache Fails", "Warn if Patch Caching fails to load all patches"},
    {0, {}, {}},
    {CmdBackupFiles, "&Create Backup Files", "Create a backup file when saving a song"},
    {CmdBankSelect, "Enable &Bank Select", "Interpret Controller zero as bank select"},
    {0, {}, {}},
    {CmdRolPitchWheel, "ROL Pitch Wheel", "Convert pitch wheel messages when importing ROL files"},
    {CmdRolSavePatches, "ROL Save Patches", "Save the ROL instrument mappings selected"},
};

constexpr MenuItem kWindow[] = {
    {CmdSaveOnExit, "Save Settings on E&xit", "Always save window positions when exiting"},
    {CmdRestoreSettings, "&Restore Settings", "Restore saved window positions now"},
    {CmdSaveSettings, "&Save Settings Now", "Save window positions now"},
    {0, {}, {}},
    {CmdCascade, "&Cascade", "Cascade the windows"},
    {CmdTileVertically, "Tile &Vertically", "Tile the windows vertically"},
    {CmdTileHorizontally, "Tile &Horizontally", "Tile the windows horizontally"},
    {CmdArrangeIcons, "&Arrange Icons", "Arrange the icons"},
};

constexpr MenuItem kHelp[] = {
    {CmdQuickStart, "&Quick Start...", "Quick Start instructions"},
    {CmdHelpIndex, "&Index...\tF1", "View the index for the help"},
    {CmdHelpKeys, "&Keys...", "List the various keyboard shortcuts available"},
    {CmdHelpCommands, "&Commands...", "Help on particular commands"},
    {CmdHelpProcedures, "&Procedures...", "How to information"},
    {0, {}, {}},
    {CmdUsingHelp, "&Using Help...", "How to use help"},
    {0, {}, {}},
    {CmdAbout, "&About Cantabrix Professional...", "Display program version and copyright"},
};

// The order here is both the order MainMenu gives out and the order MenuStatusText searches. Each
// span takes its length from its array, so adding a row needs no count changed, but a new popup
// must be listed here or neither function sees it. The title mnemonics F, E, V, T, M, S, O, W and
// H all differ; a new title should keep that so.
constexpr MenuPopup kMenu[] = {
    {"&File", kFile},       {"&Edit", kEdit},     {"E&vent", kEvent},
    {"&Track", kTrack},     {"&Midi", kMidi},     {"&Song", kSong},
    {"&Options", kOptions}, {"&Window", kWindow}, {"&Help", kHelp},
};

// The window list and the recent files are made at run time, but their texts are fixed.
constexpr std::string_view kWindowListStatus[] = {
    "Switch to the Track List window",       "Switch to the Event List window",
    "Switch to the Piano Roll window",       "Switch to the Song View window",
    "Switch to the Audition Patches window", "Switch to the Step Record window",
    "Switch to the Keyboard window",
};

}  // namespace

// The span refers to kMenu itself, which has static storage, so a caller may keep it.
std::span<const MenuPopup> MainMenu() {
    return kMenu;
}

// Each return must keep the same order of six, since a label carries no id that would show a
// mix-up.
std::array<std::string_view, 6> EditMenuLabels(EditLabels kind) {
    switch (kind) {
        case EditLabels::Section:
            return {"Cu&t Section\tCtrl+X", "&Copy Section\tCtrl+C", "&Paste Section\tCtrl+V",
                    "&New Track\tIns",      "Cl&ear Section",        "&Delete Section"};
        case EditLabels::Selection:
            return {"Cu&t Selection\tCtrl+X", "&Copy Selection\tCtrl+C", "&Paste Selection\tCtrl+V",
                    "&New Track\tIns",        "Cl&ear Selection",        "&Delete Selection"};
        // Track shares the last return with values outside the enumerators, so every path returns
        // labels. These repeat the texts in kEdit, and a change to one has to be made in both.
        case EditLabels::Track:
            break;
    }
    return {"Cu&t Track\tCtrl+X", "&Copy Track\tCtrl+C", "&Paste Track\tCtrl+V",
            "&New Track\tIns",    "Cl&ear Track",        "&Delete Track"};
}

// Handles the ids without a table row first, then takes the first row whose id matches. Past those
// tests, 131 is found as Whole Note in the third popup. An unknown id gives an empty view, and so
// does 0, because separators have no status.
std::string_view MenuStatusText(int id) {
    if (IsRecentFileCommand(id)) return "Load the named file";
    // CmdWindowFirst gives entry 0, the Track List, and CmdWindowFirst + 6 the Keyboard window.
    // The index relies on IsWindowListCommand accepting only these seven ids, in the order of the
    // texts.
    if (IsWindowListCommand(id)) return kWindowListStatus[id - CmdWindowFirst];
    // This command is in no popup of kMenu, so the scan below would not find it.
    if (id == CmdRelative) return "Select Relative Edit Mode";
    for (const MenuPopup& popup : kMenu)
        for (const MenuItem& item : popup.items)
            if (item.id == id) return item.status;
    return {};
}

}  // namespace cx::ui
