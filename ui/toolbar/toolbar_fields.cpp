// The toolbar's fields: the song position, From and To, the current track and the tempo, as
// they are typed into and spun, and as a changed song refreshes them.
#include <QLineEdit>
#include <algorithm>

#include "options/settings.h"
#include "song/host.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "transport/transport.h"
#include "ui/app/program_options.h"
#include "ui/controls/spin_button.h"
#include "ui/controls/status_control.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/qt_text.h"
#include "ui/toolbar/toolbar_window.h"

namespace cx::ui {

namespace {

// The buddy-less spins of the time fields are kept in the middle of a small range, so that
// their arrows always answer; the field's own value is the toolbar's business.
constexpr int kTimeSpinRest = 1;

QString TimeText(const Song& song, uint32_t ticks) {
    return ToQString(FormatTime(song, static_cast<int32_t>(ticks), true));
}

// The measure that holds `ticks` as the time format numbers it; the open end counts as the
// measure after the last one shown.
int32_t MeasureAt(const Song& song, uint32_t ticks) {
    if (ticks == kOpenEnd) return static_cast<int32_t>(kLastShownMeasure) + 1;
    return TicksToMBT(song, ticks).measure;
}

uint32_t MeasureStart(const Song& song, int32_t measure) {
    return MBTToTicks(song, measure, song.timeSigMap.beatBase, 0);
}

uint32_t NextMeasureStart(const Song& song, uint32_t ticks) {
    const int32_t next = MeasureAt(song, ticks) + 1;
    if (next > static_cast<int32_t>(kLastShownMeasure)) return kOpenEnd;
    return MeasureStart(song, next);
}

uint32_t PreviousMeasureStart(const Song& song, uint32_t ticks) {
    const int32_t previous = MeasureAt(song, ticks) - 1;
    if (previous < song.timeSigMap.measureBase) return 0;
    return MeasureStart(song, previous);
}

}  // namespace

uint32_t CXToolBar::Position() const {
    return transport_ ? transport_->SongPosition() : 0;
}

// A new or changed song: every field shows it afresh.
void CXToolBar::RefreshToolbar(bool newSong) {
    Song& song = frame_.CurrentSong();
    if (newSong) {
        if (transport_) transport_->OnNewSong();
        ShowTime("0:00:00.000");
    }
    static const char* const kSyncNames[] = {"Internal", "MIDI", "SMPTE", "JACK"};
    frame_.SyncBox()->SetText(
        QString::fromLatin1(kSyncNames[std::min<uint16_t>(ProgramOptions().syncMode, 3)]));
    Notify(frame_.CurrentSong(), SongChange::ForTime(ChangeKind::Position, Position()));
    tempoSpin_->SetRange(kMinTempo, kMaxTempo);
    ShowTempo(transport_ ? transport_->ToolbarTempo() : 120);
    trackSpin_->SetRange(0, song.trackCount);
    trackSpin_->SetValue(song.currentTrack);
    ShowTrack(false);
    ShowFromTo();
    for (const int id : {kTbPositionSpin, kTbFromSpin, kTbToSpin}) {
        Spin(id)->SetRange(kTimeSpinRest - 1, kTimeSpinRest + 1);
        Spin(id)->SetValue(kTimeSpinRest);
    }
}

void CXToolBar::ShowPosition(uint32_t ticks, int numerator, int denominator) {
    position_->setText(TimeText(frame_.CurrentSong(), ticks));
    frame_.TimeSigBox()->SetText(QStringLiteral("%1/%2").arg(numerator).arg(denominator));
}

void CXToolBar::ShowFromTo() {
    const Song& song = frame_.CurrentSong();
    from_->setText(TimeText(song, song.fromTime));
    to_->setText(TimeText(song, song.toTime));
}

// The current track as its index and name, with a blank after the colon when `spaced` (the
// refresh after a track changed) and without one otherwise.
void CXToolBar::ShowTrack(bool spaced) {
    const Song& song = frame_.CurrentSong();
    const int current = std::clamp(song.currentTrack, 0, kMaxTracks - 1);
    const QString name = FromSongText(song.tracks[static_cast<size_t>(current)].name);
    track_->SetText(QStringLiteral("%1:%2%3").arg(current).arg(spaced ? " " : "").arg(name));
}

// ---- typing

void CXToolBar::PositionEdited() {
    if (!transport_) return;  // the engine is closed: the frame is going
    const Song& song = frame_.CurrentSong();
    if (transport_ && transport_->Playing()) {
        position_->setText(TimeText(song, Position()));
        return;
    }
    const uint32_t typed = ParseTime(song, position_->text().toStdString(), true);
    const uint32_t ticks = std::min(typed, SongLength(song));
    position_->setText(TimeText(song, ticks));
    Notify(frame_.CurrentSong(), SongChange::ForTime(ChangeKind::Position, ticks));
}

void CXToolBar::FromToEdited(bool from) {
    if (!transport_) return;  // the engine is closed: the frame is going
    const Song& song = frame_.CurrentSong();
    const QLineEdit* edit = from ? from_ : to_;
    SetFromOrTo(from, ParseTime(song, edit->text().toStdString(), true));
}

void CXToolBar::TempoEdited() {
    if (!transport_) return;  // the engine is closed: the frame is going
    bool ok = false;
    int value = tempo_->text().trimmed().toInt(&ok);
    if (!ok) value = tempoSpin_->Value();  // what cannot be read shows the tempo it had
    value = std::clamp(value, kMinTempo, kMaxTempo);
    ShowTempo(value);
    if (transport_) transport_->SetTempo(value);
}

void CXToolBar::SetFromOrTo(bool from, uint32_t ticks) {
    Song& song = frame_.CurrentSong();
    (from ? song.fromTime : song.toTime) = ticks;
    // The one that was set stays; the other follows it.
    if (song.fromTime > song.toTime) (from ? song.toTime : song.fromTime) = ticks;
    ShowFromTo();
    Notify(frame_.CurrentSong(), SongChange::Of(ChangeKind::FromTo));
}

// ---- spinning

void CXToolBar::SpinScrolled(int id, int code, int value) {
    if (!transport_) return;                  // the engine is closed: the frame is going
    const bool up = code == SpinScrollFirst;  // the top arrow
    switch (id) {
        case kTbPositionSpin:
            StepPosition(up);
            break;
        case kTbFromSpin:
            StepFromTo(true, up);
            break;
        case kTbToSpin:
            StepFromTo(false, up);
            break;
        case kTbTrackSpin:
            if (code == SpinScrollFirst || code == SpinScrollSecond)
                Notify(frame_.CurrentSong(), SongChange::ForTrack(ChangeKind::CurrentTrack, value));
            else
                ShowTrack(false);
            return;
        case kTbTempoSpin:
            ShowTempo(value);
            if (transport_) transport_->SetTempo(value);
            return;
        default:
            return;
    }
    Spin(id)->SetValue(kTimeSpinRest);
}

void CXToolBar::StepPosition(bool up) {
    if (transport_ && transport_->Playing()) return;
    const Song& song = frame_.CurrentSong();
    const uint32_t position = Position();
    const uint32_t measure = TicksToMBT(song, position).ticksPerMeasure;
    uint32_t moved;
    if (up)
        moved = std::max(position, std::min(position + measure, SongLength(song)));
    else
        moved = position > measure ? position - measure : 0;
    if (moved != position)
        Notify(frame_.CurrentSong(), SongChange::ForTime(ChangeKind::Position, moved));
}

void CXToolBar::StepFromTo(bool from, bool up) {
    const Song& song = frame_.CurrentSong();
    const uint32_t time = from ? song.fromTime : song.toTime;
    SetFromOrTo(from, up ? NextMeasureStart(song, time) : PreviousMeasureStart(song, time));
}

}  // namespace cx::ui
