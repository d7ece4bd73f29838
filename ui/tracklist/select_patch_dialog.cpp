/*
 * Runs the patch picker, in which a name list, a patch number and a bank number follow one
 * another. order_ maps list rows to entries of patches_, so sorting rearranges order_ alone.
 * Picking a name goes through NameChosen into the two spins; a changed number goes through
 * NumberChanged to SelectMatchingName, which moves the list. following_ is raised while one side
 * is set from the other, so that the change does not start the opposite update. Choice reads the
 * numbers and not the list, so a patch that has no name can be chosen too.
 */
#include "ui/tracklist/select_patch_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <numeric>

#include "config/settings_file.h"
#include "options/settings.h"
#include "ui/app/program_options.h"
#include "ui/controls/spin_button.h"
#include "ui/controls/spin_field.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

namespace {

constexpr int kPatchSpinId = 101;
constexpr int kBankSpinId = 102;

}  // namespace

CXSelectPatchDialog::CXSelectPatchDialog(std::vector<PatchEntry> patches, uint8_t program,
                                         uint8_t bank, QWidget* parent)
    : QDialog(parent), patches_(std::move(patches)) {
    setObjectName(QStringLiteral("SelectPatch"));
    setWindowTitle(QStringLiteral("Select Patch"));

    names_ = new QListWidget(this);
    auto* namesLabel = new QLabel(QStringLiteral("&Patch Name:"), this);
    namesLabel->setBuddy(names_);
    sort_ = new QCheckBox(QStringLiteral("&Sort by Name"), this);
    sort_->setChecked(ProgramOptions().sortPatch != 0);

    const int base = ProgramOptions().patchBse;
    // The spin counts from the user's patch base: with a base of 1 it runs from 1 to 128, and
    // program 4 shows as 5.
    const SpinField patch = MakeSpinField(this, kPatchSpinId, kSpinNumeric, base, base + 127,
                                          base + (program > 127 ? 0 : program));
    patchEdit_ = patch.edit;
    patchSpin_ = patch.spin;
    auto* patchLabel = new QLabel(QStringLiteral("P&atch #:"), this);
    patchLabel->setBuddy(patchEdit_);

    bankEdit_ = new QLineEdit(this);
    bankSpin_ = new CXSpinButton(kBankSpinId, kSpinMayBeBlank, this);
    bankSpin_->SetBuddy(bankEdit_);
    bankSpin_->SetRange(0, 127);
    if (bank > 127)
        bankSpin_->MakeBlank();
    else
        bankSpin_->SetValue(bank);
    auto* bankLabel = new QLabel(QStringLiteral("&Bank:"), this);
    bankLabel->setBuddy(bankEdit_);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        if (onHelp) onHelp();
    });

    auto* grid = new QGridLayout(this);
    grid->addWidget(namesLabel, 0, 0, 1, 3);
    grid->addWidget(names_, 1, 0, 1, 3);
    grid->addWidget(sort_, 2, 0, 1, 3);
    grid->addWidget(patchLabel, 3, 0);
    grid->addWidget(patchEdit_, 3, 1);
    grid->addWidget(patchSpin_, 3, 2);
    grid->addWidget(bankLabel, 4, 0);
    grid->addWidget(bankEdit_, 4, 1);
    grid->addWidget(bankSpin_, 4, 2);
    grid->addWidget(buttons, 5, 0, 1, 3);

    connect(sort_, &QCheckBox::toggled, this, [this](bool on) {
        // The option changes at once, so leaving the dialog with Cancel does not take it back.
        ProgramOptions().sortPatch = on ? 1 : 0;
        SettingsDirty() = true;
        FillList();
    });
    connect(names_, &QListWidget::currentRowChanged, this, &CXSelectPatchDialog::NameChosen);
    for (CXSpinButton* spin : {patchSpin_, bankSpin_})
        connect(spin, &CXSpinButton::Notify, this, [this](int, int code) {
            if (code == SpinValueChanged) NumberChanged();
        });
    // textEdited comes from typing and not from setText, so these two connections report only what
    // the user does.
    connect(patchEdit_, &QLineEdit::textEdited, this, &CXSelectPatchDialog::NumberChanged);
    connect(bankEdit_, &QLineEdit::textEdited, this, &CXSelectPatchDialog::NumberChanged);
    // Comes last because matching a name reads the numbers set above.
    FillList();
}

void CXSelectPatchDialog::FillList() {
    order_.resize(patches_.size());
    // Starting from the stored order and sorting stably keeps entries with equal keys, such as one
    // program in several banks, in the order they were passed in.
    std::iota(order_.begin(), order_.end(), size_t{0});
    if (sort_->isChecked())
        std::stable_sort(order_.begin(), order_.end(), [this](size_t a, size_t b) {
            return patches_[a].name < patches_[b].name;
        });
    else
        std::stable_sort(order_.begin(), order_.end(), [this](size_t a, size_t b) {
            return patches_[a].program < patches_[b].program;
        });
    // Clearing and refilling the list can change its current row, which must not overwrite the
    // numbers; they decide the row afterwards.
    following_ = true;
    names_->clear();
    for (const size_t i : order_) names_->addItem(FromSongText(patches_[i].name));
    following_ = false;
    SelectMatchingName();
}

void CXSelectPatchDialog::NameChosen(int row) {
    // The row is -1 when the list has no current row; the numbers then stay as they are.
    if (following_ || row < 0 || static_cast<size_t>(row) >= order_.size()) return;
    const PatchEntry& entry = patches_[order_[static_cast<size_t>(row)]];
    // Without the guard, a notice from the patch spin would look for the new program with the old
    // bank and move the list off the chosen row before the bank is set.
    following_ = true;
    patchSpin_->SetValue(ProgramOptions().patchBse + entry.program);
    if (entry.bank > 127)
        bankSpin_->MakeBlank();
    else
        bankSpin_->SetValue(entry.bank);
    following_ = false;
}

void CXSelectPatchDialog::NumberChanged() {
    if (!following_) SelectMatchingName();
}

void CXSelectPatchDialog::SelectMatchingName() {
    const PatchChoice choice = Choice();
    // Stays -1 when no entry has both numbers, which leaves the list without a current row. With
    // duplicates the first row shown wins.
    int match = -1;
    for (size_t row = 0; row < order_.size(); ++row) {
        const PatchEntry& entry = patches_[order_[row]];
        if (entry.program == choice.program && entry.bank == choice.bank) {
            match = static_cast<int>(row);
            break;
        }
    }
    following_ = true;
    names_->setCurrentRow(match);
    following_ = false;
}

PatchChoice CXSelectPatchDialog::Choice() {
    PatchChoice choice;
    // Takes the base off again and clamps before narrowing: with a base of 1, a value of 5 gives
    // program 4, and 0 gives -1, which becomes 0 and not 255.
    choice.program =
        static_cast<uint8_t>(std::clamp(patchSpin_->Value() - ProgramOptions().patchBse, 0, 127));
    const bool blank = bankEdit_->text().trimmed().isEmpty() || bankSpin_->IsBlank();
    choice.bank =
        blank ? uint8_t{255} : static_cast<uint8_t>(std::clamp(bankSpin_->Value(), 0, 127));
    return choice;
}

}  // namespace cx::ui
