/*
 * Gives each command a fixed number and sorts numbers into families by range. Rows of like
 * commands, such as the recent files, note lengths and listed windows, name only their first and
 * last number, and the predicates at the end count both ends as inside. Order therefore matters: a
 * command renumbered into or out of a row changes what those tests answer.
 */
#pragma once
// The program's command numbers. A command's number is also its help context and the number of
// its status-line text.

namespace cx::ui {

// The fixed underlying type lets a Command hold the unnamed numbers inside a row, such as 110, and
// being unscoped it converts to the predicates' int without a cast.
enum Command : int {
    CmdNew = 100,
    CmdOpen = 101,
    CmdSave = 102,
    CmdSaveAs = 103,
    CmdMerge = 104,
    CmdImportRol = 105,
    CmdImportSysEx = 106,
    CmdExit = 107,
    // Four numbers, 109 to 112, match the four slots of RecentFileList; a fifth would collide with
    // CmdUndo at 113.
    CmdRecentFirst = 109,
    CmdRecentLast = 112,

    CmdUndo = 113,
    // Cut to Delete stay consecutive, in the order of the six labels EditMenuLabels returns.
    CmdCut = 114,
    CmdCopy = 115,
    CmdPaste = 116,
    CmdNewTrack = 117,
    CmdClear = 118,
    CmdDelete = 119,

    CmdEventEdit = 120,
    CmdEventInsert = 121,
    CmdEventDelete = 122,
    CmdDuration = 123,
    CmdRest = 124,
    CmdChord = 125,
    CmdSearch = 126,
    CmdSearchNext = 127,
    CmdSearchPrevious = 128,
    CmdDotted = 129,
    CmdTriplet = 130,
    // Halving from whole to sixty-fourth gives seven lengths, which fill 131 to 137 exactly.
    CmdWholeNote = 131,
    CmdSixtyFourthNote = 137,

    CmdAdjustments = 138,
    CmdChangeChannel = 139,
    CmdClearSection = 140,
    CmdControllerFill = 141,
    CmdFilterChannel = 142,
    CmdFilterEvents = 143,
    CmdHumanize = 144,
    CmdInformation = 145,
    CmdTrackMerge = 146,
    CmdQuantize = 147,
    CmdReplicate = 148,
    CmdSelect = 149,
    CmdSplit = 150,
    CmdSwing = 151,
    CmdTransform = 152,
    CmdTranspose = 153,

    CmdThru = 154,
    CmdRecordFilter = 155,
    CmdInputRemap = 156,
    CmdMetronome = 157,
    CmdReset = 158,
    CmdAutoReset = 159,
    CmdAutoRewind = 160,
    CmdPunchIn = 161,
    CmdSysExLibrarian = 162,
    CmdSysExCustomize = 163,
    CmdAdvanced = 164,
    CmdConfigure = 165,
    CmdPatchNames = 166,

    CmdTimebase = 167,
    CmdSongKey = 168,
    CmdGeneralMidi = 169,
    CmdWavePreparation = 170,
    CmdJumpToFrom = 171,
    CmdJumpToTo = 172,
    CmdSetFrom = 173,
    CmdSetTo = 174,

    CmdPreferences = 175,
    CmdRelative = 176,
    CmdSoundEvent = 177,
    CmdWarnFile = 178,
    CmdWarnSysEx = 179,
    CmdWarnCantabrix = 180,
    CmdBackupFiles = 181,
    CmdBankSelect = 182,
    CmdWarnCache = 183,
    CmdRolPitchWheel = 184,
    CmdRolSavePatches = 185,

    CmdSaveOnExit = 186,
    CmdRestoreSettings = 187,
    CmdSaveSettings = 188,
    CmdCascade = 189,
    CmdTileVertically = 190,
    CmdTileHorizontally = 191,
    CmdArrangeIcons = 192,

    CmdQuickStart = 193,
    CmdHelpIndex = 194,
    CmdHelpKeys = 195,
    CmdHelpCommands = 196,
    CmdHelpProcedures = 197,
    CmdUsingHelp = 199,
    CmdAbout = 200,

    CmdWindowFirst = 201,  // the window list: Track List ... Keyboard
    CmdWindowLast = 207,

    // From here on the numbers lie above 207, where the menus' status-line help ends.
    CmdStop = 909,
    CmdMuteTrack = 911,
    CmdMuteAll = 912,
    CmdPlayOrStop = 913,
    CmdHelpContext = 914,  // the help topic is the high half of the argument
    CmdPunchTrack = 915,
    CmdToolbarKey = 916,
    CmdRecord = 1104,
    CmdPlay = 1105,
    CmdRewind = 1106,
    CmdFastForward = 1107,

    CmdTimeSigBox = 9001,
    CmdSyncBox = 9002,
};

inline bool IsRecentFileCommand(int id) {
    return id >= CmdRecentFirst && id <= CmdRecentLast;
}
// Takes in the unnamed note lengths too: 134 passes, while 138, CmdAdjustments, does not.
inline bool IsEventCommand(int id) {
    return id >= CmdEventEdit && id <= CmdSixtyFourthNote;
}
inline bool IsWindowListCommand(int id) {
    return id >= CmdWindowFirst && id <= CmdWindowLast;
}

}  // namespace cx::ui
