#pragma once
// "Select Patch": the patch and bank for the tracks selected in the Track List, chosen by name
// from the channel's patch-name set or by number. The name list, the patch number and the bank
// follow each other.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

#include "patches/patch_names.h"

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace cx::ui {

class CXSpinButton;

struct PatchChoice {
    uint8_t program = 0;
    uint8_t bank = 255;  // 255: no bank
};

class CXSelectPatchDialog : public QDialog {
    Q_OBJECT

  public:
    // Opens on the patch of the first selected track; a program over 127 opens as 0 and a
    // bank over 127 as blank.
    CXSelectPatchDialog(std::vector<PatchEntry> patches, uint8_t program, uint8_t bank,
                        QWidget* parent = nullptr);

    PatchChoice Choice();

    QListWidget* NameList() const { return names_; }
    QCheckBox* SortByName() const { return sort_; }
    CXSpinButton* PatchSpin() const { return patchSpin_; }
    CXSpinButton* BankSpin() const { return bankSpin_; }

    // "&Help".
    std::function<void()> onHelp;

  private:
    void FillList();
    void NameChosen(int row);
    void NumberChanged();
    void SelectMatchingName();

    std::vector<PatchEntry> patches_;
    std::vector<size_t> order_;  // list row -> patch
    QListWidget* names_ = nullptr;
    QCheckBox* sort_ = nullptr;
    QLineEdit* patchEdit_ = nullptr;
    QLineEdit* bankEdit_ = nullptr;
    CXSpinButton* patchSpin_ = nullptr;
    CXSpinButton* bankSpin_ = nullptr;
    bool following_ = false;  // one field is being set from another
};

}  // namespace cx::ui
