/*
 * Lays out the Quantize, Swing and Humanize dialogs on the body of CXRegionDialog and reads their
 * fields back into parameter structs. In the first two, a NoteValueLink ties a list of note values
 * to a tick field: choosing a note fills in the ticks, and typing ticks selects the matching note.
 * The tick field is what counts, since Values never reads the list.
 */
#include "ui/trackops/timing_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/controls/spin_button.h"

namespace cx::ui {

namespace {

// Filled in the order of kNoteValues, so a list index is also a table index, as NoteValueLink
// needs.
QComboBox* NoteValueList(QWidget* parent) {
    auto* list = new QComboBox(parent);
    for (const NoteValue& value : kNoteValues) list->addItem(QString::fromLatin1(value.text));
    return list;
}

}  // namespace

// The list is the parent and deletes the link, which is why the dialogs create one without keeping
// the pointer.
NoteValueLink::NoteValueLink(QComboBox* list, const SpinField& ticks, uint16_t timebase)
    : QObject(list), list_(list), ticks_(ticks), timebase_(timebase) {
    // `activated` comes only from the user's choice, so setCurrentIndex in TicksChanged does not
    // write back over the typed ticks.
    connect(list, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(std::size(kNoteValues))) return;
        // SetValue changes the text and so calls TicksChanged; the flag makes that call return, or
        // the list could leave the entry just picked.
        following_ = true;
        ticks_.SetValue(NoteValueTicks(timebase_, kNoteValues[index].divisor));
        following_ = false;
    });
    connect(ticks.edit, &QLineEdit::textChanged, this, &NoteValueLink::TicksChanged);
    // Selects the note for the opening ticks, so the field must already have its value.
    TicksChanged();
}

void NoteValueLink::TicksChanged() {
    if (following_) return;
    bool readable = false;
    const int ticks = ticks_.edit->text().trimmed().toInt(&readable);
    // Text such as "12a" or an empty field is not a number, and index -1 then leaves the list with
    // no entry chosen.
    list_->setCurrentIndex(readable ? NoteValueIndex(timebase_, ticks) : -1);
}

// ---- Quantize

CXQuantizeDialog::CXQuantizeDialog(uint16_t timebase, const QuantizeParams& p,
                                   OperationRegion region, QWidget* parent)
    : CXRegionDialog(QStringLiteral("Quantise"), QStringLiteral("Track Quantize"), region, parent) {
    notes_ = NoteValueList(this);
    AddLabel(QStringLiteral("&Quantize to:"), notes_, 0, 0);
    Body()->addWidget(notes_, 0, 1);
    ticks_ = AddSpin(QStringLiteral("or (ticks):"), QuantizeIntervalRange(timebase), p.interval, 1);
    accuracy_ = AddSpin(QStringLiteral("Accuracy &%:"), kQuantizeAccuracyRange, p.accuracy, 2);
    Body()->addWidget(new QLabel(QStringLiteral("There are %1 ticks per beat").arg(timebase), this),
                      3, 0, 1, 2);

    auto* group = new QGroupBox(QStringLiteral("Note Lengths should be:"), this);
    auto* column = new QVBoxLayout(group);
    lengths_ = new QButtonGroup(this);
    const QString texts[] = {QStringLiteral("&Unaffected"),
                             QStringLiteral("&Aligned (quantized too)"),
                             QStringLiteral("&Equal to Time Interval")};
    // The button's id is the LengthRule value, cast one way below and back in Values, so the texts
    // must follow the order of the enum.
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(texts[i], group);
        lengths_->addButton(button, i);
        column->addWidget(button);
    }
    // One button is checked from the start and the group is exclusive, so checkedId always finds
    // one.
    lengths_->button(static_cast<int>(p.lengths))->setChecked(true);
    Body()->addWidget(group, 4, 0, 1, 2);
    new NoteValueLink(notes_, ticks_, timebase);
    // Comes last, because it puts the Region row and the buttons below the rows already filled.
    Finish();
}

QuantizeParams CXQuantizeDialog::Values() const {
    QuantizeParams p;
    p.interval = ticks_.Value();
    p.accuracy = accuracy_.Value();
    p.lengths = static_cast<LengthRule>(lengths_->checkedId());
    return p;
}

// ---- Swing

CXSwingDialog::CXSwingDialog(uint16_t timebase, const SwingParams& p, OperationRegion region,
                             QWidget* parent)
    : CXRegionDialog(QStringLiteral("TrackSwing"), QStringLiteral("Track Swing"), region, parent) {
    percentage_ =
        AddSpin(QStringLiteral("&Swing Percentage:"), kSwingPercentageRange, p.percentage, 0);
    notes_ = NoteValueList(this);
    AddLabel(QStringLiteral("&Based on:"), notes_, 1, 0);
    Body()->addWidget(notes_, 1, 1);
    ticks_ = AddSpin(QStringLiteral("or:"), SwingIntervalRange(timebase), p.interval, 2);
    durations_ = new QCheckBox(QStringLiteral("Swing Note &Durations"), this);
    durations_->setChecked(p.durations);
    Body()->addWidget(durations_, 3, 0, 1, 2);
    new NoteValueLink(notes_, ticks_, timebase);
    Finish();
}

SwingParams CXSwingDialog::Values() const {
    // Filled by position: percentage, interval, durations.
    return {percentage_.Value(), ticks_.Value(), durations_->isChecked()};
}

// ---- Humanize

CXHumanizeDialog::CXHumanizeDialog(uint16_t timebase, const HumanizeParams& p,
                                   OperationRegion region, QWidget* parent)
    : CXRegionDialog(QStringLiteral("Humanize"), QStringLiteral("Track Humanize"), region, parent) {
    Body()->addWidget(new QLabel(QStringLiteral("Maximum Variation:"), this), 0, 0, 1, 2);
    // Start time and length share this range, which depends on the timebase; velocity has a fixed
    // one.
    const IntRange ticks = HumanizeTicksRange(timebase);
    start_ = AddSpin(QStringLiteral("&Start Time (ticks):"), ticks, p.startTime, 1);
    velocity_ = AddSpin(QStringLiteral("&Velocity:"), kHumanizeVelocityRange, p.velocity, 2);
    length_ = AddSpin(QStringLiteral("Note &Length (ticks):"), ticks, p.length, 3);
    Finish();
}

HumanizeParams CXHumanizeDialog::Values() const {
    // The order is that of the struct's members; all three are numbers, so a swap would still
    // compile.
    return {start_.Value(), velocity_.Value(), length_.Value()};
}

}  // namespace cx::ui
