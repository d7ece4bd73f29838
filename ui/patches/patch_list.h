#pragma once
// The channel's patch names in a list box: filled (sorted by name when the SortPatch option is
// on, else in the set's order), the entry of a patch selected, and the patch of the selected
// entry read back. A patch the set does not name selects nothing.

#include <QListWidget>

#include "patches/patch_names.h"

namespace cx::ui {

// `patch`: program | bank << 8 (bank 255 for none), or -1 for none known.
void FillPatchList(QListWidget* list, const PatchNameSource& names, int port, int channel,
                   int patch);
void SelectPatchInList(QListWidget* list, const PatchNameSource& names, int port, int channel,
                       int patch);
// The patch whose name the selected entry shows; -1 when nothing is selected or the name is
// not in the channel's set.
int SelectedPatch(const QListWidget* list, const PatchNameSource& names, int port, int channel);

}  // namespace cx::ui
