/*
 * Moves a patch number into and out of a list box that holds just names. Both directions go
 * through the channel's entries again and match by text, so the sort order does not matter, and
 * where two entries share a name the first one in the set's order is read back.
 */
#include "ui/patches/patch_list.h"

#include <algorithm>

#include "options/settings.h"
#include "ui/app/program_options.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

void FillPatchList(QListWidget* list, const PatchNameSource& names, int port, int channel,
                   int patch) {
    std::vector<PatchEntry> entries = names.Patches(port, channel);
    if (ProgramOptions().sortPatch != 0)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const PatchEntry& a, const PatchEntry& b) { return a.name < b.name; });
    // Blocked signals keep the refill from looking like a choice made by the user.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const PatchEntry& e : entries) list->addItem(FromSongText(e.name));
    SelectPatchInList(list, names, port, channel, patch);
}

void SelectPatchInList(QListWidget* list, const PatchNameSource& names, int port, int channel,
                       int patch) {
    QString name;
    bool named = false;
    if (patch >= 0) {
        for (const PatchEntry& e : names.Patches(port, channel)) {
            // The low byte is the program and the next one the bank: 0x0205 is program 5 in bank
            // 2, and 0xFF05 is program 5 without a bank.
            if (e.program == (patch & 0xFF) && e.bank == ((patch >> 8) & 0xFF)) {
                name = FromSongText(e.name);
                named = true;
                break;
            }
        }
    }
    const QSignalBlocker quiet(list);
    list->setCurrentRow(-1);
    list->clearSelection();
    if (!named) return;
    const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty()) list->setCurrentItem(found.front());
}

int SelectedPatch(const QListWidget* list, const PatchNameSource& names, int port, int channel) {
    const QListWidgetItem* item = list->currentItem();
    // A current item can be unselected, so both are checked.
    if (!item || !item->isSelected()) return -1;
    for (const PatchEntry& e : names.Patches(port, channel))
        if (FromSongText(e.name) == item->text()) return e.program | e.bank << 8;
    return -1;
}

}  // namespace cx::ui
