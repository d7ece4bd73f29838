/*
 * Shows the current track's notes on a scrolling staff with a measure ruler, and keeps that
 * picture in step with the song. Times and pitches become pixels, and pixels become times and
 * pitches, through a few conversions that share geometry_ and leftTime_, so painting and hit
 * testing agree. Relayout has to follow a change of size, zoom or vertical scroll: it recomputes
 * geometry_, drops the cached staff picture and sets the scroll bars. ResetForTrack prepares a
 * track, setting the snap grid and longest_, on which the search for visible notes depends; the
 * later change notices keep longest_ large enough.
 */
#include "ui/pianoroll/piano_roll_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <algorithm>

#include "song/host.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "trackops/event_commands.h"
#include "ui/app/commands.h"
#include "ui/controls/bevel.h"
#include "ui/controls/shared_fonts.h"
#include "ui/eventlist/event_row_text.h"
#include "ui/frame/message_box.h"
#include "ui/songview/song_cells.h"

namespace cx::ui {

namespace {

enum : uint32_t {
    kMsgNoPictureSurface = 8101,
    kMsgNoStaffPicture = 8102,
};

// Red sits in the lowest byte: 0xFF8000 comes out as red 0, green 128, blue 255. The top byte is
// ignored.
QColor FromBgr(uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

bool IsNote(const Event& e) {
    return e.Type() == kTypeNote;
}

}  // namespace

PianoRollView::PianoRollView(Song& song, Settings& options, QWidget* parent)
    : QAbstractScrollArea(parent), song_(song), options_(options) {
    setObjectName(QStringLiteral("CXPianoRollCtlClass"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Bars that are always shown keep the viewport's size steady; if they came and went with their
    // ranges, each change could resize the viewport and start another layout.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without tracking, Qt sends moves only while a button is down, and the cursor shape and the
    // Draw mode status would not follow the pointer.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the background first, so paintEvent has to cover the area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Stored settings can be out of range; they are corrected here before the first layout uses
    // them.
    options_.noteY = static_cast<uint16_t>(NormalNoteY(options_.noteY));
    options_.noteX = static_cast<uint16_t>(std::clamp<int>(options_.noteX, 4, 32));
}

const Event* PianoRollView::Events() const {
    return song_.tracks[static_cast<size_t>(song_.currentTrack)].noteData();
}

// Counts as 0 when the track has no note storage, so loops bounded by this count do not touch the
// pointer from Events.
int64_t PianoRollView::EventCount() const {
    const Track& t = song_.tracks[static_cast<size_t>(song_.currentTrack)];
    return t.notes ? t.noteCount : 0;
}

// Finds where a scan must begin to meet the notes that still sound at the given time. A note can
// start at most longest_ ticks earlier, so with longest_ 1920 and time 5000 the search begins at
// 3080. The binary search needs events sorted by time, and callers must still skip notes that
// ended too soon.
int64_t PianoRollView::FirstReaching(int64_t time) const {
    const Event* events = Events();
    const int64_t from = std::max<int64_t>(0, time - int64_t{longest_});
    const Event* first = std::lower_bound(events, events + EventCount(), from,
                                          [](const Event& e, int64_t t) { return e.time < t; });
    return first - events;
}

void PianoRollView::RecomputeLongest() {
    // Once per change of the track, never per paint: the longest note bounds how far before
    // the left edge a note can start and still be seen.
    longest_ = 0;
    const Event* events = Events();
    for (int64_t i = 0, n = EventCount(); i < n; ++i)
        if (IsNote(events[i])) longest_ = std::max(longest_, events[i].value);
}

// ---- geometry

bool PianoRollView::Flats() const {
    return UsesFlats(options_.noteNamePref, song_.songKey);
}

int PianoRollView::Tonic() const {
    return KeyTonic(InKeyIndex(options_.noteNamePref, song_.songKey));
}

// Multiplies in 64 bits before dividing, to keep precision. With the left edge at 1920, 32 pixels
// and 480 ticks a beat, time 2400 lands on x = 32. Times before the left edge give negative
// positions.
int PianoRollView::XOfTime(int64_t time) const {
    return static_cast<int>((time - int64_t{leftTime_}) * geometry_.pixelsPerBeat /
                            std::max<int64_t>(1, song_.ticksPerBeat));
}

// The inverse of XOfTime, to the nearest tick below: in the same example x = 10 is 1920 + 150 =
// 2070. It divides by pixelsPerBeat, so a layout must have been computed first.
int64_t PianoRollView::TimeOfX(int x) const {
    return int64_t{leftTime_} + int64_t{x} * song_.ticksPerBeat / geometry_.pixelsPerBeat;
}

// Rounds down, not to the nearest: with a grid of 60, 119 becomes 60. The clamp comes first so
// that the cast cannot wrap a negative time.
uint32_t PianoRollView::Snapped(int64_t time) const {
    const int64_t t = std::clamp<int64_t>(time, 0, kOpenEnd);
    if (!options_.snap) return static_cast<uint32_t>(t);
    return static_cast<uint32_t>(t - t % snapGrid_);
}

// Outside the staff the result is an empty choice, which callers recognise by a negative primary
// pitch.
PitchChoice PianoRollView::PitchAt(int y) const {
    if (y < geometry_.staffTop || y >= geometry_.staffBottom) return {};
    return PitchAtStep(StepFromBottom(geometry_, y), Flats(), Tonic());
}

bool PianoRollView::InStaff(const QPoint& p) const {
    return p.x() >= 0 && p.x() < geometry_.width && p.y() >= geometry_.staffTop &&
           p.y() < geometry_.staffBottom;
}

// A note too short for the zoom still gets one pixel of width, so it stays visible. QRect::right()
// of the result is the last pixel inside the note, not the one after it.
QRect PianoRollView::NoteRect(const Event& note) const {
    const int x = XOfTime(note.time);
    const int right = XOfTime(int64_t{note.time} + note.value);
    return QRect(x, NoteTop(geometry_, StaffStep(note.data1, Flats())), std::max(1, right - x),
                 geometry_.step);
}

// Compares time and pitch instead of rectangles, and accepts either pitch of the staff position.
// Where notes overlap, the one that comes first in the track wins. The scan can stop at the first
// event that starts after the point because the events are in time order.
int64_t PianoRollView::NoteAt(const QPoint& point) const {
    const PitchChoice pitch = PitchAt(point.y());
    if (pitch.primary < 0) return -1;
    const int64_t t = TimeOfX(point.x());
    const Event* events = Events();
    for (int64_t i = FirstReaching(t), n = EventCount(); i < n && events[i].time <= t; ++i) {
        const Event& e = events[i];
        if (!IsNote(e) || int64_t{e.time} + e.value < t) continue;
        if (e.data1 == pitch.primary || e.data1 == pitch.alternative) return i;
    }
    return -1;
}

// The limits for v_ come out of the computation that uses it, so it is clamped afterwards.
// Dropping the staff picture makes the next paint draw it for the new geometry.
void PianoRollView::Relayout() {
    geometry_ = ComputeGeometry(viewport()->width(), viewport()->height(), options_.noteX,
                                NormalNoteY(options_.noteY), LineHeight(), options_.velocity != 0,
                                options_.veloc, v_);
    v_ = std::clamp(v_, geometry_.vMin, geometry_.vMax);
    DropStaff();
    UpdateScrollRanges();
}

void PianoRollView::UpdateScrollRanges() {
    const MBT end = TicksToMBT(song_, SongLength(song_));
    // The measure number includes the song's numbering base, which is taken off here because
    // scroll positions count from 0.
    songMeasures_ = static_cast<uint32_t>(std::max(0, end.measure - song_.timeSigMap.measureBase));
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // Setting the bars would otherwise call scrollContentsBy, which could act on values that are
    // only half updated.
    const QSignalBlocker hb(h), vb(v);
    h->setRange(0, static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(songMeasures_, 1),
                                                       kLastShownMeasure)));
    h->setPageStep(PageMeasures());
    h->setValue(leftMeasure_);
    v->setRange(geometry_.vMin, geometry_.vMax);
    v->setPageStep(5);
    // The bar runs opposite to v_: with limits -10 and 20, v_ = 20 puts the bar at -10, its top.
    // scrollContentsBy uses the same sum to turn it back.
    v->setValue(geometry_.vMax + geometry_.vMin - v_);
}

int PianoRollView::PageMeasures() const {
    // The measure at the left edge stands for the whole page, and the result is rounded to the
    // nearest and at least 1. 5000 visible ticks at 1920 a measure give (5000 + 960) / 1920 = 3.
    const uint32_t perMeasure = std::max<uint32_t>(1, TicksToMBT(song_, leftTime_).ticksPerMeasure);
    const int64_t span = TimeOfX(geometry_.width) - leftTime_;
    return static_cast<int>(std::max<int64_t>(1, (span + perMeasure / 2) / perMeasure));
}

void PianoRollView::keyPressEvent(QKeyEvent* event) {
    // The arrows across page by the measures in sight; up and down are the window's
    // transpose keys and never get here.
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const int page = event->key() == Qt::Key_Left ? -PageMeasures() : PageMeasures();
        const int measure = std::clamp(leftMeasure_ + page, 0, horizontalScrollBar()->maximum());
        // At either end of the range the clamp returns the same measure, and no position notice is
        // sent.
        if (measure != leftMeasure_) SetLeftMeasure(measure, true);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PianoRollView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

// The pixel offsets are ignored and the bars read instead, since they count measures and staff
// steps. Comparing with the stored values avoids a repaint and a notice when nothing moved.
void PianoRollView::scrollContentsBy(int, int) {
    const int measure = horizontalScrollBar()->value();
    const int v = geometry_.vMax + geometry_.vMin - verticalScrollBar()->value();
    if (measure != leftMeasure_) SetLeftMeasure(measure, true);
    if (v != v_) ScrollVertically(v - v_);
}

void PianoRollView::SetLeftMeasure(int measure, bool sendPosition) {
    measure = std::clamp(measure, 0, static_cast<int>(kLastShownMeasure));
    leftMeasure_ = measure;
    leftTime_ = MeasureStart(song_, measure);
    {
        // Without the block a measure beyond the bar's maximum would come back through
        // scrollContentsBy as the clamped value and pull the view back, sending a position the
        // caller may not have wanted.
        const QSignalBlocker block(horizontalScrollBar());
        horizontalScrollBar()->setValue(measure);
    }
    viewport()->update();
    // Scrolling past the end of the song is allowed but does not move the song position there.
    if (sendPosition && static_cast<uint32_t>(measure) <= songMeasures_)
        Notify(song_, SongChange::ForTime(ChangeKind::Position, leftTime_));
}

void PianoRollView::ScrollVertically(int delta) {
    v_ = std::clamp(v_ + delta, geometry_.vMin, geometry_.vMax);
    // The staff's place depends on v_, so a vertical scroll needs a new layout and a new staff
    // picture, not just a repaint.
    Relayout();
    viewport()->update();
}

void PianoRollView::SetZoom(int noteX, int noteY) {
    // The limits across are those the constructor applies to the stored setting.
    options_.noteX = static_cast<uint16_t>(std::clamp(noteX, 4, 32));
    options_.noteY = static_cast<uint16_t>(NormalNoteY(std::clamp(noteY, 3, 11)));
    Relayout();
    viewport()->update();
}

void PianoRollView::Repaint() {
    Relayout();
    viewport()->update();
}

void PianoRollView::RedrawAll() {
    // A change of time signature can move the tick at which the left measure starts, so it is
    // looked up again before the repaint.
    leftTime_ = MeasureStart(song_, leftMeasure_);
    Repaint();
}

// ---- painting

bool PianoRollView::MakeStaffPicture() {
    // After a failure no further attempt is made while the flag stands; paintEvent then draws the
    // staff directly.
    if (pictureFailed_) return false;
    // An image without width or height is null in Qt and would be taken for a failure, hence at
    // least 1 by 1.
    const QSize size(std::max(1, geometry_.width),
                     std::max(1, geometry_.staffBottom - geometry_.staffTop));
    QImage picture = newStaffPicture ? newStaffPicture(size) : QImage(size, QImage::Format_RGB32);
    if (picture.isNull()) {
        PictureFailed(kMsgNoStaffPicture);
        return false;
    }
    // A new QImage holds undefined pixels, so it is filled before the lines are drawn.
    picture.fill(palette().color(QPalette::Base));
    QPainter p;
    if (!p.begin(&picture)) {
        PictureFailed(kMsgNoPictureSurface);
        return false;
    }
    PaintStaff(p, 0);
    // The painter has to let go of the image before the image is moved into staff_.
    p.end();
    staff_ = std::move(picture);
    // Success clears the warning, so a later failure is told to the user again.
    pictureWarned_ = false;
    return true;
}

void PianoRollView::PictureFailed(uint32_t message) {
    // Without the picture the staff is drawn on every repaint instead: slower, but nothing is
    // lost, so the user is told once and works on. The box waits until the paint is over.
    pictureFailed_ = true;
    if (pictureWarned_) return;
    pictureWarned_ = true;
    // Passing this as context cancels the message if the view is destroyed first.
    QTimer::singleShot(0, this, [message] { ShowInfo(message); });
}

// Draws into the picture with top 0, or straight onto the viewport with top at staffTop; the
// positions inside are relative to the staff either way. Lines that fall outside its height are
// skipped.
void PianoRollView::PaintStaff(QPainter& p, int top) {
    const int height = geometry_.staffBottom - geometry_.staffTop;
    const int step = geometry_.step;
    const int y0 = geometry_.y0 - geometry_.staffTop;
    const QColor ink = palette().color(QPalette::Text);
    const bool treble = options_.clef & 1, bass = options_.clef & 2, alto = options_.clef & 4;
    auto line = [&](int y, bool solid) {
        if (y < 0 || y >= height) return;
        QPen pen(ink);
        pen.setStyle(solid ? Qt::SolidLine : Qt::DotLine);
        p.setPen(pen);
        p.drawLine(0, top + y, geometry_.width, top + y);
    };
    // Neighbouring lines lie two steps apart, the step between being a space. Treble takes 2 to 10
    // steps above y0 and bass the same below it, which leaves the line at y0 itself for the dotted
    // part.
    for (int k = 1; k <= 5; ++k) {
        if (treble) line(y0 - 2 * k * step, true);
        if (bass) line(y0 + 2 * k * step, true);
    }
    if (alto)
        for (int k = -2; k <= 2; ++k) line(y0 + 2 * k * step, true);
    if (!options_.dashes) return;
    // Enough steps to pass both edges, even when y0 has been scrolled out of the staff.
    const int reach = height / step + std::abs(y0 / step) + 2;
    // The alto lines end 4 steps from y0, so the next one out is at 6; treble and bass end at 10,
    // so theirs is at 12.
    const int firstOut = alto ? 6 : 12;
    for (int s = firstOut; s <= reach; s += 2) {
        line(y0 - s * step, false);
        line(y0 + s * step, false);
    }
    // With the alto clef the solid and outer lines already cover each line position. Otherwise y0
    // and the lines of a clef that is switched off are still missing and are dotted in.
    if (alto) return;
    line(y0, false);
    for (int k = 1; k <= 5; ++k) {
        if (!treble) line(y0 - 2 * k * step, false);
        if (!bass) line(y0 + 2 * k * step, false);
    }
}

// Draws the measure cells and, through the staff below them, the bar and beat lines. Those move
// with horizontal scrolling, which is why they are not part of the cached staff picture.
void PianoRollView::PaintRuler(QPainter& p, int fromX, int toX) {
    const QPalette& pal = palette();
    p.setFont(BoldFont());
    const int bottom = geometry_.ruler - 1;
    int measure = leftMeasure_;
    uint32_t start = leftTime_;
    while (true) {
        const uint32_t next = MeasureStart(song_, measure + 1);
        const int x = XOfTime(start);
        const int nextX = XOfTime(next);
        // Ends at the right edge, or when the next measure does not start later, which would
        // otherwise keep the loop going without progress.
        if (x > toX || next <= start) break;
        if (nextX >= fromX) {
            const QRect cell(x, 0, std::max(1, nextX - x), bottom);
            const bool playing = measure == playMeasure_;
            p.fillRect(cell, pal.color(playing ? QPalette::Highlight : QPalette::Button));
            DrawBevel(p, cell, pal.color(QPalette::Light), pal.color(QPalette::Dark), playing);
            p.setPen(pal.color(playing ? QPalette::HighlightedText : QPalette::ButtonText));
            p.drawText(cell, Qt::AlignCenter | Qt::TextDontClip,
                       QString::number(measure + song_.timeSigMap.measureBase));
            // The beats, following the measure's time signature.
            const uint32_t perBeat = std::max<uint32_t>(1, TicksToMBT(song_, start).ticksPerBeat);
            p.setPen(pal.color(QPalette::Text));
            // Begins one beat in, since the measure's own line is drawn below. The 64-bit counter
            // cannot wrap when a measure lies near the top of the 32-bit range.
            for (uint64_t t = uint64_t{start} + perBeat; t < next; t += perBeat) {
                const int bx = XOfTime(static_cast<int64_t>(t));
                p.drawLine(bx, geometry_.staffTop, bx, geometry_.staffBottom - 1);
            }
            // The bar line is two pixels wide, to stand out from the beats.
            p.drawLine(x - 1, geometry_.staffTop, x - 1, geometry_.staffBottom - 1);
            p.drawLine(x, geometry_.staffTop, x, geometry_.staffBottom - 1);
        }
        if (measure >= static_cast<int>(kLastShownMeasure)) break;
        ++measure;
        start = next;
    }
    p.setPen(pal.color(QPalette::Text));
    p.drawLine(0, bottom, geometry_.width, bottom);
}

void PianoRollView::PaintNotes(QPainter& p, const QRect& area) {
    const Event* events = Events();
    const int64_t count = EventCount();
    const int64_t rightTime = TimeOfX(area.right() + 1);
    const bool playing = Playing();
    const int tonic = Tonic();
    const bool strip = geometry_.strip;
    const int veloc = std::max<int>(1, options_.veloc);
    const QColor outline = palette().color(QPalette::Text);
    // Counts the notes examined in the last paint, including those then found to lie outside the
    // area.
    laidOut_ = 0;
    // Keeps notes out of the ruler but leaves the velocity strip below the staff open.
    p.setClipRect(
        QRect(0, geometry_.staffTop, geometry_.width, geometry_.height - geometry_.staffTop));
    for (int64_t i = FirstReaching(TimeOfX(area.left())); i < count && events[i].time <= rightTime;
         ++i) {
        const Event& e = events[i];
        if (!IsNote(e)) continue;
        ++laidOut_;
        const QRect r = NoteRect(e);
        // Starting from FirstReaching brings in notes that ended before the area, and these are
        // passed over here. A note above or below the visible staff is skipped before its velocity
        // line is drawn.
        if (r.right() < area.left() || r.bottom() < geometry_.staffTop ||
            r.top() >= geometry_.staffBottom)
            continue;
        // The first pair of colours is for notes in the key and the second for those outside it;
        // velocity decides the shade within a pair.
        const bool out = OutOfKey(e.data1, tonic);
        const auto low = static_cast<uint32_t>(options_.noteClr[out ? 2 : 0]);
        const auto high = static_cast<uint32_t>(options_.noteClr[out ? 3 : 1]);
        uint32_t fill = NoteColour(low, high, e.data2);
        // A selected note shows the inverse colour, 0x0000FF becoming 0xFFFF00, with the mask
        // holding it to 24 bits. During playback the selection is not shown.
        if (e.Selected() && !playing) fill = ~fill & 0x00FFFFFF;
        p.setPen(outline);
        p.setBrush(FromBgr(fill));
        // A one-pixel outline adds a column and a row to what drawRect is given, so one is taken
        // off to stay inside the note.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // The line's height is velocity divided by veloc: 100 with a setting of 2 gives 50 pixels.
        if (strip)
            p.drawLine(r.left(), geometry_.height - e.data2 / veloc, r.left(),
                       geometry_.height - 1);
    }
    p.setClipping(false);
}

// Both the painting of the outline and the repaint area in UpdateDrag come from here, so what is
// drawn is also what gets erased. An empty result means there is no outline to show.
QRect PianoRollView::DragRect() const {
    if (drag_.kind == Drag::Move || drag_.kind == Drag::Place || drag_.kind == Drag::Resize) {
        if (!drag_.started || drag_.offStaff) return {};
        Event e{};
        e.time = drag_.time;
        e.data1 = static_cast<uint8_t>(drag_.key);
        e.value = drag_.value;
        return NoteRect(e).adjusted(-1, -1, 1, 1);
    }
    if (drag_.kind == Drag::Rubber || drag_.kind == Drag::TimeRange ||
        drag_.kind == Drag::MeasureRange) {
        if (drag_.kind == Drag::Rubber) return QRect(drag_.press, drag_.to).normalized();
        // A time or measure range spans the staff's full height and follows the pointer's own
        // positions; the widening to whole measures happens in RangeOf.
        return QRect(QPoint(drag_.press.x(), geometry_.staffTop),
                     QPoint(drag_.to.x(), geometry_.staffBottom - 1))
            .normalized();
    }
    return {};
}

// The order matters: background and staff first, then the ruler with its beat lines, then the
// notes, and the drag outline on top.
void PianoRollView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect area = event->rect();
    const QPalette& pal = palette();
    p.fillRect(QRect(0, 0, geometry_.width, geometry_.staffTop), pal.color(QPalette::Button));
    if (staff_.isNull() && !MakeStaffPicture()) {
        p.fillRect(QRect(0, geometry_.staffTop, geometry_.width,
                         geometry_.staffBottom - geometry_.staffTop),
                   pal.color(QPalette::Base));
        PaintStaff(p, geometry_.staffTop);
    } else {
        p.drawImage(0, geometry_.staffTop, staff_);
    }
    p.fillRect(
        QRect(0, geometry_.staffBottom, geometry_.width, geometry_.height - geometry_.staffBottom),
        pal.color(geometry_.strip ? QPalette::Base : QPalette::Button));
    PaintRuler(p, area.left(), area.right());
    if (geometry_.strip) {
        p.setPen(pal.color(QPalette::Text));
        p.drawLine(0, geometry_.staffBottom, geometry_.width, geometry_.staffBottom);
        // Marks velocity 64 on the same scale PaintNotes uses for its velocity lines.
        const int reference = geometry_.height - 64 / std::max<int>(1, options_.veloc);
        p.drawLine(0, reference, geometry_.width, reference);
    }
    PaintNotes(p, area);
    const QRect focus = DragRect();
    if (!focus.isNull()) {
        QPen pen(pal.color(QPalette::Text));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(focus);
    }
}

// ---- the change notices

void PianoRollView::ResetForTrack() {
    // An eighth of a beat, so 60 ticks at 480. Fewer than 8 ticks a beat would give 0, and Snapped
    // divides by this, hence the floor of 1.
    snapGrid_ = std::max<uint32_t>(1, song_.ticksPerBeat / 8u);
    leftMeasure_ = std::min(leftMeasure_, static_cast<int>(kLastShownMeasure));
    leftTime_ = MeasureStart(song_, leftMeasure_);
    // These are indices into the event list that was shown before, so they are forgotten along
    // with an unfinished drag.
    current_ = anchor_ = armed_ = -1;
    drag_ = DragState{};
    RecomputeLongest();
    Repaint();
    ReportSelection();
}

// The status line is refreshed even when the index names no note.
void PianoRollView::RepaintNote(int64_t index) {
    if (index >= 0 && index < EventCount() && IsNote(Events()[index]))
        viewport()->update(NoteRect(Events()[index]).adjusted(-1, -1, 1, 1));
    ReportSelection();
}

void PianoRollView::EventsChanged(bool oneEvent, int64_t index) {
    if (oneEvent && index >= 0 && index < EventCount()) {
        // One event can only raise longest_. If a note was shortened the bound is merely too
        // large, which costs a longer scan but hides nothing.
        longest_ = std::max(longest_, Events()[index].value);
        viewport()->update();
        SetCurrent(index, false, false);
    } else {
        // After a wider change indices may have shifted, so the current note is dropped and the
        // bound measured afresh.
        RecomputeLongest();
        current_ = -1;
        UpdateScrollRanges();
        viewport()->update();
    }
    ReportSelection();
}

void PianoRollView::EventDeleted(int64_t index) {
    UpdateScrollRanges();
    viewport()->update();
    // The old index now belongs to another event or to none. Clearing it first keeps SetCurrent
    // from repainting the wrong note; it then settles on the next note at or after the gap, or
    // leaves none current.
    current_ = -1;
    SetCurrent(index, false, false);
    ReportSelection();
}

void PianoRollView::EventInserted(int64_t index) {
    // Raised before the repaint, or a long new note could vanish once its start had scrolled off
    // to the left.
    if (index >= 0 && index < EventCount()) longest_ = std::max(longest_, Events()[index].value);
    UpdateScrollRanges();
    viewport()->update();
    SetCurrent(index, false, false);
    ReportSelection();
}

void PianoRollView::CurrentEventFromOutside(int64_t index) {
    // SetCurrent's own notice can return here while it is still being sent, and must not be acted
    // on again.
    if (sending_) return;
    SetCurrent(index, false, false);
}

void PianoRollView::ScrollToShow(uint32_t time) {
    // The right edge is exclusive. No position notice is sent, because this scroll often answers
    // one.
    if (time < leftTime_ || int64_t{time} >= TimeOfX(geometry_.width))
        SetLeftMeasure(MeasureOf(song_, time), false);
}

void PianoRollView::Position(int64_t time) {
    ScrollToShow(static_cast<uint32_t>(std::clamp<int64_t>(time, 0, kOpenEnd)));
}

void PianoRollView::PlayProgress(int64_t time) {
    const int rulerHeight = geometry_.ruler;
    // A negative time means playback has stopped: the highlighted measure is cleared, and a single
    // selected note is redrawn in its selection colour.
    if (time < 0) {
        playMeasure_ = -1;
        viewport()->update(QRect(0, 0, geometry_.width, rulerHeight));
        if (SelectionCount(song_) == 1) RepaintNote(FirstSelected(song_));
        return;
    }
    const auto t = static_cast<uint32_t>(std::min<int64_t>(time, kOpenEnd));
    ScrollToShow(t);
    const int measure = MeasureOf(song_, t);
    // Progress within the same measure changes nothing in the ruler, so it is repainted once per
    // measure.
    if (measure == playMeasure_) return;
    playMeasure_ = measure;
    viewport()->update(QRect(0, 0, geometry_.width, rulerHeight));
}

// ---- current note and selection

int64_t PianoRollView::CurrentNote() const {
    // With nothing selected there is no current note for callers, although current_ keeps its
    // index.
    return SelectionCount(song_) > 0 ? current_ : -1;
}

void PianoRollView::SetCurrent(int64_t index, bool select, bool fromHere) {
    // The first note-on at or after the index.
    const Event* events = Events();
    const int64_t count = EventCount();
    while (index >= 0 && index < count && !IsNote(events[index])) ++index;
    // With no note from the index to the end of the track, the current note stays what it was.
    if (index < 0 || index >= count) return;
    if (current_ >= 0 && current_ < count) RepaintNote(current_);
    current_ = index;
    if (select) {
        DeselectAll(song_);
        SelectEvent(song_, static_cast<uint32_t>(index));
        anchor_ = index;
    }
    RepaintNote(index);
    ScrollToShow(events[index].time);
    // For changes made in this view: the note sounds and the other windows are told. Callers that
    // answer a notice pass false, which prevents an echo.
    if (fromHere) {
        if (soundNote) soundNote(events[index]);
        sending_ = true;
        Notify(song_, SongChange::ForEvent(ChangeKind::CurrentEvent, song_.currentTrack,
                                           static_cast<uint32_t>(index)));
        sending_ = false;
    }
    ReportSelection();
}

// Steps from an index to the nearest note in the given direction. With no starting note, -1
// forward begins at event 0 and -1 backward at the last event. Direction must not be 0, or the
// loop could stand still on an event that is not a note.
void PianoRollView::NextNote(int64_t from, int direction) {
    const Event* events = Events();
    const int64_t count = EventCount();
    if (count == 0) return;
    int64_t i = from;
    if (i < 0 && direction < 0) i = count;
    for (i += direction; i >= 0 && i < count; i += direction)
        if (IsNote(events[i])) break;
    if (i < 0 || i >= count) return;
    SetCurrent(i, true, true);
}

bool PianoRollView::TransposeSelected(int semitones) {
    // False tells the caller that nothing was selected and nothing was changed.
    if (SelectionCount(song_) == 0) return false;
    GroupEdit edit;
    edit.transpose = semitones;
    ApplyGroupEdit(song_, edit);
    Repaint();
    return true;
}

// Channel and length are stored one lower than they are shown: channel 0 reads as 1, and a value
// of 119 as a length of 120 ticks.
QString PianoRollView::NoteStatus(const Event& note) const {
    const NoteNames names = EditorNoteNames(song_, options_);
    return QStringLiteral("Time: %1,\tNote: %2,\tChannel: %3,\tVelocity: %4,\tLength: %5")
        .arg(QString::fromStdString(FormatTime(song_, static_cast<int32_t>(note.time), true)),
             QString::fromStdString(FormatKey(song_, note.data1, names)))
        .arg(note.Channel() + 1)
        .arg(note.data2)
        .arg(
            QString::fromStdString(FormatTime(song_, static_cast<int32_t>(note.value + 1), false)));
}

void PianoRollView::ReportSelection() {
    if (!showStatus) return;
    const uint32_t count = SelectionCount(song_);
    if (count == 0) {
        showStatus(QStringLiteral("No Events Selected"));
    } else if (count == 1) {
        // The one selected note is told of even when no note is current: a reload of the track
        // (after the Song Key dialog, say) forgets the current note but keeps the selection.
        const Event& e = Events()[FirstSelected(song_)];
        showStatus(IsNote(e) ? NoteStatus(e) : QStringLiteral("1 Event Selected"));
    } else {
        showStatus(QStringLiteral("%1 Events Selected").arg(count));
    }
}

void PianoRollView::SetMode(EditMode mode) {
    mode_ = mode;
    // A note armed for erasing belongs to the mode that is being left.
    armed_ = -1;
}

}  // namespace cx::ui
