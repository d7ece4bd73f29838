/*
 * Lets the user edit the named requests and the transfer settings, and stores both when Ok is
 * accepted. The list items themselves hold the requests while the dialog is open, and the two
 * fields show one of them, remembered in shown_. Edits return to that item through LeaveEntry,
 * which runs before another entry is shown, before a new one is made and before saving, and can
 * refuse the step. Deleting skips it, since the edits go with the entry. Until Ok, neither the
 * settings file nor the options change.
 */
#include "ui/patches/sysex_customize_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "config/profile_file.h"
#include "config/settings_file.h"
#include "options/settings.h"
#include "patches/sysex_buffer.h"
#include "song/host.h"
#include "ui/app/program_options.h"
#include "ui/controls/spin_button.h"
#include "ui/controls/spin_field.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

namespace {

constexpr int kDelaySpinId = 1065;
constexpr int kPortSpinId = 1136;
constexpr int kSizeSpinId = 1138;

// An item holds title and hex text with a tab between them: the title Dump with F0 7E F7 is split
// at the tab again by TitleOf and HexOf.
QString EntryText(const std::string& title, const std::string& hex) {
    return ToQString(title) + QLatin1Char('\t') + ToQString(hex);
}

std::string TitleOf(const QListWidgetItem* item) {
    return item->text().section(QLatin1Char('\t'), 0, 0).toStdString();
}

// Takes everything after the first tab; an item without text there gives an empty string.
std::string HexOf(const QListWidgetItem* item) {
    return item->text().section(QLatin1Char('\t'), 1).toStdString();
}

}  // namespace

CXSysexCustomizeDialog::CXSysexCustomizeDialog(ProfileFile& settings, int ports, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("SysExecCust"));
    setWindowTitle(QStringLiteral("MIDI System Exclusive Customize"));
    const Settings& options = ProgramOptions();

    list_ = new QListWidget(this);
    // With sorting on, a changed title can move its row, so the dialog remembers the shown entry
    // by pointer and not by row.
    list_->setSortingEnabled(true);
    auto* listLabel = new QLabel(QStringLiteral("&List:"), this);
    listLabel->setBuddy(list_);
    ProfileFileSection section(settings_, kSysexSection);
    for (const SysexRequest& r : LoadSysexRequests(section))
        list_->addItem(EntryText(r.title, r.hex));

    title_ = new QLineEdit(this);
    title_->setMaxLength(static_cast<int>(kMaxRequestTitle));
    auto* titleLabel = new QLabel(QStringLiteral("&Title:"), this);
    titleLabel->setBuddy(title_);
    request_ = new QLineEdit(this);
    // Room for the longest request written with spaces, so that showing one never cuts it.
    request_->setMaxLength(static_cast<int>(3 * kMaxRequestBytes));
    auto* requestLabel = new QLabel(QStringLiteral("&Sys Exec:"), this);
    requestLabel->setBuddy(request_);
    auto* newButton = new QPushButton(QStringLiteral("&New"), this);
    auto* deleteButton = new QPushButton(QStringLiteral("&Delete"), this);
    // Otherwise Enter would press New or Delete while that button has the focus; now it goes to
    // Ok.
    for (QPushButton* b : {newButton, deleteButton}) b->setAutoDefault(false);

    extension_ = new QLineEdit(ToQString(options.sxExt.substr(0, 3)), this);
    extension_->setMaxLength(3);
    auto* extensionLabel = new QLabel(QStringLiteral("&File Extension:"), this);
    extensionLabel->setBuddy(extension_);
    const SpinField delay =
        MakeSpinField(this, kDelaySpinId, kSpinNumeric, 0, 1000, options.sxDelay);
    // The option counts ports from 0 and the field from 1, so a stored 0 shows as 1 and Accept
    // subtracts 1 again. The upper limit stays at least 1 when there are no ports.
    const SpinField port =
        MakeSpinField(this, kPortSpinId, kSpinNumeric, 1, std::max(ports, 1), options.sysXPort + 1);
    const SpinField size =
        MakeSpinField(this, kSizeSpinId, kSpinNumeric, 1,
                      static_cast<int>(kMaxSysexBufferKilobytes), options.sysExSize);
    delaySpin_ = delay.spin;
    portSpin_ = port.spin;
    sizeSpin_ = size.spin;
    auto* delayLabel = new QLabel(QStringLiteral("D&elay Time (msec):"), this);
    delayLabel->setBuddy(delay.edit);
    auto* portLabel = new QLabel(QStringLiteral("&Port:"), this);
    portLabel->setBuddy(port.edit);
    auto* sizeLabel = new QLabel(QStringLiteral("&Buffer Size (K):"), this);
    sizeLabel->setBuddy(size.edit);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CXSysexCustomizeDialog::Accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        if (onHelp) onHelp();
    });

    auto* grid = new QGridLayout(this);
    grid->addWidget(listLabel, 0, 0, 1, 4);
    grid->addWidget(list_, 1, 0, 1, 4);
    grid->addWidget(titleLabel, 2, 0);
    grid->addWidget(title_, 2, 1, 1, 3);
    grid->addWidget(requestLabel, 3, 0);
    grid->addWidget(request_, 3, 1, 1, 3);
    grid->addWidget(newButton, 4, 2);
    grid->addWidget(deleteButton, 4, 3);
    grid->addWidget(extensionLabel, 5, 0);
    grid->addWidget(extension_, 5, 1);
    grid->addWidget(delayLabel, 6, 0);
    grid->addWidget(delay.edit, 6, 1);
    grid->addWidget(delaySpin_, 6, 2);
    grid->addWidget(portLabel, 7, 0);
    grid->addWidget(port.edit, 7, 1);
    grid->addWidget(portSpin_, 7, 2);
    grid->addWidget(sizeLabel, 8, 0);
    grid->addWidget(size.edit, 8, 1);
    grid->addWidget(sizeSpin_, 8, 2);
    grid->addWidget(buttons, 9, 0, 1, 4);

    connect(newButton, &QPushButton::clicked, this, &CXSysexCustomizeDialog::New);
    connect(deleteButton, &QPushButton::clicked, this, &CXSysexCustomizeDialog::Delete);
    connect(list_, &QListWidget::currentItemChanged, this, &CXSysexCustomizeDialog::CurrentChanged);
    // This comes after the connections so that CurrentChanged fills the fields from the first
    // entry. An empty list leaves them blank and shown_ null.
    list_->setCurrentRow(0);
}

// Makes the item the one that later edits belong to. The request is parsed and written afresh for
// the field, and both fields end up marked unmodified, which LeaveEntry takes as nothing to check.
void CXSysexCustomizeDialog::ShowEntry(QListWidgetItem* item) {
    shown_ = item;
    if (!item) {
        title_->clear();
        request_->clear();
        return;
    }
    title_->setText(ToQString(TitleOf(item)));
    const SysexRequest entry{TitleOf(item), HexOf(item)};
    const std::vector<uint8_t> bytes = RequestBytes(entry);
    // What does not parse is shown as it was stored, for the user to mend.
    request_->setText(
        ToQString(bytes.empty() ? entry.hex : FormatHexBytes(bytes.data(), bytes.size(), true))
            .trimmed());
    title_->setModified(false);
    request_->setModified(false);
}

bool CXSysexCustomizeDialog::LeaveEntry() {
    // Untouched fields pass without a check, so a stored request that does not parse does not hold
    // the user on its entry.
    if (!shown_ || (!title_->isModified() && !request_->isModified())) return true;
    const std::string title = title_->text().trimmed().toStdString();
    std::vector<uint8_t> bytes(kMaxRequestBytes);
    // The buffer starts at the greatest size and shrinks to the number of bytes parsed: F0 7E F7
    // leaves 3. A count of 0 marks the request as bad; an empty title is reported first.
    bytes.resize(ParseHexBytes(request_->text().toStdString(), bytes.data(), bytes.size()));
    QLineEdit* bad = title.empty() ? title_ : bytes.empty() ? request_ : nullptr;
    if (bad) {
        QApplication::beep();
        // Putting the selection back raises the change signal again. Without the flag,
        // CurrentChanged would call ShowEntry for the same entry and overwrite the text the user
        // has yet to mend.
        moving_ = true;
        list_->setCurrentItem(shown_);
        moving_ = false;
        bad->setFocus();
        return false;
    }
    shown_->setText(EntryText(title, FormatHexBytes(bytes.data(), bytes.size(), false)));
    title_->setModified(false);
    request_->setModified(false);
    return true;
}

// The old entry is left before ShowEntry replaces shown_. When LeaveEntry refuses, it has already
// put the selection back, so nothing more is done here.
void CXSysexCustomizeDialog::CurrentChanged(QListWidgetItem* now, QListWidgetItem*) {
    if (moving_) return;
    if (now != shown_ && !LeaveEntry()) return;
    ShowEntry(now);
}

// The current entry is left first, since making the new item current would otherwise have to be
// refused halfway. The lone tab is an entry with an empty title and empty hex text, and selecting
// it fills the fields through CurrentChanged.
void CXSysexCustomizeDialog::New() {
    if (!LeaveEntry()) return;
    auto* item = new QListWidgetItem(QStringLiteral("\t"));
    list_->addItem(item);
    list_->setCurrentItem(item);
    title_->setFocus();
}

void CXSysexCustomizeDialog::Delete() {
    QListWidgetItem* item = list_->currentItem();
    if (!item) return;
    const int row = list_->row(item);
    // Clearing shown_ before the item goes drops its unsaved edits and keeps LeaveEntry from using
    // a deleted item. The flag silences the selection change that the deletion itself causes.
    shown_ = nullptr;
    moving_ = true;
    delete item;
    moving_ = false;
    // Deleting the first entry leaves its follower current already, and choosing the row that
    // is current says nothing: the fields are filled here, whichever entry it is.
    list_->setCurrentRow(std::max(0, row - 1));
    ShowEntry(list_->currentItem());
}

void CXSysexCustomizeDialog::Accept() {
    if (!LeaveEntry()) return;
    {
        WaitCursor wait;
        // The whole section goes before the list is written, so deleted requests leave no keys
        // behind.
        settings_.DeleteSection(kSysexSection);
        ProfileFileSection section(settings_, kSysexSection);
        std::vector<SysexRequest> requests;
        for (int i = 0; i < list_->count(); ++i)
            requests.push_back({TitleOf(list_->item(i)), HexOf(list_->item(i))});
        SaveSysexRequests(section, requests);
    }
    Settings& options = ProgramOptions();
    bool changed = false;
    // Writes a value only where it differs, so that pressing Ok without a change does not mark the
    // settings as changed.
    const auto take = [&changed](auto& field, auto value) {
        if (field == value) return;
        field = value;
        changed = true;
    };
    take(options.sxExt, extension_->text().trimmed().toStdString());
    take(options.sxDelay, static_cast<uint16_t>(delaySpin_->Value()));
    take(options.sysXPort, static_cast<uint16_t>(portSpin_->Value() - 1));
    take(options.sysExSize, static_cast<uint16_t>(sizeSpin_->Value()));
    if (changed) SettingsDirty() = true;
    accept();
}

}  // namespace cx::ui
