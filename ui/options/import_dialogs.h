#pragma once
// The dialogs of the File menu's imports: "ROL Patch Assignments", which gives every ROL
// instrument a MIDI patch, and "Import System Exclusive", which places the messages in time.

#include <QString>

#include "files/rol_import.h"
#include "files/sysex_import.h"
#include "ui/options/option_dialog.h"

class QLineEdit;
class QTreeWidget;

namespace cx::ui {

class RolPatchDialog : public OptionDialog {
    Q_OBJECT

  public:
    // Works on `instruments` directly; the first instrument is chosen.
    RolPatchDialog(RolInstrumentList& instruments, int patchBase, QWidget* parent = nullptr);
    QTreeWidget* Instruments() const { return list_; }
    QLineEdit* PatchNumber() const { return number_; }
    void accept() override;

  private:
    void Choose(int row);
    void StoreTyped();
    void ShowLine(int row);

    RolInstrumentList& instruments_;
    int base_;
    int current_ = -1;
    QTreeWidget* list_ = nullptr;
    QLineEdit* number_ = nullptr;
};

class SysExImportDialog : public OptionDialog {
    Q_OBJECT

  public:
    SysExImportDialog(const Song& song, const SysExImportValues& values, QWidget* parent = nullptr);
    SysExImportValues Values() const;
    QLineEdit* FirstTime() const { return first_; }
    QLineEdit* Interval() const { return interval_; }
    void accept() override;

  private:
    int64_t IntervalTicks() const;
    void Reshow(QLineEdit* field, bool measures);

    const Song& song_;
    QLineEdit* first_ = nullptr;
    QLineEdit* interval_ = nullptr;
};

}  // namespace cx::ui
