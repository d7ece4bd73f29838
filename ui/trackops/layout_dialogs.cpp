/*
 * Builds the rows of the track operation dialogs on top of OpDialog and turns the fields back into
 * parameters. A constructor adds its rows, sets the condition for OK through OkWhile, onOk or
 * both, and calls Centre last, when the size is known. Radio, list and combo positions double as
 * enum values or track numbers, so the order in which entries are added matters. The getters read
 * the widgets directly, apart from the split note, which is kept as the last readable key.
 */
#include "ui/trackops/layout_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "song/host.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "ui/controls/spin_button.h"
#include "ui/frame/message_box.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

namespace {

// The number is the zero-based track index, padded to two places. The track must exist in the
// song.
QString TrackRow(const Song& song, int track) {
    return QString::asprintf("%2d: ", track) +
           FromSongText(song.tracks[static_cast<size_t>(track)].name);
}

}  // namespace

// The buttons follow the order of kSplitKindTexts, and an index into by is cast to and from
// SplitKind, so the two orders must match. The last button shares its row with the note field and
// switches it on and off, so AtNote must stay last.
CXSplitDialog::CXSplitDialog(const Song& song, int track, SplitKind kind, int note, QWidget* parent)
    : OpDialog(song, QString::asprintf("Track %d Split", track), parent), note_(note) {
    form_->addRow(new QLabel(QStringLiteral("Split Track by:"), this));
    auto* group = new QButtonGroup(this);
    for (const char* text : kSplitKindTexts) {
        auto* radio = new QRadioButton(ToQString(text), this);
        group->addButton(radio);
        by.push_back(radio);
    }
    for (size_t i = 0; i + 1 < by.size(); ++i) form_->addRow(by[i]);
    noteField = new QLineEdit(ToQString(FormatKey(song, note)), this);
    form_->addRow(by.back(), noteField);
    by[static_cast<size_t>(kind)]->setChecked(true);
    // Set by hand because the button was checked before its toggled signal was connected.
    noteField->setEnabled(kind == SplitKind::AtNote);
    connect(by.back(), &QRadioButton::toggled, noteField, &QLineEdit::setEnabled);
    connect(noteField, &QLineEdit::editingFinished, this, &CXSplitDialog::ReadNote);
    // Reads the note once more, so Note() matches the text at the moment OK is pressed.
    onOk = [this] {
        ReadNote();
        return true;
    };
    Centre();
}

// Unreadable text leaves the note alone and is overwritten with the name of the kept one. With 60
// kept, typing 61 stores 61, while 200 is outside 0 to 127, so the field goes back to key 60.
void CXSplitDialog::ReadNote() {
    if (const std::optional<int> key = ReadKey(song_, noteField->text())) note_ = *key;
    noteField->setText(ToQString(FormatKey(song_, note_)));
}

SplitKind CXSplitDialog::Kind() const {
    for (size_t i = 0; i < by.size(); ++i)
        if (by[i]->isChecked()) return static_cast<SplitKind>(i);
    return SplitKind::Channel;
}

CXMergeDialog::CXMergeDialog(const Song& song, QWidget* parent)
    : OpDialog(song, QStringLiteral("Track Merge"), parent) {
    sources = new QListWidget(this);
    sources->setSelectionMode(QAbstractItemView::MultiSelection);
    into = new QListWidget(this);
    // Both lists get one row per track in track order, so a row number is a track index.
    for (int t = 0; t < song.trackCount; ++t) {
        sources->addItem(TrackRow(song, t));
        sources->item(t)->setSelected(song.tracks[static_cast<size_t>(t)].selected != 0);
        into->addItem(TrackRow(song, t));
    }
    // This row's index equals trackCount. It is left out once the song has kMaxTracks tracks.
    if (song.trackCount < kMaxTracks)
        into->addItem(QString::asprintf("%2d: <New Track>", song.trackCount));
    // The current track may lie past the rows. With 3 tracks and a new-track row there are 4 rows,
    // so a current track of 5 selects row 3.
    into->setCurrentRow(std::min(song.currentTrack, into->count() - 1));
    deleteBox = new QCheckBox(QStringLiteral("&Delete Source Tracks"), this);
    form_->addRow(QStringLiteral("&Merge Tracks:"), sources);
    form_->addRow(QStringLiteral("&Into Track:"), into);
    form_->addRow(deleteBox);
    connect(sources, &QListWidget::itemSelectionChanged, this, [this] { Recheck(); });
    // Also checks at once, which covers the selection made before the signal was connected.
    OkWhile([this] { return !sources->selectedItems().isEmpty(); });
    Centre();
}

std::vector<int> CXMergeDialog::Sources() const {
    std::vector<int> rows;
    for (int r = 0; r < sources->count(); ++r)
        if (sources->item(r)->isSelected()) rows.push_back(r);
    return rows;
}

int CXMergeDialog::Destination() const {
    return into->currentRow();
}

bool CXMergeDialog::DeleteSources() const {
    return deleteBox->isChecked();
}

CXReplicateDialog::CXReplicateDialog(const Song& song, int number, QWidget* parent)
    : OpDialog(song, QStringLiteral("Track Replicate"), parent) {
    from = AddTime(QStringLiteral("Replicate &From:"), song.fromTime);
    to = AddTime(QStringLiteral("&To:"), song.toTime);
    // Opens at the end of the source range, so by default the copies start where the original
    // stops.
    start = AddTime(QStringLiteral("&Starting Time:"), song.toTime);
    copies = AddNumber(QStringLiteral("&Number to Replicate:"), kReplicateCopiesRange.min,
                       kReplicateCopiesRange.max, number);
    // An empty or reversed range, or zero copies, keeps the dialog open.
    onOk = [this] {
        const ReplicateParams p = Params();
        return p.from < p.to && p.copies != 0;
    };
    Centre();
}

ReplicateParams CXReplicateDialog::Params() const {
    return {TimeOf(from), TimeOf(to), TimeOf(start), copies->Value()};
}

CXClearSectionDialog::CXClearSectionDialog(const Song& song, QWidget* parent)
    : OpDialog(song, QStringLiteral("Track Clear Section"), parent) {
    form_->addRow(new QLabel(
        QStringLiteral("Delete all events in the selected tracks that occur between:"), this));
    from = AddTime(QStringLiteral("&From:"), song.fromTime);
    to = AddTime(QStringLiteral("&To:"), song.toTime);
    // Equal times are refused as well, since they enclose nothing.
    onOk = [this] { return From() < To(); };
    Centre();
}

CXControllerFillDialog::CXControllerFillDialog(const Song& song, int track,
                                               const FillRamp& remembered, QWidget* parent)
    : OpDialog(song, QStringLiteral("Track Controller Fill"), parent), track_(track) {
    kind = new QComboBox(this);
    // The list position is the TransformKind value, so these texts must keep the enum's order.
    for (size_t i = 0; i < 6; ++i) kind->addItem(ToQString(kTransformKindTexts[i]));
    TransformKind opening = remembered.kind;
    // Track 0 opens on tempo whatever was remembered, and other tracks do not open on it. This
    // sets the opening choice; the list still offers all six.
    if (track == 0)
        opening = TransformKind::SongTempo;
    else if (opening == TransformKind::SongTempo)
        opening = TransformKind::ControlChange;
    kind->setCurrentIndex(static_cast<int>(opening));
    form_->addRow(QStringLiteral("Controller:"), kind);
    const Track& t = song.tracks[static_cast<size_t>(track)];
    // Tracks store channels from 0 and the field shows them from 1, so a stored 9 appears as 10. A
    // track not in one-channel mode opens at 1.
    channel = AddNumber(QStringLiteral("&Channel:"), 1, 16,
                        t.channelMode == kOneChannel ? t.channel + 1 : 1);
    // The function looks at the kind on each call, so the field changes between key names and
    // numbers as the kind changes. The combo box must therefore exist before this row.
    number = AddKeyOrNumber(QStringLiteral("C&ontroller #:"), 0, 127, remembered.number, [this] {
        return static_cast<TransformKind>(kind->currentIndex()) == TransformKind::KeyPressure;
    });
    startTime = AddTime(QStringLiteral("&Starting Time:"), song.fromTime);
    // A starting range: KindChosen(false) below replaces it with that of the opening kind.
    startValue =
        AddNumber(QStringLiteral("Value:"), -8192, 8191, remembered.startValue, kSpinValidated);
    endTime = AddTime(QStringLiteral("&Ending Time:"), song.toTime);
    endValue =
        AddNumber(QStringLiteral("Value:"), -8192, 8191, remembered.endValue, kSpinValidated);
    count = AddNumber(QStringLiteral("&Number of Events to Insert:"), kFillCountRange.min,
                      kFillCountRange.max, kFillCountRange.min, kSpinMayBeBlank);
    // A blank field stands for a count of 0, and Params() maps it back the same way.
    if (remembered.count == 0) count->MakeBlank();
    // Passing false keeps the remembered values. The signal is connected afterwards, so only a
    // later change of kind resets them.
    KindChosen(false);
    connect(kind, &QComboBox::currentIndexChanged, this, [this] { KindChosen(true); });
    OkWhile([this] {
        return TimeOf(startTime) < TimeOf(endTime) && Readable(startValue) && Readable(endValue);
    });
    onOk = [this] {
        const char* question = FillQuestion(song_, track_, Params().kind);
        return question == nullptr || !AskYesNo(question);
    };
    Centre();
}

// Fits the other fields to the chosen kind: value range first, then which of channel and number
// apply, with their labels. With resetValues the ramp spans the whole range, from its minimum to
// its maximum.
void CXControllerFillDialog::KindChosen(bool resetValues) {
    const auto k = static_cast<TransformKind>(kind->currentIndex());
    const IntRange range = FillValueRange(k);
    for (CXSpinButton* value : {startValue, endValue}) value->SetRange(range.min, range.max);
    if (resetValues) {
        startValue->SetValue(range.min);
        endValue->SetValue(range.max);
    }
    const bool hasChannel = k != TransformKind::NoteVelocity && k != TransformKind::SongTempo;
    channel->Buddy()->setEnabled(hasChannel);
    channel->setEnabled(hasChannel);
    // AddNumber puts the spin button inside a row widget, and the form knows that widget, so the
    // label is found through the parent.
    if (auto* label = qobject_cast<QLabel*>(form_->labelForField(channel->parentWidget())))
        label->setText(hasChannel ? QStringLiteral("&Channel:") : QString());
    const bool hasNumber = k == TransformKind::ControlChange || k == TransformKind::KeyPressure;
    number->SetValue(number->Value());  // shown again as a key or a number
    number->Buddy()->setEnabled(hasNumber);
    number->setEnabled(hasNumber);
    if (auto* label = qobject_cast<QLabel*>(form_->labelForField(number->parentWidget())))
        label->setText(k == TransformKind::ControlChange ? QStringLiteral("C&ontroller #:")
                       : k == TransformKind::KeyPressure ? QStringLiteral("&Key:")
                                                         : QString());
}

FillRamp CXControllerFillDialog::Params() const {
    FillRamp p;
    p.kind = static_cast<TransformKind>(kind->currentIndex());
    p.channel = channel->Value();
    p.number = number->Value();
    p.startTime = TimeOf(startTime);
    p.endTime = TimeOf(endTime);
    p.startValue = startValue->Value();
    p.endValue = endValue->Value();
    p.count = count->IsBlank() ? 0 : count->Value();
    return p;
}

}  // namespace cx::ui
