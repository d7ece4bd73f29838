/*
 * Builds the dialogs from a song and their opening values, and turns their fields back into plain
 * parameter structs. Params and Values read the widgets at the moment of the call, so a caller can
 * use them as long as the dialog object lives. The dialogs built on OpDialog take their form and
 * buttons from it, and two of them give it a condition through OkWhile that switches the
 * confirming button. Track Select alone changes the song, from its Apply button while it stays
 * open; the others leave the work to the caller.
 */
#include "ui/trackops/overview_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "song/musical_time.h"
#include "song/song.h"
#include "ui/controls/spin_button.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

namespace {

// Passes FormatTime the same false that LengthOf and Values pass to ParseTime, so a length is read
// back in the form it was shown in.
QString Duration(const Song& song, uint32_t ticks) {
    return ToQString(FormatTime(song, static_cast<int32_t>(ticks), false));
}

}  // namespace

// The song is kept twice: the base holds it as const, and selecting_ holds a changeable reference
// for Apply. Both are references, so the song must outlive the dialog.
CXTrackSelectDialog::CXTrackSelectDialog(Song& song, const TrackSelectParams& remembered,
                                         QWidget* parent)
    : OpDialog(song, QString::asprintf("Track %d Select", song.currentTrack), parent),
      selecting_(song) {
    // The times and the first range are taken again at every opening; the rest is kept.
    TrackSelectParams p = remembered;
    p.fromTime = song.fromTime;
    p.toTime = song.toTime;
    // The type serves as a table index here and as the list's index below, so it must be a valid
    // row of kSelectTypes; the list is filled in the table's order.
    const SelectTypeInfo& opening = kSelectTypes[static_cast<size_t>(p.type)];
    p.low = opening.firstMin;
    p.high = opening.firstMax;
    type = new QComboBox(this);
    for (const SelectTypeInfo& info : kSelectTypes) type->addItem(ToQString(info.text));
    type->setCurrentIndex(p.type);
    form_->addRow(QStringLiteral("&Event Type:"), type);
    fromTime = AddTime(QStringLiteral("&Time Range:"), p.fromTime);
    toTime = AddTime(QStringLiteral("to:"), p.toTime);
    for (QLineEdit* t : {fromTime, toTime}) t->setMaxLength(10);
    lowChannel = AddNumber(QStringLiteral("&Channel Range:"), 1, 16, p.lowChannel);
    highChannel = AddNumber(QStringLiteral("to:"), 1, 16, p.highChannel);
    // Notes and keys are shown and typed as note names.
    const auto keys = [this] {
        const uint8_t status = kSelectTypes[static_cast<size_t>(type->currentIndex())].status;
        return status == kTypeNote || status == kTypeKeyPressure;
    };
    // 0 to 127 is only the starting range, and TypeChosen sets the type's own before the
    // constructor ends. The type list must exist by now, because `keys` reads it.
    low = AddKeyOrNumber(QStringLiteral("&Range:"), 0, 127, p.low, keys);
    high = AddKeyOrNumber(QStringLiteral("to:"), 0, 127, p.high, keys);
    // Lengths are shown one tick longer than they are kept.
    lowLength = new QLineEdit(Duration(song, p.lowLength + 1), this);
    highLength = new QLineEdit(Duration(song, p.highLength + 1), this);
    for (QLineEdit* l : {lowLength, highLength}) {
        l->setMaxLength(8);
        // These two fields are not made by AddTime or AddNumber, so they need their own connection
        // to have Apply judged again after an edit.
        connect(l, &QLineEdit::textChanged, this, [this] { Recheck(); });
    }
    form_->addRow(QStringLiteral("Note &Length:"), lowLength);
    form_->addRow(QStringLiteral("to:"), highLength);
    low2 = AddNumber(QStringLiteral("&Velocity Range:"), 1, 127, p.low2, kSpinValidated);
    high2 = AddNumber(QStringLiteral("to:"), 1, 127, p.high2, kSpinValidated);
    add = new QCheckBox(QStringLiteral("&Add to existing selections"), this);
    add->setChecked(p.addToExisting);
    form_->addRow(add);

    // Apply (the default) and Done instead of OK and Cancel.
    buttons_->clear();
    apply = buttons_->addButton(QStringLiteral("Apply"), QDialogButtonBox::ApplyRole);
    apply->setDefault(true);
    // clear() deleted the buttons made by the base, so the target must be Apply before TypeChosen
    // below calls Recheck.
    okTarget_ = apply;
    buttons_->addButton(QStringLiteral("Done"), QDialogButtonBox::RejectRole);
    buttons_->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(apply, &QPushButton::clicked, this, &CXTrackSelectDialog::Apply);
    // False fits the fields to the opening type but keeps the remembered velocities. The signal is
    // connected only afterwards, so a reset happens only on a later change of type.
    TypeChosen(false);
    connect(type, &QComboBox::currentIndexChanged, this, [this] { TypeChosen(true); });
    // The order matters: Params is compared only once the four texts can be read.
    OkWhile([this] {
        return Readable(low) && Readable(high) && Readable(low2) && Readable(high2) &&
               SelectPairsInOrder(Params());
    });
    Centre();
}

uint32_t CXTrackSelectDialog::LengthOf(QLineEdit* field) const {
    // Needs a name of its own, because the string_view below only points into these bytes.
    const QByteArray text = field->text().toUtf8();
    const uint32_t shown = ParseTime(
        song_, std::string_view(text.constData(), static_cast<size_t>(text.size())), false);
    // Undoes the added tick: 120 shown gives 119, and 1 gives 0. A 0 stays 0, where subtracting
    // would wrap round to 4294967295.
    return shown > 0 ? shown - 1 : 0;
}

void CXTrackSelectDialog::TypeChosen(bool reset) {
    const SelectTypeInfo& info = kSelectTypes[static_cast<size_t>(type->currentIndex())];
    // Both ends are included, so this depends on the numeric order of the status constants.
    const bool channels = info.status >= kTypeNote && info.status <= kTypePitchWheel;
    for (CXSpinButton* c : {lowChannel, highChannel}) {
        c->setEnabled(channels);
        c->Buddy()->setEnabled(channels);
    }
    // A null label in the table row means that the type has no such range, and the pair is
    // disabled.
    const bool first = info.firstLabel != nullptr, second = info.secondLabel != nullptr;
    for (CXSpinButton* s : {low, high}) {
        s->SetRange(info.firstMin, info.firstMax);
        s->setEnabled(first);
        s->Buddy()->setEnabled(first);
    }
    for (CXSpinButton* s : {low2, high2}) {
        s->SetRange(info.secondMin, 127);
        s->setEnabled(second);
        s->Buddy()->setEnabled(second);
    }
    for (QLineEdit* l : {lowLength, highLength}) l->setEnabled(info.lengths);
    // The form's row holds the widget around the edit field and its spin button, so the label is
    // looked up by the parent. Only the low field's label changes; the high one keeps "to:".
    if (auto* label = qobject_cast<QLabel*>(form_->labelForField(low->parentWidget())))
        label->setText(first ? ToQString(info.firstLabel) : QStringLiteral("&Range:"));
    if (auto* label = qobject_cast<QLabel*>(form_->labelForField(low2->parentWidget())))
        label->setText(second ? ToQString(info.secondLabel) : QString());
    if (reset) {
        TrackSelectParams p;
        p.type = type->currentIndex();
        ResetSelectRanges(p, song_.ticksPerBeat);
        // The new ranges are already set, so these values are not held to the previous type's
        // limits. Times, channels and lengths stay as typed.
        low->SetValue(p.low);
        high->SetValue(p.high);
        low2->SetValue(p.low2);
        high2->SetValue(p.high2);
    }
    Recheck();
}

// Serves both the condition that enables Apply and Apply itself, so what is checked is what is
// used. Disabled fields are read too.
TrackSelectParams CXTrackSelectDialog::Params() const {
    TrackSelectParams p;
    p.type = type->currentIndex();
    p.fromTime = TimeOf(fromTime);
    p.toTime = TimeOf(toTime);
    p.lowChannel = lowChannel->Value();
    p.highChannel = highChannel->Value();
    p.low = low->Value();
    p.high = high->Value();
    p.lowLength = LengthOf(lowLength);
    p.highLength = LengthOf(highLength);
    p.low2 = low2->Value();
    p.high2 = high2->Value();
    p.addToExisting = add->isChecked();
    return p;
}

void CXTrackSelectDialog::Apply() {
    // Apply can also be called directly, without the button, so the condition is enforced here as
    // well.
    if (!apply->isEnabled()) return;
    SelectTrackEvents(selecting_, Params());
    // Ticked after Params was read: this run follows the user's choice, and the next one adds to
    // it unless the box is cleared.
    add->setChecked(true);
    // The current track may have changed since the dialog opened, so the title is made again.
    setWindowTitle(QString::asprintf("Track %d Select", selecting_.currentTrack));
}

CXAdjustmentsDialog::CXAdjustmentsDialog(const Song& song, const TrackAdjustments& shown,
                                         QWidget* parent)
    : OpDialog(song, QStringLiteral("Track Adjustments"), parent) {
    velocity = AddNumber(QStringLiteral("&Velocity Adjust by:"), kVelocityAdjustRange.min,
                         kVelocityAdjustRange.max, shown.velocityAdjust, kSpinValidated);
    transpose = AddNumber(QStringLiteral("&Semitones to Transpose:"), kAdjustTransposeRange.min,
                          kAdjustTransposeRange.max, shown.transpose, kSpinValidated);
    delay = new QLineEdit(Duration(song, static_cast<uint32_t>(shown.delay)), this);
    delay->setMaxLength(8);
    form_->addRow(QStringLiteral("Initial &Delay Time:"), delay);
    loops = AddNumber(QStringLiteral("Number of &Loops:"), kLoopsRange.min, kLoopsRange.max,
                      shown.loops);
    permanentButton = new QPushButton(QStringLiteral("Make changes &Permanent"), this);
    form_->addRow(permanentButton);
    connect(permanentButton, &QPushButton::clicked, this, [this] {
        // Set before accept(), whose signals may lead a listener to ask Permanent(). Plain OK
        // leaves it false.
        permanent_ = true;
        accept();
    });
    OkWhile([this] {
        const bool readable = Readable(velocity) && Readable(transpose);
        // OkWhile switches only OK, so the second confirming button is switched here as a side
        // effect of the check.
        permanentButton->setEnabled(readable);
        return readable;
    });
    Centre();
}

TrackAdjustments CXAdjustmentsDialog::Values() const {
    const QByteArray text = delay->text().toUtf8();
    const uint32_t ticks = ParseTime(
        song_, std::string_view(text.constData(), static_cast<size_t>(text.size())), false);
    // Filled by position: loops comes before the delay, unlike the order on the form.
    return {velocity->Value(), transpose->Value(), loops->Value(), static_cast<int32_t>(ticks)};
}

CXTrackInfoDialog::CXTrackInfoDialog(int track, const std::array<std::string, 6>& texts,
                                     QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::asprintf("Track %d Information", track));
    auto* layout = new QVBoxLayout(this);
    for (size_t i = 0; i < texts.size(); ++i) {
        lines[i] = new QLabel(ToQString(texts[i]), this);
        layout->addWidget(lines[i]);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        // Tested at the click, so onHelp can be set after construction; calling an empty
        // std::function would throw.
        if (onHelp) onHelp();
    });
    layout->addWidget(buttons);
}

CXPasteDialog::CXPasteDialog(const Song& song, bool useTrackChannel, QWidget* parent)
    : OpDialog(song, QStringLiteral("Paste"), parent) {
    start = AddTime(QStringLiteral("&Start Time:"), song.fromTime);
    channel = new QCheckBox(QStringLiteral("Use Track's &Channel"), this);
    const Track& t = song.tracks[static_cast<size_t>(song.currentTrack)];
    const bool fixed = t.channelMode == kOneChannel || t.channelMode == kUserChannel;
    // On a track without a fixed channel the box is clear and disabled, whatever was remembered,
    // so Params then gives false.
    channel->setChecked(fixed && useTrackChannel);
    channel->setEnabled(fixed);
    form_->addRow(channel);
    Centre();
}

PasteSelectionParams CXPasteDialog::Params() const {
    return {TimeOf(start), channel->isChecked()};
}

}  // namespace cx::ui
