#pragma once
// The program's icons, drawn here so that they need no image plug-in: "Cantabrix" for the frame
// and one for each editor window ("TrackList", "EvtList", "Piano", "SongView", "AudPatch",
// "StepRecd", "Keyboard").

#include <QIcon>

namespace cx::ui {

QIcon ProgramIcon(const char* name);

}  // namespace cx::ui
