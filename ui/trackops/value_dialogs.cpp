/*
 * Fills two region dialogs with parameters for shifting notes and for changing event values, and
 * gathers the edited parameters back when Values is called. Each constructor creates its fields
 * before connecting the handlers that use them, then calls Finish and sets which fields are
 * usable. From then on a change of mode or kind updates the fields and ends in UpdateOk, while
 * Acceptable judges the input. The second dialog keeps a reference to its song for converting
 * amounts to and from text, so the song must outlive it.
 */
#include "ui/trackops/value_dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <climits>

#include "ui/controls/shared_fonts.h"
#include "ui/controls/spin_button.h"

namespace cx::ui {

// ---- Transpose

CXTransposeDialog::CXTransposeDialog(const TransposeParams& p, OperationRegion region,
                                     QWidget* parent)
    : CXRegionDialog(QStringLiteral("Transpose"), QStringLiteral("Track Transpose"), region,
                     parent) {
    bySemitones_ = new QRadioButton(QStringLiteral("&Number of Semitones:"), this);
    inKey_ = new QRadioButton(QStringLiteral("In &Key"), this);
    auto* modes = new QButtonGroup(this);
    modes->addButton(bySemitones_);
    modes->addButton(inKey_);
    Body()->addWidget(bySemitones_, 0, 0);
    // The label is empty because the radio button in column 0 of the same row serves as one.
    semitones_ = AddSpin(QString(), kTransposeSemitonesRange, p.semitones, 0);
    Body()->addWidget(inKey_, 1, 0);
    key_ = new QComboBox(this);
    // The order of these texts defines the stored key: the list index is used unchanged here and
    // in Values.
    for (const char* text : kSongKeyTexts) key_->addItem(QString::fromLatin1(text));
    key_->setCurrentIndex(p.key);
    keyLabels_[0] = AddLabel(QStringLiteral("&Song Key:"), key_, 2, 0);
    Body()->addWidget(key_, 2, 1);
    tones_ = AddSpin(QString(), kTransposeTonesRange, p.tones, 3);
    keyLabels_[1] = AddLabel(QStringLiteral("Number of &Tones:"), tones_.edit, 3, 0);
    // Both stand under "In Key", to which they belong.
    for (QLabel* label : keyLabels_) label->setIndent(2 * CharWidth());
    (p.mode == TransposeMode::InKey ? inKey_ : bySemitones_)->setChecked(true);
    // Connected after the initial choice, so that choice does not run the handler; the direct call
    // at the end sets the first state. Switching modes toggles two buttons and so runs it twice,
    // which is harmless because it only derives states from inKey_.
    connect(modes, &QButtonGroup::buttonToggled, this, [this] { ModeChosen(); });
    Finish();
    ModeChosen();
}

void CXTransposeDialog::ModeChosen() {
    const bool inKey = inKey_->isChecked();
    semitones_.SetEnabled(!inKey);
    key_->setEnabled(inKey);
    tones_.SetEnabled(inKey);
    for (QLabel* label : keyLabels_) label->setEnabled(inKey);
    // Needed here because a mode switch changes which field Acceptable looks at, even though no
    // text was edited.
    UpdateOk();
}

bool CXTransposeDialog::Acceptable() const {
    // Only the field of the chosen mode counts, so unreadable text left in the disabled one does
    // not block the dialog.
    return inKey_->isChecked() ? tones_.Readable() : semitones_.Readable();
}

TransposeParams CXTransposeDialog::Values() const {
    TransposeParams p;
    p.mode = inKey_->isChecked() ? TransposeMode::InKey : TransposeMode::Semitones;
    // Both modes' fields are returned whichever is chosen; the caller has to go by mode.
    p.semitones = semitones_.Value();
    p.tones = tones_.Value();
    p.key = key_->currentIndex();
    return p;
}

// ---- Transform

CXTransformDialog::CXTransformDialog(const Song& song, const TransformParams& p,
                                     OperationRegion region, QWidget* parent)
    : CXRegionDialog(QStringLiteral("Transform"), QStringLiteral("Track Transform"), region,
                     parent),
      song_(song) {
    kind_ = new QComboBox(this);
    for (const char* text : kTransformKindTexts) kind_->addItem(QString::fromLatin1(text));
    // Must precede setting the amount below, since the amount's text depends on the current kind.
    kind_->setCurrentIndex(static_cast<int>(p.kind));
    AddLabel(QStringLiteral("&Transform:"), kind_, 0, 0);
    Body()->addWidget(kind_, 0, 1);
    controller_ = new QComboBox(this);
    // One entry per controller number from 0 to 127, in order, so entry 7 is controller 7 and the
    // index needs no conversion.
    for (int number = 0; number < 128; ++number)
        controller_->addItem(QString::fromStdString(ControllerText(number)));
    controller_->setCurrentIndex(p.controller);
    controllerLabel_ = AddLabel(QStringLiteral("&Controller:"), controller_, 1, 0);
    Body()->addWidget(controller_, 1, 1);

    auto* group = new QGroupBox(QStringLiteral("Transform Events by:"), this);
    auto* fields = new QGridLayout(group);
    Body()->addWidget(group, 2, 0, 1, 2);
    // Starts at 0 and gets its real value once the handler is connected. The range leaves out
    // INT32_MIN, so the negative of any amount in it still fits in int32_t.
    amount_ = AddSpin(QStringLiteral("&Adding/Subtracting:"), {-INT32_MAX, INT32_MAX}, 0, 0, 0,
                      kSpinNumeric | kSpinCustomText, fields);
    multiplier_ = AddSpin(QStringLiteral("&Multiplying by:"), kTransformMultiplierRange,
                          p.multiplier, 1, 0, 0, fields);
    divisor_ = AddSpin(QStringLiteral("then &Dividing by:"), kTransformDivisorRange, p.divisor, 2,
                       0, 0, fields);
    connect(amount_.spin, &CXSpinButton::Notify, this,
            [this](int, int code) { AmountNotified(code); });
    // Set after the connection so that AmountNotified can write the text in the form of the kind.
    amount_.SetValue(p.amount);
    // The activated signal comes from the user's choice, not from setCurrentIndex, so selecting a
    // kind in code does not clear the amount.
    connect(kind_, &QComboBox::activated, this, [this] { KindChosen(); });
    Finish();
    // Repeats the first steps of KindChosen instead of calling it, which would reset the amount
    // just set to 0.
    const bool control = CurrentKind() == TransformKind::ControlChange;
    controller_->setEnabled(control);
    controllerLabel_->setVisible(control);
}

TransformKind CXTransformDialog::CurrentKind() const {
    // Relies on kTransformKindTexts listing the kinds in the order of the enum's values.
    return static_cast<TransformKind>(kind_->currentIndex());
}

void CXTransformDialog::KindChosen() {
    const bool control = CurrentKind() == TransformKind::ControlChange;
    controller_->setEnabled(control);
    controllerLabel_->setVisible(control);
    // An amount means something else in another kind.
    amount_.SetValue(0);
    UpdateOk();
}

void CXTransformDialog::AmountNotified(int code) {
    if (code == SpinParseText) {
        const std::optional<int32_t> amount = ParseTransformAmount(
            song_, CurrentKind(), amount_.edit->text().trimmed().toStdString());
        // Text that cannot be parsed is reported as a failure; the 0 passed with it is only a
        // filler.
        amount_.spin->ParseReply(amount.has_value(), amount.value_or(0));
    } else if (code == SpinWriteText) {
        const QString text = QString::fromStdString(
            FormatTransformAmount(song_, CurrentKind(), amount_.spin->Value()));
        // Rewriting identical text would still move the cursor to the end and drop the selection.
        if (amount_.edit->text() != text) amount_.edit->setText(text);
    }
}

bool CXTransformDialog::Acceptable() const {
    // Parses the text with the same trimming and kind as AmountNotified; the two must stay alike,
    // or OK could disagree with the value the field takes.
    const bool amount =
        ParseTransformAmount(song_, CurrentKind(), amount_.edit->text().trimmed().toStdString())
            .has_value();
    return amount && multiplier_.Readable() && divisor_.Readable();
}

TransformParams CXTransformDialog::Values() const {
    TransformParams p;
    p.kind = CurrentKind();
    // The controller is returned for every kind, though its list is enabled only for
    // ControlChange.
    p.controller = controller_->currentIndex();
    p.amount = amount_.Value();
    p.multiplier = multiplier_.Value();
    p.divisor = divisor_.Value();
    return p;
}

}  // namespace cx::ui
