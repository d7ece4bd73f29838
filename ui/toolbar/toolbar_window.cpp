// The toolbar window: its controls and their layout, what the transport shows in it, the
// engine's notifications brought to the user-interface thread, and its commands.
#include "ui/toolbar/toolbar_window.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "song/host.h"
#include "song/song.h"
#include "transport/transport.h"
#include "ui/app/commands.h"
#include "ui/app/program_options.h"
#include "ui/controls/shared_fonts.h"
#include "ui/controls/spin_button.h"
#include "ui/controls/status_control.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/help_window.h"
#include "ui/frame/message_box.h"
#include "ui/frame/qt_text.h"
#include "ui/patches/audition_window.h"
#include "ui/record/record_results_dialog.h"
#include "ui/toolbar/toolbar_button.h"

namespace cx::ui {

namespace {

// The spins of the toolbar have no buddy: the toolbar reads their arrows (the top one steps
// up) and writes the fields itself.
constexpr uint32_t kToolbarSpinStyle = kSpinVertical | kSpinReversed | kSpinQuietLimits;

// Field widths in `CharWidth` of the wide and the narrow layout. The time fields (position,
// From, To) are as wide as their longest text, "9999.4:119", and `times` more.
struct FieldWidths {
    int times, time, track, tempo;
};
constexpr FieldWidths kWideFields{1, 12, 13, 5};
constexpr FieldWidths kNarrowFields{0, 11, 11, 4};

int TransportButtonId(TransportControl control) {
    switch (control) {
        case TransportControl::Record:
            return kTbRecord;
        case TransportControl::Play:
            return kTbPlay;
        case TransportControl::Speed:
            return kTbSpeed;
        case TransportControl::FileOpen:
            return kTbFileOpen;
        case TransportControl::FileSaveAs:
            return kTbFileSaveAs;
    }
    return 0;
}

// A control by its identifier, when it is of the kind asked for.
template <class Kind>
Kind* ControlAs(const std::map<int, QWidget*>& controls, int id) {
    const auto found = controls.find(id);
    return found == controls.end() ? nullptr : qobject_cast<Kind*>(found->second);
}

RelaySlot ProgressSlot(ProgressTarget target) {
    switch (target) {
        case ProgressTarget::EventList:
            return RelaySlot::EventList;
        case ProgressTarget::PianoRoll:
            return RelaySlot::PianoRoll;
        case ProgressTarget::SongView:
            return RelaySlot::SongView;
    }
    return RelaySlot::EventList;
}

}  // namespace

CXToolBar::CXToolBar(CXFrame& frame, bool wide) : QWidget(&frame), frame_(frame), wide_(wide) {
    setObjectName(wide ? QStringLiteral("ToolBarWide") : QStringLiteral("ToolBarNarrow"));
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setCursor(Qt::ArrowCursor);
    Build();
    Layout();
}

CXToolBar::~CXToolBar() {
    // The frame is being taken down around us: the transport goes without telling it, and the
    // fields, which lose the focus as they go, no longer call back.
    for (const auto& [id, control] : controls_) disconnect(control, nullptr, this, nullptr);
    transport_.reset();
}

void CXToolBar::Attach(const EngineApi& engine, WaveSounds* waves) {
    Detach();
    engine_ = &engine;
    transport_ =
        std::make_unique<cx::Transport>(frame_.CurrentSong(), ProgramOptions(), engine, *this);
    transport_->SetWaveSounds(waves);
    RefreshToolbar(true);
}

void CXToolBar::Detach() {
    if (!transport_) return;
    // Releasing the engine also stops a song that still plays and takes its tracks back.
    transport_.reset();
    engine_ = nullptr;
    for (auto& [id, timer] : timers_) timer->stop();
    FollowTransport();
}

// ---- building

CXToolButton* CXToolBar::AddButton(int id, const char* caption) {
    auto* button = new CXToolButton(id, QString::fromLatin1(caption), this);
    connect(button, &QAbstractButton::clicked, this, [this, id] { ButtonClicked(id); });
    controls_[id] = button;
    return button;
}

QLineEdit* CXToolBar::AddEdit(int id) {
    auto* edit = new QLineEdit(this);
    edit->setFont(NormalFont());
    edit->setObjectName(QStringLiteral("edit%1").arg(id));
    edit->installEventFilter(this);
    // A field left, or confirmed with Enter, is no longer being edited: its typing is no
    // longer what Ctrl+Z takes back.
    connect(edit, &QLineEdit::editingFinished, edit, [edit] { edit->setModified(false); });
    controls_[id] = edit;
    return edit;
}

bool CXToolBar::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo) &&
        !(edit->isModified() && edit->isUndoAvailable())) {
        // Nothing typed to take back: the key is the song's Undo, as in every editor window.
        frame_.Command(CmdUndo);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

CXSpinButton* CXToolBar::AddSpin(int id) {
    auto* spin = new CXSpinButton(id, kToolbarSpinStyle, this);
    connect(spin, &CXSpinButton::Scrolled, this,
            [this](int spinId, int code, int value) { SpinScrolled(spinId, code, value); });
    controls_[id] = spin;
    return spin;
}

QLabel* CXToolBar::AddLabel(int id, const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    label->setFont(BoldFont());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (id != 0) controls_[id] = label;
    return label;
}

void CXToolBar::Build() {
    AddButton(kTbRecord, "Record");
    AddButton(kTbPlay, "Play");
    AddButton(kTbRewind, "Rewind");
    AddButton(kTbSpeed, "Ff2");

    position_ = AddEdit(kTbPosition);
    position_->setMaxLength(10);
    AddSpin(kTbPositionSpin);
    time_ = new CXStatusControl(kTbTime, kStatusCentred, QStringLiteral("00:00:00.00"), this);
    controls_[kTbTime] = time_;

    fromLabel_ = AddLabel(0, "From:");
    from_ = AddEdit(kTbFrom);
    AddSpin(kTbFromSpin);
    toLabel_ = AddLabel(0, "To:");
    to_ = AddEdit(kTbTo);
    AddSpin(kTbToSpin);

    track_ = new CXStatusControl(kTbTrack, kStatusLeft | kStatusSingleLine, QString(), this);
    controls_[kTbTrack] = track_;
    trackSpin_ = AddSpin(kTbTrackSpin);

    tempoLabel_ = AddLabel(kTbTempoLabel, "Tempo:");
    tempo_ = AddEdit(kTbTempo);
    tempo_->setMaxLength(3);
    tempoSpin_ = AddSpin(kTbTempoSpin);
    tempoSpin_->SetRange(kMinTempo, kMaxTempo);
    ShowTempo(120);

    AddButton(kTbFileOpen, "FileOpen");
    AddButton(kTbFileSaveAs, "FileSaveAs");
    AddButton(kTbHelp, "Help");

    connect(position_, &QLineEdit::editingFinished, this, [this] { PositionEdited(); });
    connect(from_, &QLineEdit::editingFinished, this, [this] { FromToEdited(true); });
    connect(to_, &QLineEdit::editingFinished, this, [this] { FromToEdited(false); });
    connect(tempo_, &QLineEdit::editingFinished, this, [this] { TempoEdited(); });
}

namespace {

// One line of fields: an edit field is this much taller than the font.
int RowHeight() {
    return LineHeight() + 6;
}

}  // namespace

QSize CXToolBar::sizeHint() const {
    int width = 0;
    for (const auto& [id, control] : controls_)
        width = std::max(width, control->geometry().right());
    return QSize(width + 4, 2 * RowHeight() + 8);
}

void CXToolBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

// The transport buttons, then the fields on two lines: the position with the time display and
// the current track above, From, To and the tempo below; then the file and help buttons.
void CXToolBar::Layout() {
    const FieldWidths& widths = wide_ ? kWideFields : kNarrowFields;
    const int cw = CharWidth();
    const int row = RowHeight();
    const int top = 3;
    const int second = top + row + 2;
    const int side = 2 * row - 2;
    const int spinWidth = Spin(kTbPositionSpin)->sizeHint().width();
    int x = 3;

    const auto place = [&](QWidget* widget, int width, int y, int h) {
        widget->setGeometry(x, y, width, h);
        x += width;
    };
    const auto button = [&](int id) {
        place(Button(id), side, top + 1, side);
        x += 1;
    };
    // A field with its spin against its right edge.
    const auto field = [&](int fieldId, int spinId, int width, int y) {
        place(controls_.at(fieldId), width, y, row);
        x -= 1;
        place(controls_.at(spinId), spinWidth, y, row);
    };
    const int timeField =
        QFontMetrics(position_->font()).horizontalAdvance(QStringLiteral("9999.4:119")) + cw +
        widths.times * cw;
    const auto label = [&](QLabel* text, int y) {
        const int width = QFontMetrics(text->font()).horizontalAdvance(text->text()) + cw / 2;
        place(text, width, y, row);
        x += cw / 2;
    };

    for (const int id : {kTbRecord, kTbPlay, kTbRewind, kTbSpeed}) button(id);
    x += cw;
    const int fieldsLeft = x;

    label(fromLabel_, second);
    field(kTbFrom, kTbFromSpin, timeField, second);
    x += cw;
    label(toLabel_, second);
    field(kTbTo, kTbToSpin, timeField, second);
    x += cw;
    label(tempoLabel_, second);
    field(kTbTempo, kTbTempoSpin, widths.tempo * cw, second);
    const int secondRight = x;

    x = fieldsLeft;
    field(kTbPosition, kTbPositionSpin, timeField, top);
    // The status panels are framed inside their own margins, so they are made larger than a
    // field and centred on its line.
    const int panelHeight = time_->PreferredHeight();
    const int panelTop = top + (row - panelHeight) / 2;
    const int timeWidth =
        QFontMetrics(time_->font()).horizontalAdvance(QStringLiteral("00:00:00.000")) + 4 * cw;
    place(time_, std::max(timeWidth, widths.time * cw), panelTop, panelHeight);
    // The track's name gets the room the line below leaves, so that it is not cut short
    // beside empty space.
    const int trackWidth = std::max(widths.track * cw, secondRight - x - spinWidth + cw);
    place(track_, trackWidth, panelTop, panelHeight);
    x -= cw;  // the spin sits against the panel's frame
    place(trackSpin_, spinWidth, top, row);
    const int right = std::max(x, secondRight);

    x = right + cw / 2;
    for (const int id : {kTbFileOpen, kTbFileSaveAs, kTbHelp}) button(id);
}

// ---- controls

CXToolButton* CXToolBar::Button(int id) const {
    return ControlAs<CXToolButton>(controls_, id);
}

QLineEdit* CXToolBar::Edit(int id) const {
    return ControlAs<QLineEdit>(controls_, id);
}

CXSpinButton* CXToolBar::Spin(int id) const {
    return ControlAs<CXSpinButton>(controls_, id);
}

CXStatusControl* CXToolBar::Status(int id) const {
    return ControlAs<CXStatusControl>(controls_, id);
}

void CXToolBar::ButtonClicked(int id) {
    switch (id) {
        case kTbFileOpen:
            frame_.Command(CmdOpen);
            break;
        case kTbFileSaveAs:
            frame_.Command(CmdSaveAs);
            break;
        case kTbHelp:
            frame_.Command(CmdHelpIndex);
            break;
        default:
            frame_.Command(id);  // the transport buttons are the commands of their numbers
            break;
    }
}

// ---- the engine's side

// Called by the engine's delivery thread (or from inside an export): the pump runs later, on
// this window's thread. One pending call is enough, since each run drains the whole queue.
void CXToolBar::NotificationsWaiting() {
    if (pumpPosted_.exchange(true, std::memory_order_acq_rel)) return;
    QMetaObject::invokeMethod(this, &CXToolBar::PumpNotifications, Qt::QueuedConnection);
}

void CXToolBar::PumpNotifications() {
    // Cleared before draining, so that a notification arriving meanwhile posts again.
    pumpPosted_.store(false, std::memory_order_release);
    if (!transport_) return;
    transport_->OnEngineNotification();
    FollowTransport();
}

void CXToolBar::IdleStep() {
    if (!transport_) return;
    transport_->UpdateTransportDisplay();
    FollowTransport();
}

void CXToolBar::FollowTransport() {
    const bool playing = transport_ && transport_->Playing();
    const bool busy = transport_ && transport_->Busy();
    // Only the changes: step recording and the librarian keep `MidiBusy` too.
    if (playing != shownPlaying_) {
        shownPlaying_ = playing;
        frame_.SetSongPlaying(playing);
        // The start may have cleared the patch display, which Audition Patches shows.
        if (playing)
            if (MessageTarget* window = frame_.Relay().Target(RelaySlot::AuditionPatches))
                window->Receive(SongChange::Song(false));
    }
    if (busy != shownBusy_) {
        shownBusy_ = busy;
        frame_.SetMidiBusy(busy);
    }
}

bool CXToolBar::StartTimer(int id, uint32_t milliseconds) {
    QTimer*& timer = timers_[id];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, id] {
            if (transport_) transport_->OnTimer(id);
        });
    }
    timer->start(static_cast<int>(milliseconds));
    return true;
}

void CXToolBar::KillTimer(int id) {
    if (const auto found = timers_.find(id); found != timers_.end()) found->second->stop();
}

// ---- what the transport shows

void CXToolBar::ShowTime(std::string_view text) {
    time_->SetText(ToQString(text));
}

void CXToolBar::ShowTempo(int32_t beatsPerMinute) {
    tempo_->setText(QString::number(beatsPerMinute));
    tempoSpin_->SetValue(beatsPerMinute);
}

void CXToolBar::ShowStatus(std::string_view text) {
    if (text.empty()) {
        frame_.SetStatusText(0, false);
        return;
    }
    frame_.SetOutputBuffer(ToQString(text));
    frame_.SetStatusText(999, false);
}

void CXToolBar::SetCaption(TransportControl control, std::string_view caption) {
    if (CXToolButton* button = Button(TransportButtonId(control)))
        button->SetCaption(ToQString(caption));
}

void CXToolBar::Enable(TransportControl control, bool enabled) {
    if (CXToolButton* button = Button(TransportButtonId(control))) button->setEnabled(enabled);
}

void CXToolBar::SendPlayProgress(ProgressTarget target, int32_t value) {
    if (MessageTarget* window = frame_.Relay().Target(ProgressSlot(target)))
        window->Receive(SongChange::ForTime(ChangeKind::PlayProgress, value));
}

void CXToolBar::PatchDisplayChanged(int, int, uintptr_t, intptr_t event) {
    if (auto* window =
            dynamic_cast<CXAuditionPatches*>(frame_.Relay().Target(RelaySlot::AuditionPatches)))
        window->Played(static_cast<uint8_t>(static_cast<uint32_t>(event) >> 16));
}

void CXToolBar::RecordingFinished() {
    // The dialog runs once the transport has finished its stop, not inside it.
    QTimer::singleShot(0, this, [this] {
        std::optional<std::vector<uint8_t>> take =
            transport_ ? transport_->TakeRecording() : std::nullopt;
        if (!take) return;
        const bool retry =
            RunRecordResults(frame_.CurrentSong(), std::move(*take), &frame_,
                             [this] { frame_.Help().ShowContext(frame_.CommandContext()); });
        if (retry && transport_) {
            transport_->RetryRecording();
            FollowTransport();
        }
    });
}

void CXToolBar::DevicesLost(std::string_view text) {
    // Asked once the transport's pump is done, as the record results are; Yes opens MIDI
    // Configure, where other devices (or the same ones, once the server runs again) are chosen.
    const std::string question =
        std::string(text) + "  Open MIDI Configure to choose the devices to play through?";
    QTimer::singleShot(0, this, [this, question] {
        if (!AskYesNo(Message::Verbatim(question))) frame_.Command(CmdConfigure);
    });
}

// ---- commands

bool CXToolBar::Command(int id, intptr_t argument) {
    switch (id) {
        case CmdStop:
        case CmdRecord:
        case CmdPlay:
        case CmdRewind:
        case CmdFastForward:
        case CmdMuteTrack:
        case CmdMuteAll:
            if (id == CmdPlay && !soundNotice_.empty() && transport_ && !transport_->Busy())
                ShowInfo(Message::Verbatim(std::exchange(soundNotice_, {})));
            // A mute change names its track in the high half, as the Track List sends it.
            if (transport_)
                transport_->OnCommand(static_cast<uint32_t>(id),
                                      static_cast<int>((argument >> 16) & 0xFFFF));
            FollowTransport();
            return true;
        case CmdToolbarKey:
            position_->setFocus(Qt::ShortcutFocusReason);
            position_->selectAll();
            return true;
        case CmdSetFrom:
            if (!transport_ || !transport_->Playing()) SetFromOrTo(true, Position());
            return true;
        case CmdSetTo:
            if (!transport_ || !transport_->Playing()) SetFromOrTo(false, Position());
            return true;
        default:
            return false;
    }
}

// ---- change notices

void CXToolBar::Receive(const SongChange& change) {
    Song& song = frame_.CurrentSong();
    switch (change.kind) {
        case ChangeKind::CurrentTrack:
            trackSpin_->SetValue(song.currentTrack);
            ShowTrack(false);
            if (transport_) transport_->OnCurrentTrackChanged();
            break;
        case ChangeKind::TrackChanged: {
            const uint32_t end = SongLength(song);
            if (Position() > end) Notify(song, SongChange::ForTime(ChangeKind::Position, end));
            // Any track's change may be the current one's (its name, say): the text is cheap.
            ShowTrack(true);
            break;
        }
        case ChangeKind::SongChanged:
            RefreshToolbar(change.newSong);
            break;
        case ChangeKind::Position:
            if (transport_)
                transport_->OnPosition(static_cast<int32_t>(change.time));
            else
                ShowPosition(static_cast<uint32_t>(change.time), 4, 4);
            break;
        case ChangeKind::RedrawAll:
            if (transport_) transport_->OnPosition(static_cast<int32_t>(Position()));
            ShowFromTo();
            break;
        case ChangeKind::FromTo:
            ShowFromTo();
            break;
        default:
            break;
    }
}

}  // namespace cx::ui
