/*
 * Builds five dialogs for recording, input remapping, the metronome, synchronisation and punching
 * in. The constructors take their settings, song or field struct by const reference, and edits
 * stay in the controls and members until they are collected into a struct of fields. The advanced
 * dialog also uses that struct internally: a handler reads all the controls into it, lets a rule
 * change it and shows the result. The metronome dialog reports some clicks at once through a
 * callback, and the punch dialog reparses its times at each text change to decide whether OK is
 * available.
 */
#include "ui/options/midi_option_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "song/musical_time.h"
#include "song/song.h"
#include "ui/controls/spin_button.h"
#include "ui/frame/qt_text.h"

namespace cx::ui {

namespace {

// The ids count up from 0 in the order of the texts, and the dialogs use them as the stored
// values. For "Off", "On", "Accented" they are 0, 1 and 2, so reordering the labels would change
// what a setting means.
QButtonGroup* Radios(QWidget* owner, QBoxLayout* into, std::initializer_list<const char*> texts) {
    auto* group = new QButtonGroup(owner);
    int id = 0;
    for (const char* text : texts) {
        auto* button = new QRadioButton(QString::fromLatin1(text), owner);
        group->addButton(button, id++);
        into->addWidget(button);
    }
    return group;
}

void Select(QButtonGroup* group, int id) {
    // An id without a button changes nothing. setChecked does not emit idClicked, so selecting
    // from code never runs the click handlers.
    if (QAbstractButton* button = group->button(id)) button->setChecked(true);
}

}  // namespace

// ---- Record Filter

RecordFilterDialog::RecordFilterDialog(const Settings& options, QWidget* parent)
    : OptionDialog("RecordFilter", QStringLiteral("MIDI Record Filter"), parent), fields_(options) {
    auto* box = new QGroupBox(QStringLiteral("Record the following events:"), this);
    auto* column = new QVBoxLayout(box);
    for (int k = 0; k < 7; ++k) {
        auto* check =
            new QCheckBox(QString::fromLatin1(kRecordFilterBoxes[static_cast<size_t>(k)]), box);
        check->setChecked(fields_.Ticked(k));
        // Qt has already toggled the box when clicked arrives. Setting it again from fields_ makes
        // the box show the state Flip left there, and does not emit clicked a second time.
        connect(check, &QCheckBox::clicked, this, [this, k, check] {
            fields_.Flip(k);
            check->setChecked(fields_.Ticked(k));
        });
        boxes_[static_cast<size_t>(k)] = check;
        column->addWidget(check);
    }
    auto* body = new QVBoxLayout;
    body->addWidget(box);
    Finish(body);
}

// ---- Input Remap

InputRemapDialog::InputRemapDialog(const InputRemapFields& f, QWidget* parent)
    : OptionDialog("InputRemap", QStringLiteral("MIDI Input Remap"), parent) {
    auto* box = new QGroupBox(QStringLiteral("MIDI Input Events should:"), this);
    auto* column = new QVBoxLayout(box);
    mode_ = Radios(box, column,
                   {"Pass through unchanged", "Follow currently selected track",
                    "Remap channels as follows:"});
    auto* grid = new QGridLayout;
    for (int c = 0; c < 16; ++c) {
        // A reference into the member array, so that EnableChannels and Fields can reach the same
        // controls after the constructor.
        SpinField& field = channels_[static_cast<size_t>(c)];
        field = MakeSpin(300 + c, kChannelShownRange.min, kChannelShownRange.max,
                         f.shown[static_cast<size_t>(c)]);
        auto* label = new QLabel(QStringLiteral("%1:").arg(c + 1), box);
        label->setBuddy(field.edit);
        // Two blocks of eight channels, each block three grid columns wide. For c = 10, labelled
        // "11:", this gives row 2 and column 3, with the edit in column 4 and the spin button in
        // column 5.
        const int row = c % 8, col = c / 8 * 3;
        grid->addWidget(label, row, col);
        grid->addWidget(field.edit, row, col + 1);
        grid->addWidget(field.spin, row, col + 2);
    }
    column->addLayout(grid);
    Select(mode_, f.mode);
    connect(mode_, &QButtonGroup::idClicked, this, [this] { EnableChannels(); });
    // idClicked comes only from the user's clicks, so the state for the initial mode is set by
    // hand.
    EnableChannels();
    auto* body = new QVBoxLayout;
    body->addWidget(box);
    Finish(body);
}

void InputRemapDialog::EnableChannels() {
    const bool on = RemapFieldsEnabled(mode_->checkedId());
    for (SpinField& field : channels_) field.SetEnabled(on);
}

InputRemapFields InputRemapDialog::Fields() const {
    InputRemapFields f;
    // checkedId is -1 while no button is checked; that is read as mode 0. The channel values are
    // read whether or not their fields are enabled.
    f.mode = mode_->checkedId() < 0 ? 0 : mode_->checkedId();
    for (size_t c = 0; c < 16; ++c) f.shown[c] = channels_[c].Value();
    return f;
}

// ---- Metronome

MetronomeDialog::MetronomeDialog(const Settings& options, int outputPorts, Live live,
                                 QWidget* parent)
    : OptionDialog("Metronome", QStringLiteral("MIDI Metronome"), parent),
      options_(options),
      live_(std::move(live)) {
    const MetronomeFields f = MetronomeFromSettings(options);
    auto* body = new QVBoxLayout;
    auto* beats = new QHBoxLayout;
    // The references are to members, filled in here for later use. Each group takes two
    // consecutive control ids, 401 and 402 for the first beat, 403 and 404 for the others; port
    // and count-in follow with 405 and 406.
    const auto beatGroup = [&](const QString& title, int key, int& store, QLineEdit*& note,
                               SpinField& channel, SpinField& velocity, int ch, int vel, int id) {
        auto* group = new QGroupBox(title, this);
        auto* grid = new QGridLayout(group);
        note = MakeNoteField(key, store);
        AddRow(grid, 0, QStringLiteral("Note:"), note);
        channel = MakeSpin(id, kChannelShownRange.min, kChannelShownRange.max, ch);
        AddRow(grid, 1, QStringLiteral("Channel:"), channel.edit, channel.spin);
        velocity = MakeSpin(id + 1, kVelocityRange.min, kVelocityRange.max, vel);
        AddRow(grid, 2, QStringLiteral("Velocity:"), velocity.edit, velocity.spin);
        beats->addWidget(group);
    };
    beatGroup(QStringLiteral("&First Beat:"), f.note1, note1Key_, note1_, channel1_, velocity1_,
              f.channel1, f.velocity1, 401);
    beatGroup(QStringLiteral("&Other Beats:"), f.note2, note2Key_, note2_, channel2_, velocity2_,
              f.channel2, f.velocity2, 403);
    body->addLayout(beats);

    auto* modeBox = new QGroupBox(QStringLiteral("&Metronome"), this);
    auto* modeRow = new QHBoxLayout(modeBox);
    mode_ = Radios(modeBox, modeRow, {"Off", "On", "Accented"});
    Select(mode_, f.mode);
    recordOnly_ = new QCheckBox(QStringLiteral("Record Only"), modeBox);
    recordOnly_->setChecked(f.recordOnly);
    modeRow->addWidget(recordOnly_);
    body->addWidget(modeBox);

    auto* grid = new QGridLayout;
    const FieldRange ports = PortRange(outputPorts);
    port_ = MakeSpin(405, ports.min, ports.max, f.port);
    AddRow(grid, 0, QStringLiteral("&Port:"), port_.edit, port_.spin);
    countIn_ = MakeSpin(406, kCountInRange.min, kCountInRange.max, f.countIn);
    AddRow(grid, 1, QStringLiteral("&Count In (Beats):"), countIn_.edit, countIn_.spin);
    body->addLayout(grid);

    // Only clicks on the mode and on Record Only call the engine at once. The count-in goes along
    // with them as it stands at that moment.
    connect(mode_, &QButtonGroup::idClicked, this, [this] { TellEngine(); });
    connect(recordOnly_, &QCheckBox::clicked, this, [this] { TellEngine(); });
    Finish(body);
}

// The field shows a note name while `store` holds the key number. The connection keeps a reference
// to `store`, so it must live as long as the field; a local variable would dangle.
QLineEdit* MetronomeDialog::MakeNoteField(int key, int& store) {
    store = key;
    auto* field = new QLineEdit(this);
    Song names;  // only for the note-name form under the options
    names.options = &options_;
    field->setText(QString::fromStdString(FormatKey(names, key)).trimmed());
    field->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("C#-10")) + 12);
    connect(field, &QLineEdit::editingFinished, this,
            [this, field, &store] { ReadNote(field, store); });
    return field;
}

void MetronomeDialog::ReadNote(QLineEdit* field, int& store) {
    // Text that is no note name leaves the key alone, and the lines below then put the last valid
    // name back. A valid name is rewritten in its standard form.
    if (const auto key = ParseNoteName(options_, field->text().toStdString())) store = *key;
    Song names;
    names.options = &options_;
    field->setText(QString::fromStdString(FormatKey(names, store)).trimmed());
}

void MetronomeDialog::TellEngine() {
    // The callback may be empty, in which case nothing is told.
    if (live_)
        live_(countIn_.Value(), mode_->checkedId() < 0 ? 0 : mode_->checkedId(),
              recordOnly_->isChecked());
}

MetronomeFields MetronomeDialog::Fields() const {
    MetronomeFields f;
    // The keys come from the last finished edit of each note field, not from the text.
    f.note1 = note1Key_;
    f.note2 = note2Key_;
    f.channel1 = channel1_.Value();
    f.velocity1 = velocity1_.Value();
    f.channel2 = channel2_.Value();
    f.velocity2 = velocity2_.Value();
    f.mode = mode_->checkedId() < 0 ? 0 : mode_->checkedId();
    f.recordOnly = recordOnly_->isChecked();
    f.port = port_.Value();
    f.countIn = countIn_.Value();
    return f;
}

// ---- Advanced

AdvancedDialog::AdvancedDialog(const AdvancedFields& f, int outputPorts, QWidget* parent,
                               std::function<bool()> jackRunning)
    : OptionDialog("Advanced", QStringLiteral("Advanced Options"), parent),
      jackRunning_(std::move(jackRunning)),
      startTime_(f.start) {
    auto* body = new QGridLayout;
    const FieldRange ports = PortRange(outputPorts);

    auto* portBox = new QGroupBox(QStringLiteral("Select the &Port for:"), this);
    auto* portGrid = new QGridLayout(portBox);
    thruPort_ = MakeSpin(501, ports.min, ports.max, f.thruPort);
    AddRow(portGrid, 0, QStringLiteral("Thru Events:"), thruPort_.edit, thruPort_.spin);
    rtPort_ = MakeSpin(502, ports.min, ports.max, f.rtPort);
    AddRow(portGrid, 1, QStringLiteral("Real Time Events:"), rtPort_.edit, rtPort_.spin);
    auto* timerRow = new QGridLayout;
    timer_ = MakeSpin(503, kTimerRange.min, kTimerRange.max, f.timer);
    AddRow(timerRow, 0, QStringLiteral("&Timer Resolution (msec):"), timer_.edit, timer_.spin);
    auto* left = new QVBoxLayout;
    left->addWidget(portBox);
    left->addLayout(timerRow);
    left->addStretch();
    body->addLayout(left, 0, 0);

    auto* messages = new QGroupBox(QStringLiteral("&MIDI Messages:"), this);
    auto* messageColumn = new QVBoxLayout(messages);
    // The order matters: Show ticks the boxes by position in the same order, with Freewheel
    // seventh, while Fields reads them by enumerator. Labels, enumerators and Show's list have to
    // agree.
    const std::array<const char*, 6> texts = {"Wait for MIDI Start",  "Send MIDI Clocks",
                                              "Send MIDI Start/Stop", "Send Song Position Pointer",
                                              "Respond to SPP",       "Chase Controllers"};
    for (size_t i = 0; i < texts.size(); ++i) {
        boxes_[i] = new QCheckBox(QString::fromLatin1(texts[i]), messages);
        messageColumn->addWidget(boxes_[i]);
    }
    body->addWidget(messages, 0, 1);

    auto* sourceBox = new QGroupBox(QStringLiteral("&Clock Source"), this);
    auto* sourceColumn = new QVBoxLayout(sourceBox);
    source_ = Radios(sourceBox, sourceColumn, {"Internal", "MIDI", "SMPTE", "JACK"});
    noJack_ = new QLabel(QString::fromLatin1(kNoJackTransportText.data(),
                                             static_cast<qsizetype>(kNoJackTransportText.size())),
                         sourceBox);
    noJack_->setWordWrap(true);
    noJack_->hide();
    sourceColumn->addWidget(noJack_);
    body->addWidget(sourceBox, 1, 0);
    // The clicked button is already checked when this runs. The callback is asked only when JACK
    // is clicked, and at that moment; if it is empty or returns false, id 0, Internal, is passed
    // on instead and the label appears. The next accepted choice hides it. Show then redraws all
    // the controls, so whatever else ChooseClockSource changed is visible too.
    connect(source_, &QButtonGroup::idClicked, this, [this](int id) {
        AdvancedFields now = Fields();
        const bool refused = id == kJackSource && !(jackRunning_ && jackRunning_());
        ChooseClockSource(now, refused ? 0 : id);
        noJack_->setVisible(refused);
        Show(now);
    });

    auto* smpte = new QGroupBox(QStringLiteral("&SMPTE Setup:"), this);
    auto* smpteGrid = new QGridLayout(smpte);
    start_ = new QLineEdit(smpte);
    AddRow(smpteGrid, 0, QStringLiteral("Start Time:"), start_);
    rate_ = new QComboBox(smpte);
    for (const char* name : kFrameRateNames) rate_->addItem(QString::fromLatin1(name));
    AddRow(smpteGrid, 1, QStringLiteral("Time Format:"), rate_);
    boxes_[Freewheel] = new QCheckBox(QStringLiteral("Freewheel"), smpte);
    smpteGrid->addWidget(boxes_[Freewheel], 2, 0, 1, 2);
    body->addWidget(smpte, 1, 1);
    connect(start_, &QLineEdit::editingFinished, this, [this] { ReadStartTime(); });

    reset_ = new QPushButton(QStringLiteral("&Reset to Defaults"), this);
    // With auto-default on, Enter would press this button while it has the focus, and reset the
    // fields.
    reset_->setAutoDefault(false);
    body->addWidget(reset_, 2, 0, 1, 2, Qt::AlignLeft);
    connect(reset_, &QPushButton::clicked, this, [this] {
        // Starting from the current state keeps the values that ResetAdvancedDefaults does not
        // touch.
        AdvancedFields now = Fields();
        ResetAdvancedDefaults(now);
        Show(now);
    });
    // Has to follow the creation of all the controls, as Show writes to each of them.
    Show(f);
    Finish(body);
}

// Runs inside the click handlers too. That does not loop, since neither setChecked nor setText
// emits the signals those handlers are connected to.
void AdvancedDialog::Show(const AdvancedFields& f) {
    thruPort_.SetValue(f.thruPort);
    rtPort_.SetValue(f.rtPort);
    timer_.SetValue(f.timer);
    const std::array<bool, 7> on = {f.waitStart,  f.sendClocks, f.sendStartStop, f.sendSpp,
                                    f.respondSpp, f.chase,      f.freewheel};
    for (size_t i = 0; i < on.size(); ++i) boxes_[i]->setChecked(on[i]);
    Select(source_, f.clockSource);
    // Kept beside the text because Fields returns startTime_ and does not parse the field.
    startTime_ = f.start;
    start_->setText(QString::fromStdString(FormatSmpteStart(f.start)));
    rate_->setCurrentIndex(f.frameRate);
}

void AdvancedDialog::ReadStartTime() {
    // The typed time is read under the frame rate selected when the field is left; the text is
    // then rewritten from the parsed value.
    startTime_ = ParseSmpteStart(start_->text().toStdString(), rate_->currentIndex());
    start_->setText(QString::fromStdString(FormatSmpteStart(startTime_)));
}

AdvancedFields AdvancedDialog::Fields() {
    AdvancedFields f;
    f.thruPort = thruPort_.Value();
    f.rtPort = rtPort_.Value();
    f.timer = timer_.Value();
    f.waitStart = boxes_[WaitStart]->isChecked();
    f.sendClocks = boxes_[SendClocks]->isChecked();
    f.sendStartStop = boxes_[SendStartStop]->isChecked();
    f.sendSpp = boxes_[SendSpp]->isChecked();
    f.respondSpp = boxes_[RespondSpp]->isChecked();
    f.chase = boxes_[Chase]->isChecked();
    f.freewheel = boxes_[Freewheel]->isChecked();
    f.clockSource = source_->checkedId() < 0 ? 0 : source_->checkedId();
    f.frameRate = rate_->currentIndex();
    f.start = startTime_;
    return f;
}

// ---- Punch In

PunchInDialog::PunchInDialog(const Song& song, QWidget* parent)
    : OptionDialog("PunchIn", QStringLiteral("MIDI Punch In"), parent), song_(song) {
    const PunchInFields f = PunchInFromSong(song);
    auto* grid = new QGridLayout;
    in_ = new QLineEdit(QString::fromStdString(FormatTime(song, static_cast<int32_t>(f.in), true)),
                        this);
    AddRow(grid, 0, QStringLiteral("Punch &In Starting at:"), in_);
    out_ = new QLineEdit(
        QString::fromStdString(FormatTime(song, static_cast<int32_t>(f.out), true)), this);
    AddRow(grid, 1, QStringLiteral("Punch &Out at:"), out_);
    tracks_ = new QListWidget(this);
    // In this mode a click toggles one track and leaves the others selected.
    tracks_->setSelectionMode(QAbstractItemView::MultiSelection);
    // Row t is track t, which lets Fields rebuild the flags by position. f.punched needs at least
    // trackCount entries, and a row must be in the list before it can be selected.
    for (int t = 0; t < song.trackCount; ++t) {
        tracks_->addItem(FromSongText(PunchTrackRow(song, t)));
        tracks_->item(t)->setSelected(f.punched[static_cast<size_t>(t)]);
    }
    auto* label = new QLabel(QStringLiteral("&Tracks:"), this);
    label->setBuddy(tracks_);
    grid->addWidget(label, 2, 0, 1, 2);
    grid->addWidget(tracks_, 3, 0, 1, 2);
    Finish(grid);
    connect(in_, &QLineEdit::textChanged, this, [this] { Reread(); });
    connect(out_, &QLineEdit::textChanged, this, [this] { Reread(); });
    // The signals were connected after the texts were set, so the first state of OK is worked out
    // here.
    Reread();
}

void PunchInDialog::Reread() {
    OkButton()->setEnabled(PunchInOkEnabled(Fields()));
}

// Both times are parsed with the flag they were formatted with, true; the selection gives one flag
// per row, in track order.
PunchInFields PunchInDialog::Fields() const {
    PunchInFields f;
    f.in = ParseTime(song_, in_->text().toStdString(), true);
    f.out = ParseTime(song_, out_->text().toStdString(), true);
    for (int t = 0; t < tracks_->count(); ++t) f.punched.push_back(tracks_->item(t)->isSelected());
    return f;
}

void PunchInDialog::accept() {
    // The same test as for the button, for an accept that does not come from it. On failure the
    // dialog stays open with the focus on the punch-in time.
    if (!PunchInOkEnabled(Fields())) {
        in_->setFocus();
        return;
    }
    OptionDialog::accept();
}

}  // namespace cx::ui
