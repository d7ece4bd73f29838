#pragma once
// The commands of the preference, song-setting, MIDI option and import dialogs: each opens its
// dialog over the frame, stores what OK gives, tells the engine and the windows.

namespace cx::ui {

class CXFrame;
class CommandRouter;

void ProvideOptionCommands(CommandRouter& router, CXFrame& frame);

// The piano roll's "Colour..." command.
void NoteColoursCommand(CXFrame& frame);

}  // namespace cx::ui
