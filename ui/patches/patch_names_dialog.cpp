/*
 * Edits the assignment of patch sets to channels directly in the shared ChannelSets, keeping a
 * copy from the time of opening for Cancel. The two lists drive each other: selecting channels
 * shows their set, and choosing a set assigns it to the selected channels. The flag showing_ keeps
 * the first from setting off the second.
 */
#include "ui/patches/patch_names_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace cx::ui {

CXPatchNamesDialog::CXPatchNamesDialog(ChannelSets& sets, std::vector<std::string> portNames,
                                       QWidget* parent)
    : QDialog(parent), sets_(sets), saved_(sets.All()) {
    setWindowTitle(QStringLiteral("MIDI Patch Names"));
    // An empty list becomes one nameless port, so there are channels to assign even without
    // devices.
    if (portNames.empty()) portNames.emplace_back();
    ports_ = static_cast<int>(std::min<size_t>(portNames.size(), ChannelSets::kPorts));
    auto* layout = new QVBoxLayout(this);
    auto* channelLabel = new QLabel(QStringLiteral("Port and &Channel:"), this);
    channels_ = new QListWidget(this);
    channels_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    channelLabel->setBuddy(channels_);
    // Row n stands for port n / kChannels and channel n % kChannels; SetChosen and
    // ChannelsSelected rely on this order.
    for (int p = 0; p < ports_; ++p)
        for (int c = 0; c < ChannelSets::kChannels; ++c)
            channels_->addItem(QStringLiteral("Chan %1, Port %2: %3")
                                   .arg(c + 1)
                                   .arg(p + 1)
                                   .arg(QString::fromStdString(portNames[static_cast<size_t>(p)])));
    auto* setLabel = new QLabel(QStringLiteral("&Patch Set:"), this);
    setList_ = new QListWidget(this);
    setLabel->setBuddy(setList_);
    const int base = sets.PatchBase();
    // Row 0 means no named set, only the numbers: a base of 1 shows 1-128. The table's sets
    // follow, so row r is set r - 1 and row 0 assigns -1.
    setList_->addItem(QStringLiteral("%1-%2").arg(base).arg(base + 127));
    for (const PatchSet& set : sets.Table()) setList_->addItem(QString::fromStdString(set.name));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        if (onHelp) onHelp();
    });
    layout->addWidget(channelLabel);
    layout->addWidget(channels_);
    layout->addWidget(setLabel);
    layout->addWidget(setList_);
    layout->addWidget(buttons);
    connect(setList_, &QListWidget::currentRowChanged, this, &CXPatchNamesDialog::SetChosen);
    connect(channels_, &QListWidget::itemSelectionChanged, this,
            &CXPatchNamesDialog::ChannelsSelected);
    ChannelsSelected();
}

void CXPatchNamesDialog::SetChosen(int row) {
    if (showing_ || row < 0) return;
    for (const QModelIndex& index : channels_->selectionModel()->selectedRows()) {
        const int n = index.row();
        sets_.Assign(n / ChannelSets::kChannels, n % ChannelSets::kChannels, row - 1);
    }
}

void CXPatchNamesDialog::ChannelsSelected() {
    const QModelIndexList rows = channels_->selectionModel()->selectedRows();
    showing_ = true;
    if (rows.size() == 1) {
        const int n = rows.front().row();
        setList_->setCurrentRow(
            sets_.Assigned(n / ChannelSets::kChannels, n % ChannelSets::kChannels) + 1);
    } else {
        // Several channels may differ, so no set is shown. With no current row, whichever set is
        // chosen next counts as a change and is assigned to them all.
        setList_->setCurrentRow(-1);
    }
    showing_ = false;
}

// Ok, Cancel, Escape and closing the window all end here, so this one place restores the copy.
void CXPatchNamesDialog::done(int result) {
    if (result != Accepted) sets_.SetAll(saved_);
    QDialog::done(result);
}

}  // namespace cx::ui
