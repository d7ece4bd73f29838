/*
 * Decides from a snapshot of conditions whether a menu item is enabled, and from the settings
 * whether it is checked. MenuItemEnabled first splits off the Edit, Event and recent-file number
 * ranges and settles the rest in one switch; the Edit and Event rules also depend on the active
 * child. ToggledOption maps a command to its settings field, and MenuItemChecked reads the mark
 * through that same map. No state is kept here, so an answer is only as fresh as the conditions
 * passed in.
 */
#include "ui/app/menu_rules.h"

#include "song/track.h"
#include "ui/app/commands.h"

namespace cx::ui {

namespace {

// Expects an id from CmdCut to CmdDelete. The track list waits for busy to end, whereas the song
// view and the editors look only at playing.
bool EditItemEnabled(int id, const MenuConditions& c) {
    const bool cutCopy = id == CmdCut || id == CmdCopy || id == CmdClear || id == CmdDelete;
    switch (c.active) {
        case ChildKind::TrackList:
            if (cutCopy) return !c.busy && c.selectedTracks > 0;
            if (id == CmdPaste) return !c.busy && c.clipboardHoldsSong;
            // Only CmdNewTrack is left here, because the tests above took the other five ids of
            // the range. It is refused while track 0 is current and when the song is full.
            return !c.busy && c.currentTrack != 0 && c.trackCount < kMaxTracks;  // New Track
        case ChildKind::SongView:
            if (cutCopy) return !c.playing && c.selectedTracks > 0;
            if (id == CmdPaste)
                return !c.playing && c.selectedTracks > 0 && c.clipboardHoldsSection;
            return false;
        case ChildKind::EventList:
        case ChildKind::PianoRoll:
            if (id == CmdCut || id == CmdCopy) return !c.playing && c.selectedEvents > 0;
            if (id == CmdPaste) return !c.playing && c.clipboardHoldsSection;
            return false;
        default:
            return false;
    }
}

bool EventItemEnabled(int id, const MenuConditions& c) {
    const bool editor = c.active == ChildKind::EventList || c.active == ChildKind::PianoRoll;
    if (!editor || c.busy) return false;
    if (id == CmdEventEdit) return c.selectedEvents >= 1;
    if (id == CmdSearch || id == CmdSearchNext || id == CmdSearchPrevious)
        return c.active == ChildKind::EventList;
    // These need exactly one selected event: with two selected they are grayed, while CmdEventEdit
    // stays enabled.
    if (id == CmdDuration || id == 124 || (id >= CmdDotted && id <= CmdSixtyFourthNote))
        return c.selectedEvents == 1;
    // Insert, Delete and Chord end up here, so they are enabled even with no event selected.
    return true;
}

}  // namespace

bool MenuItemEnabled(int id, const MenuConditions& c) {
    if (id >= CmdCut && id <= CmdDelete) return EditItemEnabled(id, c);
    if (IsEventCommand(id)) return EventItemEnabled(id, c);
    if (IsRecentFileCommand(id)) return !c.busy;
    switch (id) {
        case CmdNew:
        case CmdOpen:
        case CmdImportRol:
        // Saving packs every track again, which must not happen while the engine reads them.
        case CmdSave:
        case CmdSaveAs:
        case CmdThru:
        case CmdRecordFilter:
        case CmdReset:
        case CmdSysExLibrarian:
        case CmdSysExCustomize:
        case CmdAdvanced:
        case CmdConfigure:
        case CmdTimebase:
        case CmdSongKey:
        case CmdGeneralMidi:
        case CmdWavePreparation:
        case CmdJumpToFrom:
        case CmdJumpToTo:
        case CmdSetFrom:
        case CmdSetTo:
            return !c.busy;
        case CmdMerge:
            return !c.busy && c.trackCount > 0 && c.trackCount < kMaxTracks;
        case CmdImportSysEx:
            return !c.busy && c.currentTrack != 0 && c.selectedTracks == 1;
        case CmdUndo:
            return !c.busy && c.undoAvailable;
        case CmdAdjustments:
        case CmdChangeChannel:
        case CmdClearSection:
        case CmdFilterEvents:
        case CmdFilterChannel:
        case CmdHumanize:
        case CmdQuantize:
        case CmdReplicate:
        case CmdSwing:
        case CmdTransform:
        case CmdTranspose:
            return !c.busy && c.selectedTracks > 0;
        case CmdControllerFill:
            return !c.busy && c.selectedTracks == 1;
        // Has no busy test, so it stays available during playback. The current track must be an
        // existing one: with 3 tracks, 0 to 2 pass and 3 does not.
        case CmdInformation:
            return c.selectedTracks == 1 && c.currentTrack < c.trackCount;
        case CmdTrackMerge:
            return !c.busy && c.trackCount > 0;
        case CmdSelect:
        case CmdSplit:
            return !c.busy && c.selectedTracks == 1 && c.currentTrack < c.trackCount;
        case CmdPunchIn:
            return !c.playing && c.trackCount > 0;
        // Commands without a rule stay enabled, so a new command that must wait for the engine
        // needs its own case above.
        default:
            return true;
    }
}

// Returns a pointer to the member, not its value, so the caller can read or flip the field in
// whichever Settings object it holds.
uint16_t Settings::*ToggledOption(int id) {
    switch (id) {
        case CmdThru:
            return &Settings::thru;
        case CmdAutoReset:
            return &Settings::aReset;
        case CmdAutoRewind:
            return &Settings::aRewind;
        case CmdRelative:
            return &Settings::relStart;
        case CmdSoundEvent:
            return &Settings::soundIt;
        case CmdWarnFile:
            return &Settings::warnFile;
        case CmdWarnSysEx:
            return &Settings::warnSysEx;
        case CmdWarnCantabrix:
            return &Settings::warnCX;
        case CmdBackupFiles:
            return &Settings::useBAK;
        case CmdBankSelect:
            return &Settings::useBank;
        case CmdWarnCache:
            return &Settings::warnCache;
        case CmdRolPitchWheel:
            return &Settings::rolPWhl;
        case CmdRolSavePatches:
            return &Settings::rolSvPat;
        case CmdSaveOnExit:
            return &Settings::svSetting;
        default:
            return nullptr;
    }
}

std::optional<bool> MenuItemChecked(int id, const Settings& options, bool songGeneralMidi) {
    if (id == CmdGeneralMidi) return songGeneralMidi;
    // Dotted and triplet are checked here but missing from ToggledOption, which returns nullptr
    // for them.
    if (id == CmdDotted) return options.dotted != 0;
    if (id == CmdTriplet) return options.triplet != 0;
    // A null member pointer tests as false, so a command without an option falls through to
    // nullopt instead of reading a field.
    if (uint16_t Settings::*option = ToggledOption(id)) return options.*option != 0;
    return std::nullopt;
}

}  // namespace cx::ui
