#pragma once
// The section commands on the system clipboard: a copied section or selection is offered to
// every program under its own data type, and a paste takes what the system clipboard holds,
// so that two running copies of the program exchange sections. The core commands work on the
// program's one-slot clipboard; this keeps the two in step around each call.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "trackops/op_report.h"
#include "trackops/section_commands.h"

class QDialog;
class QWidget;

namespace cx {
struct Song;
}

namespace cx::ui {

// The data type a section image travels under.
inline const QString kSectionMimeType = QStringLiteral("application/x-cantabrix-section");

// What tells this running copy from another one in the images it makes.
uint16_t ProgramInstance();

// Puts the program clipboard's section image on the system clipboard.
void PublishSection();
// Takes the system clipboard's section image into the program clipboard; false when it holds
// none (the program clipboard is then emptied of sections, so a paste says so).
bool FetchSection();
// Whether the system clipboard holds a section image now.
bool SystemHoldsSection();

// The Song View's Copy, Cut, Paste, Clear and Delete on the selected tracks' From..To; each
// tells the frame that the song changed.
OpReport CopySectionToSystem(Song& song, const std::vector<int>& tracks, bool cut);
OpReport PasteSectionFromSystem(Song& song, const std::vector<int>& tracks);
OpReport ClearSectionOfTracks(Song& song, const std::vector<int>& tracks);
OpReport RemoveSectionOfTracks(Song& song, const std::vector<int>& tracks);
OpReport CopySelectionToSystem(Song& song, bool cut);
OpReport PasteSelectionFromSystem(Song& song, const PasteSelectionParams& params);
// The event editors' Paste: the "Paste" dialog (its check box as it was left the last time),
// then the paste. `runDialog` stands for the user in the tests; true means OK.
OpReport PasteSelectionCommand(Song& song, QWidget* parent,
                               const std::function<bool(QDialog&)>& runDialog = {});

}  // namespace cx::ui
