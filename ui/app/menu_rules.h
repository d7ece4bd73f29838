#pragma once
// When a menu item is grayed and when it is checked. The rules look only at the conditions
// gathered in MenuConditions, so that they hold whichever window is active.

#include <cstdint>
#include <optional>

#include "options/settings.h"

namespace cx::ui {

// The kind of the active child, as far as the Edit and Event menus care.
enum class ChildKind { None, TrackList, EventList, PianoRoll, SongView, Other };

struct MenuConditions {
    bool busy = false;     // MidiBusy
    bool playing = false;  // SongPlaying
    ChildKind active = ChildKind::None;
    int trackCount = 0;
    int currentTrack = 0;
    int selectedTracks = 0;              // tracks selected in the Track List
    uint32_t selectedEvents = 0;         // events selected in the current track
    bool clipboardHoldsSong = false;     // "Standard MIDI File"
    bool clipboardHoldsSection = false;  // "Cantabrix Section"
    bool undoAvailable = false;
};

// The rule of the item alone; whether the command is there to be carried out is the caller's.
bool MenuItemEnabled(int id, const MenuConditions& when);

// The check state of an option item, nothing for an item that is not checked by an option.
std::optional<bool> MenuItemChecked(int id, const Settings& options, bool songGeneralMidi);

// The option a toggle command flips; nullptr for other commands.
uint16_t Settings::*ToggledOption(int id);

}  // namespace cx::ui
