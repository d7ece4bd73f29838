/*
 * Builds the step recording window and connects its fields to a StepRecorder, which holds the
 * step, the percentage and the start time. User edits go through the slots into the recorder;
 * ShowStep, ShowStartTime and ShowRecording bring state back to the fields and the frame. The
 * Record button first ties the recorder to the engine's transport and then passes the click on. A
 * changed song goes to the recorder before the fields are refreshed from it.
 */
#include "ui/record/step_record_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "config/profile_file.h"
#include "song/host.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "ui/app/program_options.h"
#include "ui/app/ui_strings.h"
#include "ui/controls/spin_button.h"
#include "ui/controls/spin_field.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

CXMdiChild* MakeStepRecord(CXFrame& frame, const ChildSpec& spec) {
    return new CXStepRecord(frame, spec);
}

CXStepRecord::CXStepRecord(CXFrame& frame, const ChildSpec& spec)
    : CXMdiChild(spec, new QWidget), frame_(frame) {
    // Made before the fields, because note type, percentage, auto advance and start time are all
    // read from it below.
    recorder_ = std::make_unique<StepRecorder>(frame.CurrentSong(), ProgramOptions(), *this);
    QWidget* content = widget();
    content->setObjectName(QStringLiteral("STEPRECORD"));

    noteType_ = new QComboBox(content);
    // The row number is stored as the step's noteType, so the rows must keep the order of
    // kNoteTypeNames.
    for (const char* name : kNoteTypeNames) noteType_->addItem(QString::fromUtf8(name));
    noteType_->setCurrentIndex(recorder_->Step().noteType);
    typed_ = new QLineEdit(content);
    dotted_ = new QCheckBox(QStringLiteral("&Dotted:"), content);
    dotted_->setLayoutDirection(Qt::RightToLeft);
    triplet_ = new QCheckBox(QStringLiteral("Tri&plet:"), content);
    triplet_->setLayoutDirection(Qt::RightToLeft);
    lengths_ = new QComboBox(content);
    const SpinField percent = MakeSpinField(content, kStepPercentSpin, kSpinNumeric,
                                            kMinStepPercent, kMaxStepPercent, recorder_->Percent());
    percent_ = percent.edit;
    percentSpin_ = percent.spin;
    autoAdvance_ = new QCheckBox(QStringLiteral("&Auto Advance:"), content);
    autoAdvance_->setLayoutDirection(Qt::RightToLeft);
    autoAdvance_->setChecked(recorder_->AutoAdvance());
    start_ = new QLineEdit(content);
    // Without a buddy: each arrow is a step Forward or Back.
    startSpin_ = new CXSpinButton(kStepStartSpin, kSpinVertical | kSpinReversed, content);
    // Zero is the resting place with one step on either side. The value means nothing by itself;
    // only the direction of a click counts.
    startSpin_->SetRange(-1, 1);
    startSpin_->SetValue(0);
    forward_ = new QPushButton(QStringLiteral("&Forward"), content);
    back_ = new QPushButton(QStringLiteral("&Back"), content);
    record_ = new QPushButton(QStringLiteral("&Record"), content);

    // The buddy is the field that gets the focus when the label's & key is pressed.
    auto label = [content](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromUtf8(text), content);
        l->setBuddy(buddy);
        return l;
    };
    // Widths are counted in digits of the current font, plus 8 pixels: with 7-pixel digits the
    // typed field is 7 * 7 + 8 = 57 wide.
    const int digit = content->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    typed_->setFixedWidth(7 * digit + 8);
    percent_->setFixedWidth(5 * digit + 8);
    start_->setMinimumWidth(11 * digit + 8);
    percentSpin_->setFixedSize(percentSpin_->sizeHint());
    startSpin_->setFixedSize(startSpin_->sizeHint());
    auto* grid = new QGridLayout(content);
    grid->setHorizontalSpacing(6);
    grid->addWidget(label("&Note Type:", noteType_), 0, 0);
    grid->addWidget(noteType_, 0, 1, 1, 2);
    grid->addWidget(label("or:", typed_), 0, 3, Qt::AlignRight);
    grid->addWidget(typed_, 0, 4, 1, 2);
    grid->addWidget(dotted_, 1, 1, Qt::AlignLeft);
    grid->addWidget(triplet_, 1, 2, Qt::AlignLeft);
    grid->addWidget(label("Length:", lengths_), 2, 0);
    grid->addWidget(lengths_, 2, 1, 1, 2);
    grid->addWidget(label("&% Step Size:", percent_), 2, 3, Qt::AlignRight);
    grid->addWidget(percent_, 2, 4);
    grid->addWidget(percentSpin_, 2, 5);
    grid->addWidget(autoAdvance_, 3, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(label("Start &Time:", start_), 4, 0);
    grid->addWidget(start_, 4, 1, 1, 2);
    grid->addWidget(startSpin_, 4, 3, Qt::AlignLeft);
    grid->addWidget(forward_, 5, 0);
    grid->addWidget(back_, 5, 1);
    grid->addWidget(record_, 5, 3, 1, 3);
    grid->setColumnStretch(2, 1);

    // activated comes only from a choice by the user, so setCurrentIndex in ShowStep does not run
    // NoteTypeChosen and alter the step it is showing.
    connect(noteType_, &QComboBox::activated, this, &CXStepRecord::NoteTypeChosen);
    connect(typed_, &QLineEdit::editingFinished, this, &CXStepRecord::TypedEdited);
    // toggled also fires when the box is set from code, which is why TypedEdited blocks it.
    connect(dotted_, &QCheckBox::toggled, this, &CXStepRecord::FactorToggled);
    connect(triplet_, &QCheckBox::toggled, this, &CXStepRecord::FactorToggled);
    connect(lengths_, &QComboBox::activated, this, &CXStepRecord::LengthChosen);
    // The spin sends other codes through the same signal; only a changed value matters here.
    connect(percentSpin_, &CXSpinButton::Notify, this, [this](int, int code) {
        if (code == SpinValueChanged) PercentChanged();
    });
    connect(percent_, &QLineEdit::editingFinished, this, &CXStepRecord::PercentChanged);
    connect(autoAdvance_, &QCheckBox::toggled, this,
            [this](bool on) { recorder_->SetAutoAdvance(on); });
    connect(start_, &QLineEdit::editingFinished, this, &CXStepRecord::StartEdited);
    connect(startSpin_, &CXSpinButton::Scrolled, this,
            [this](int, int code, int) { StartScrolled(code); });
    connect(forward_, &QPushButton::clicked, this, [this] { recorder_->Forward(); });
    connect(back_, &QPushButton::clicked, this, [this] { recorder_->Back(); });
    // Attaching must come first, so that the recorder handles the click with the engine's present
    // transport.
    connect(record_, &QPushButton::clicked, this, [this] {
        AttachToTransport();
        recorder_->OnRecordButton();
    });

    const ProfileFile settingsIni(QCoreApplication::applicationDirPath().toStdString() +
                                  "/settings.ini");
    // The list of named lengths comes from settings.ini beside the program, each entry a name and
    // a percentage.
    SetLengths(settingsIni.Entries("Step Record Lengths"));
    ShowStartTime(recorder_->StartTime());
    // A window of fixed size, but never smaller than its fields in the fonts it is given.
    const QSize fit = sizeHint().expandedTo(size());
    setMinimumSize(fit);
    setMaximumSize(fit);
    resize(fit);
    SetNormalRect(QRect(QPoint(0, 0), fit));
}

CXStepRecord::~CXStepRecord() = default;

// Replaces the whole list, in the order of the entries. The percentage travels as the item's data,
// where LengthChosen finds it.
void CXStepRecord::SetLengths(const std::vector<std::pair<std::string, std::string>>& entries) {
    lengths_->clear();
    for (const auto& [key, value] : entries) {
        const int percent = std::atoi(value.c_str());
        // Entries outside the permitted percentages are left out without a message.
        if (percent >= kMinStepPercent && percent <= kMaxStepPercent)
            lengths_->addItem(FromSongText(key), percent);
    }
    // An empty list is disabled, so the user cannot make a choice that has no percentage behind
    // it.
    lengths_->setEnabled(lengths_->count() > 0);
}

// Finds a control by its number; an unknown number gives nullptr.
QWidget* CXStepRecord::Control(int id) const {
    switch (id) {
        case kStepNoteType:
            return noteType_;
        case kStepTyped:
            return typed_;
        case kStepDotted:
            return dotted_;
        case kStepTriplet:
            return triplet_;
        case kStepLengths:
            return lengths_;
        case kStepPercentSpin:
            return percentSpin_;
        case kStepPercent:
            return percent_;
        case kStepAutoAdvance:
            return autoAdvance_;
        case kStepStartSpin:
            return startSpin_;
        case kStepStart:
            return start_;
        case kStepForward:
            return forward_;
        case kStepBack:
            return back_;
        case kStepRecord:
            return record_;
        default:
            return nullptr;
    }
}

// Gives the recorder the engine's current transport. It runs before each press of Record, as the
// player may have changed since the last one, but does nothing during a recording, so the press
// that stops it meets the transport it started with.
void CXStepRecord::AttachToTransport() {
    // Without a transport (the window on its own) the recorder keeps what it was given.
    if (!frame_.Engine().RunsTransport() || recorder_->Recording()) return;
    cx::Transport* transport = frame_.Engine().Player();
    // Transport and interface go together: without a player both are null.
    recorder_->Attach(transport, transport ? frame_.Engine().Api() : nullptr);
}

// Choosing a note type withdraws a typed tick count, both from the recorder and from the field.
// The dotted and triplet flags stay as they are.
void CXStepRecord::NoteTypeChosen() {
    recorder_->Step().noteType = noteType_->currentIndex();
    recorder_->Step().typed.reset();
    typed_->clear();
}

void CXStepRecord::TypedEdited() {
    const QString text = typed_->text().trimmed();
    // Leaves the step alone when the focus merely passes through the empty field.
    if (text.isEmpty()) return;
    bool ok = false;
    const int ticks = text.toInt(&ok);
    // toInt reports failure for text that is no number and for one too large for an int. Zero and
    // negative counts are refused too, so the cast below keeps the value: "120" is stored as 120,
    // "-5" only clears the field.
    if (!ok || ticks <= 0) {
        typed_->clear();
        return;
    }
    // A typed step is taken as it stands.
    recorder_->Step().typed = static_cast<uint32_t>(ticks);
    // Without the blockers the first setChecked would run FactorToggled while the other box still
    // had its old state. The recorder's flags are cleared directly instead.
    const QSignalBlocker d(dotted_), t(triplet_);
    dotted_->setChecked(false);
    triplet_->setChecked(false);
    recorder_->Step().dotted = recorder_->Step().triplet = false;
}

// Copies both boxes whichever one changed, so the recorder matches the window after either signal.
// Both may be on at once.
void CXStepRecord::FactorToggled() {
    recorder_->Step().dotted = dotted_->isChecked();
    recorder_->Step().triplet = triplet_->isChecked();
}

void CXStepRecord::PercentChanged() {
    // The arrows and the typed percentage both end here, and the spin's value is what counts for
    // either.
    recorder_->SetPercent(percentSpin_->Value());
}

void CXStepRecord::LengthChosen() {
    const int percent = lengths_->currentData().toInt();
    percentSpin_->SetValue(percent);
    // Set directly, so that the recorder gets the percentage whether or not the spin reports a
    // value set from code.
    recorder_->SetPercent(percent);
}

void CXStepRecord::StartEdited() {
    // Uses the same song and last argument as FormatTime in ShowStartTime, so the field is read in
    // the form in which it is shown.
    recorder_->SetStartTime(ParseTime(frame_.CurrentSong(), start_->text().toStdString(), true));
}

// Turns a click on an arrow into one move of the recorder; other codes move nothing.
void CXStepRecord::StartScrolled(int code) {
    // The first half is the upper arrow of the vertical spin.
    if (code == SpinScrollFirst)
        recorder_->Forward();
    else if (code == SpinScrollSecond)
        recorder_->Back();
    // Back to the middle of -1 to 1, so the next click has room in either direction.
    startSpin_->SetValue(0);
}

void CXStepRecord::ShowStartTime(uint32_t ticks) {
    start_->setText(ToQString(FormatTime(frame_.CurrentSong(), static_cast<int32_t>(ticks), true)));
}

// Button text, both status bases and the frame's MIDI busy state change together. A call with true
// needs a later one with false, or the frame stays marked busy.
void CXStepRecord::ShowRecording(bool on) {
    record_->setText(on ? QStringLiteral("&Stop") : QStringLiteral("&Record"));
    frame_.SetStatusBase(on ? StatusStepRecording : StatusStepRecord);
    SetStatusBase(on ? StatusStepRecording : StatusStepRecord);
    frame_.SetMidiBusy(on);
}

void CXStepRecord::ShowStep() {
    noteType_->setCurrentIndex(recorder_->Step().noteType);
    // The field shows only what the user is typing, so it is emptied rather than filled from the
    // step.
    typed_->clear();
    percentSpin_->SetValue(recorder_->Percent());
}

void CXStepRecord::Receive(const SongChange& change) {
    // Other kinds of change leave the step and the fields as the user set them.
    if (change.kind != ChangeKind::SongChanged) return;
    // Must run before ShowStep, which reads the note type and percentage the recorder has
    // afterwards.
    recorder_->OnSongChanged();
    ShowStep();
}

}  // namespace cx::ui
