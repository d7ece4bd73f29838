/*
 * Builds two dialogs on the shared OptionDialog base. One edits the patch numbers of a list of
 * instruments in place; the other turns two typed times into ticks. The patch dialog has a single
 * number field for the whole list, so the typed number is stored when the field is left, when
 * another line becomes current and on accept. The time dialog keeps no numeric copy: its results
 * are parsed again from the field text, and OK depends on an interval above zero.
 */
#include "ui/options/import_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdlib>
#include <string>

#include "song/musical_time.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

namespace {

// A number as the dialog field reads one: the leading digits after an optional sign.
int64_t LeadingNumber(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    // strtoll stops at the first character that is no digit: "12abc" gives 12, while "abc" or an
    // empty field gives 0.
    return std::strtoll(s.c_str(), nullptr, 10);
}

}  // namespace

// ---- ROL Patch Assignments

RolPatchDialog::RolPatchDialog(RolInstrumentList& instruments, int patchBase, QWidget* parent)
    : OptionDialog("ROLPatches", QStringLiteral("ROL Patch Assignments"), parent),
      instruments_(instruments),
      base_(patchBase) {
    auto* grid = new QGridLayout;
    auto* heading = new QLabel(QStringLiteral(" &ROL Instrument"), this);
    // The headings stand over the list's columns: the name column is as wide as its heading.
    const int nameWidth = fontMetrics().horizontalAdvance(QStringLiteral("MMMMMMMMMM"));
    heading->setFixedWidth(nameWidth);
    auto* headings = new QHBoxLayout;
    headings->setSpacing(0);
    headings->addWidget(heading);
    headings->addWidget(new QLabel(QStringLiteral("Patch"), this));
    headings->addStretch();
    grid->addLayout(headings, 0, 0, 1, 2);
    list_ = new QTreeWidget(this);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setIndentation(0);
    list_->setColumnCount(3);
    list_->setColumnHidden(2, true);  // the instrument's index, beyond the visible width
    heading->setBuddy(list_);
    for (size_t i = 0; i < instruments_.size(); ++i) {
        auto* line = new QTreeWidgetItem(list_);
        line->setData(2, Qt::DisplayRole, static_cast<int>(i));
        ShowLine(static_cast<int>(i));
    }
    // The columns begin inside the list's frame, so one frame width is taken off to keep the
    // second column under its heading.
    list_->setColumnWidth(0, nameWidth - list_->frameWidth());
    grid->addWidget(list_, 1, 0, 1, 2);
    number_ = new QLineEdit(this);
    AddRow(grid, 2, QStringLiteral("&Patch Number:"), number_);
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now) { Choose(now ? list_->indexOfTopLevelItem(now) : -1); });
    connect(number_, &QLineEdit::editingFinished, this, [this] { StoreTyped(); });
    Finish(grid);
    // With the connection already made, this runs Choose(0), which fills the number field. An
    // empty list leaves current_ at -1.
    if (!instruments_.empty()) list_->setCurrentItem(list_->topLevelItem(0));
}

// Rows were added in list order, so a row is also the index into instruments_. With a base of 1, a
// stored patch 0 is shown as 1.
void RolPatchDialog::ShowLine(int row) {
    QTreeWidgetItem* line = list_->topLevelItem(row);
    const RolInstrument& instrument = instruments_[static_cast<size_t>(row)];
    line->setText(0, FromSongText(instrument.name));
    line->setText(1, QString::number(instrument.patch + base_));
}

// The field and the line are rewritten from the stored patch, so they show what RolPatchFromShown
// made of the typed number.
void RolPatchDialog::StoreTyped() {
    if (current_ < 0) return;
    RolInstrument& instrument = instruments_[static_cast<size_t>(current_)];
    instrument.patch = RolPatchFromShown(LeadingNumber(number_->text()), base_);
    number_->setText(QString::number(instrument.patch + base_));
    ShowLine(current_);
}

void RolPatchDialog::Choose(int row) {
    // Must come before current_ changes, or the number typed for the old line would go to the new
    // one. On the first call current_ is still -1, so the empty field overwrites nothing.
    StoreTyped();
    current_ = row;
    if (row >= 0)
        number_->setText(QString::number(instruments_[static_cast<size_t>(row)].patch + base_));
}

void RolPatchDialog::accept() {
    StoreTyped();
    OptionDialog::accept();
}

// ---- Import System Exclusive

SysExImportDialog::SysExImportDialog(const Song& song, const SysExImportValues& values,
                                     QWidget* parent)
    : OptionDialog("ImportSysEx", QStringLiteral("Import System Exclusive"), parent), song_(song) {
    auto* grid = new QGridLayout;
    first_ = new QLineEdit(
        QString::fromStdString(FormatTime(song, static_cast<int32_t>(values.firstTime), true)),
        this);
    AddRow(grid, 0, QStringLiteral("Time for &First Event:"), first_);
    interval_ = new QLineEdit(
        QString::fromStdString(FormatTime(song, static_cast<int32_t>(values.interval), false)),
        this);
    AddRow(grid, 1, QStringLiteral("&Time between Events:"), interval_);
    Finish(grid);
    connect(first_, &QLineEdit::editingFinished, this, [this] { Reshow(first_, true); });
    connect(interval_, &QLineEdit::editingFinished, this, [this] { Reshow(interval_, false); });
    connect(interval_, &QLineEdit::textChanged, this,
            [this] { OkButton()->setEnabled(IntervalTicks() > 0); });
    // The constructor's text was set before the connection, so the button needs its first state
    // here.
    OkButton()->setEnabled(IntervalTicks() > 0);
}

// The cast makes a tick value with the top bit set negative, 0xFFFFFFFF becoming -1, so the tests
// for > 0 reject it together with 0.
int64_t SysExImportDialog::IntervalTicks() const {
    return static_cast<int32_t>(ParseTime(song_, interval_->text().toStdString(), false));
}

void SysExImportDialog::Reshow(QLineEdit* field, bool measures) {
    // Text the user has not touched stays as it is. The flag must match the one the field was
    // first formatted with: true for the first time, false for the interval.
    if (!field->isModified()) return;
    const uint32_t ticks = ParseTime(song_, field->text().toStdString(), measures);
    field->setText(
        QString::fromStdString(FormatTime(song_, static_cast<int32_t>(ticks), measures)));
    field->setModified(false);
}

SysExImportValues SysExImportDialog::Values() const {
    // A negative interval becomes 0 here, as the unsigned cast alone would turn -1 into
    // 4294967295.
    return {ParseTime(song_, first_->text().toStdString(), true),
            static_cast<uint32_t>(IntervalTicks() > 0 ? IntervalTicks() : 0)};
}

void SysExImportDialog::accept() {
    // Repeats the button's test, because accept can be reached without a click on OK.
    if (IntervalTicks() <= 0) return;
    OptionDialog::accept();
}

}  // namespace cx::ui
