/*
 * Keeps the scroll position, current row, Shift anchor and add mode of a hand-drawn list with one
 * row per event of the song's current track. Keys and mouse presses change the song's selection
 * and then go through SetCurrent, which repaints, scrolls and, if asked, sounds the event and
 * sends a notice. Notices from the song come in through methods such as PlayProgress and
 * EventsChanged, which must refresh the scroll range before they use row positions. Painting reads
 * the events afresh from the song, so no row text is cached here. Rows, scroll bar values and
 * event indexes share one unit: row n is event n.
 */
#include "ui/eventlist/event_list_view.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimerEvent>
#include <algorithm>

#include "song/codec.h"
#include "song/host.h"
#include "song/song.h"
#include "ui/app/commands.h"
#include "ui/controls/shared_fonts.h"

namespace cx::ui {

namespace {

constexpr int kAutoscrollMs = 50;
constexpr int kBlinkMs = 500;
// Each is the first of six consecutive ids in the same key order, so subtracting the right one
// gives a key number from 0 to 5 with or without Shift.
constexpr int kCmdUp = 917;
constexpr int kCmdShiftUp = 923;

}  // namespace

EventListView::EventListView(Song& song, QWidget* parent)
    : QAbstractScrollArea(parent), song_(song) {
    setObjectName(QStringLiteral("CXEventListRows"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setFont(BoldFont());
    viewport()->setFont(BoldFont());
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar counts rows, not pixels, so a single step of 1 moves by one event.
    verticalScrollBar()->setSingleStep(1);
}

// Room for 54 characters and 15 rows. The scroll bar's width is added because the bar is
// permanently shown and would otherwise cover part of the text.
QSize EventListView::PreferredSize() const {
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QSize(54 * CharWidth() + scrollBar, 15 * LineHeight());
}

// Collects what the row text depends on. The hooks may be unset, in which case the patch base is 1
// and the song's own note names apply; rowChars is kept at 1 or more even for a window with no
// width.
RowContext EventListView::Context() const {
    RowContext c;
    c.song = &song_;
    c.track = song_.currentTrack;
    c.patches = patches_;
    c.patchBase = patchBase ? patchBase() : 1;
    c.noteNames = noteNames ? noteNames() : song_.noteNames;
    c.rowChars = std::max(1, viewport()->width() / std::max(1, CharWidth()));
    return c;
}

// ---- rows and scrolling

int64_t EventListView::EventCount() const {
    // A track whose notes are not allocated counts as empty, so callers that test the count first
    // never touch its event data.
    const Track& t = song_.tracks[static_cast<size_t>(song_.currentTrack)];
    return t.notes ? t.noteCount : 0;
}

// Rounds down, so a row cut off by the lower edge does not count as visible: 250 pixels with
// 16-pixel lines give 15 rows.
int EventListView::VisibleRows() const {
    return viewport()->height() / std::max(1, LineHeight());
}

int64_t EventListView::MaxTop() const {
    return std::max<int64_t>(0, EventCount() - VisibleRows());
}

int64_t EventListView::TopRow() const {
    return verticalScrollBar()->value();
}

// Negative positions, met when a drag leaves the top, must round away from zero. With 16-pixel
// lines y = -1 and y = -16 both give the row above the top one, and y = -17 the one before that;
// plain division would turn -1 into the top row itself.
int64_t EventListView::RowAt(int y) const {
    return TopRow() + (y < 0 ? -1 - (-y - 1) / LineHeight() : y / LineHeight());
}

bool EventListView::RowVisible(int64_t index) const {
    return index >= TopRow() && index < TopRow() + VisibleRows();
}

// Must run after every change of the event count or the height. 100 events with 15 visible rows
// give a range of 0 to 85, and the scroll bar pulls its value back by itself when the range
// shrinks below it.
void EventListView::UpdateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    // Scroll bar positions are 32-bit here, so a track's every row has its own position.
    bar->setRange(0, static_cast<int>(std::min<int64_t>(MaxTop(), INT32_MAX)));
    bar->setPageStep(std::max(1, VisibleRows()));
}

void EventListView::SetTop(int64_t top) {
    verticalScrollBar()->setValue(static_cast<int>(std::clamp<int64_t>(top, 0, MaxTop())));
}

// Qt calls this when the scroll bar moves. Rows are placed relative to TopRow() as they are
// painted, so a repaint is all that scrolling needs.
void EventListView::scrollContentsBy(int, int) {
    viewport()->update();
}

void EventListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The height decides how many rows fit and so how far down the top row may go.
    UpdateScrollRange();
}

void EventListView::RepaintRow(int64_t index) {
    if (!RowVisible(index)) return;
    const int y = static_cast<int>(index - TopRow()) * LineHeight();
    viewport()->update(QRect(0, y, viewport()->width(), LineHeight()));
}

void EventListView::RepaintEvent(int64_t index) {
    RepaintRow(index);
}

// ---- the change notices

void EventListView::ResetForTrack() {
    // The remembered playback row belongs to the old track and is dropped. The range is set before
    // SetTop, because the scroll bar would clip the new top to the old track's range. On an empty
    // track the current row is 0, which is why users of current_ compare it with EventCount().
    progressRow_ = -1;
    current_ = SelectionCount(song_) > 0 ? FirstSelected(song_) : 0;
    anchor_ = -1;
    UpdateScrollRange();
    SetTop(current_);
    viewport()->update();
}

// Turns the engine's message index into a row and selects that row alone. With a note, a program
// change that writes two bank selects, and another note, index 4 gives 1, then 1 + 3 = 4, and the
// walk stops at row 2.
void EventListView::PlayProgress(int64_t engineIndex, bool bankSelect) {
    const Track& t = song_.tracks[static_cast<size_t>(song_.currentTrack)];
    engineIndex -= PreambleTexts(t);
    const int64_t count = EventCount();
    if (count == 0) return;
    const Event* events = t.noteData();
    // The engine plays a WAVE event and a key signature as nothing and a program change as
    // itself and its bank selects; the row shown is the first whose earlier events add up to
    // the index.
    // Playback only moves on, so the walk goes on from where the last one stopped.
    int64_t row = 0;
    int64_t played = 0;
    // The saved place is usable if it lies inside the track and not past the index. Otherwise, as
    // after a jump back or in the middle of one event's several messages, the count starts again
    // from row 0.
    if (progressRow_ >= 0 && progressRow_ < count && progressPlayed_ <= engineIndex) {
        row = progressRow_;
        played = progressPlayed_;
    }
    while (row < count && played < engineIndex) {
        const Event& e = events[row];
        played += e.Type() == kTypeWave || e.Type() == kTypeKeySig
                      ? 0
                      : 1 + BankSelectsWritten(e, bankSelect);
        ++row;
    }
    // Saved before the row is limited to the last event, so that row and message count still
    // belong together.
    progressRow_ = row;
    progressPlayed_ = played;
    row = std::min(row, count - 1);
    // Messages the engine sends for one event (a bank and its program change) change nothing.
    if (row == current_ && anchor_ == row && SelectionCount(song_) == 1 &&
        FirstSelected(song_) == row)
        return;
    // A row out of sight becomes the top one, so during playback the list turns by pages instead
    // of moving at every event.
    if (!RowVisible(row)) SetTop(row);
    DeselectAll(song_);
    SelectEvent(song_, static_cast<uint32_t>(row));
    anchor_ = row;
    SetCurrent(row, false);
}

void EventListView::Position(int64_t time, bool select) {
    // Stored even when the track is empty, since the window passes it back in after a change of
    // track.
    lastPosition_ = static_cast<uint32_t>(std::max<int64_t>(time, 0));
    const int64_t count = EventCount();
    if (count == 0) return;
    const Event* events = song_.tracks[static_cast<size_t>(song_.currentTrack)].noteData();
    // The last event strictly before the time, found by halves: the track is in time order.
    const Event* after = std::lower_bound(events, events + count, lastPosition_,
                                          [](const Event& e, uint32_t t) { return e.time < t; });
    // With events at 0, 96, 96 and 192, time 97 gives row 2 and time 96 gives row 0. A time at or
    // before the first event would give -1 and is raised to row 0.
    const int64_t row = std::max<int64_t>(0, (after - events) - 1);
    if (!RowVisible(row)) SetTop(row);
    if (select) {
        DeselectAll(song_);
        SelectEvent(song_, static_cast<uint32_t>(row));
        anchor_ = row;
        SetCurrent(row, false);
    }
    viewport()->update();
}

void EventListView::EventsChanged(bool oneEvent, int64_t index) {
    // Even a single changed event may now stand for a different number of messages, which would
    // make the saved playback count wrong.
    progressRow_ = -1;
    if (oneEvent) {
        RepaintRow(index);
        return;
    }
    UpdateScrollRange();
    viewport()->update();
}

void EventListView::EventDeleted() {
    progressRow_ = -1;
    UpdateScrollRange();
    // Deleting the last remaining event leaves -1 here, which MoveByKey reads as row 0 and Space
    // ignores.
    if (current_ >= EventCount()) current_ = EventCount() - 1;
    viewport()->update();
}

void EventListView::EventInserted(int64_t index) {
    progressRow_ = -1;
    UpdateScrollRange();
    DeselectAll(song_);
    SelectEvent(song_, static_cast<uint32_t>(index));
    SetCurrent(index, false);
    viewport()->update();
}

// ---- current row and selection

void EventListView::SetCurrent(int64_t index, bool messages) {
    // The old row is repainted while current_ still names it, to remove its focus rectangle. An
    // index outside the track then changes nothing.
    RepaintRow(current_);
    if (index < 0 || index >= EventCount()) return;
    current_ = index;
    // Scrolls no further than needed: a row above becomes the top one, a row below the last whole
    // one. Row 40 with 15 visible rows gives top 26, showing 26 to 40.
    if (RowVisible(index))
        RepaintRow(index);
    else if (index < TopRow())
        SetTop(index);
    else
        SetTop(index - VisibleRows() + 1);
    // The window answers a CurrentEvent notice by calling this with messages off, which keeps one
    // notice from causing another.
    if (messages) {
        if (soundEvent) soundEvent(static_cast<uint32_t>(index));
        Notify(song_, SongChange::ForEvent(ChangeKind::CurrentEvent, song_.currentTrack,
                                           static_cast<uint32_t>(index)));
    }
}

void EventListView::SelectOnly(int64_t index, bool messages) {
    if (index < 0 || index >= EventCount()) return;
    DeselectAll(song_);
    SelectEvent(song_, static_cast<uint32_t>(index));
    anchor_ = index;
    SetCurrent(index, messages);
}

void EventListView::MoveByKey(int command) {
    const int64_t count = EventCount();
    if (count == 0) return;
    // Command 926 is Shift with 926 - 923 = 3, the same key number as plain 920, which goes to the
    // first event.
    const bool shift = command >= kCmdShiftUp;
    const int key = shift ? command - kCmdShiftUp : command - kCmdUp;
    const int64_t page = VisibleRows();
    const int64_t current = std::max<int64_t>(current_, 0);
    int64_t target = current;
    switch (key) {
        case 0:
            target = current - 1;
            break;
        case 1:
            target = current + 1;
            break;
        case 2:
            target = count - 1;
            break;
        case 3:
            target = 0;
            break;
        case 4:
            // A page moves one row less than is visible, so one row of the old page stays in
            // sight: with 15 rows, from row 10 down to row 24.
            target = current - page + 1;
            break;
        default:
            target = current + page - 1;
            break;
    }
    target = std::clamp<int64_t>(target, 0, count - 1);
    // Without Shift, or with no anchor yet, the target becomes the new anchor. In add mode the
    // selection is left alone and just the current row moves, so that Space can then pick rows one
    // by one.
    if (!shift || anchor_ < 0) {
        if (!addMode_) {
            DeselectAll(song_);
            SelectEvent(song_, static_cast<uint32_t>(target));
        }
        SetCurrent(target, true);
        anchor_ = target;
        return;
    }
    if (addMode_) {
        SetCurrent(target, true);
        anchor_ = target;
        return;
    }
    // The range is rebuilt from the fixed anchor at each step, so moving back towards the anchor
    // shrinks it.
    DeselectAll(song_);
    SelectEvent(song_, static_cast<uint32_t>(anchor_));
    SelectRange(song_, static_cast<uint32_t>(anchor_), static_cast<uint32_t>(target), true);
    SetCurrent(target, true);
}

void EventListView::Space() {
    if (!addMode_) {
        if (runCommand) runCommand(CmdPlayOrStop);
        return;
    }
    if (current_ < 0 || current_ >= EventCount()) return;
    ToggleSelect(song_, static_cast<uint32_t>(current_));
    anchor_ = current_;
}

void EventListView::ToggleAddMode() {
    addMode_ = !addMode_;
    // Starts with the rectangle shown, so the current row is marked at once and not after the
    // first blink.
    blinkShown_ = true;
    if (addMode_)
        blinkTimer_.start(kBlinkMs, this);
    else
        blinkTimer_.stop();
    RepaintRow(current_);
}

// ---- mouse

void EventListView::mousePressEvent(QMouseEvent* event) {
    // While the song plays, the list follows the playback and mouse presses are ignored.
    if (event->button() != Qt::LeftButton || Playing()) return;
    const int64_t row = RowAt(static_cast<int>(event->position().y()));
    if (row < 0 || row >= EventCount()) return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    // Set after the row check, so a press below the last event starts no drag.
    captured_ = true;
    if (shift && ctrl) {
        // Shift with Ctrl leaves the selection as it is and prepares a drag that extends from the
        // existing anchor.
        last_ = anchor_;
        return;
    }
    if (ctrl) {
        ToggleSelect(song_, static_cast<uint32_t>(row));
        SetCurrent(row, true);
        anchor_ = last_ = row;
        return;
    }
    if (shift && anchor_ >= 0 && anchor_ < EventCount()) {
        DeselectAll(song_);
        SelectEvent(song_, static_cast<uint32_t>(anchor_));
        SelectRange(song_, static_cast<uint32_t>(anchor_), static_cast<uint32_t>(row), true);
        SetCurrent(row, true);
        last_ = anchor_;
        return;
    }
    SelectOnly(row, true);
    // The drag starts with an empty extension: ExtendTo does nothing until the pointer reaches
    // another row.
    last_ = row;
}

// Takes back the range of the previous drag step and selects the new one. With anchor 5, a drag
// from row 9 back to row 7 clears 5 to 9 and then selects 5 to 7, which leaves 8 and 9 unselected.
void EventListView::ExtendTo(int64_t row, bool messages) {
    if (row < 0 || row >= EventCount() || row == last_ || anchor_ < 0) return;
    if (last_ >= 0)
        SelectRange(song_, static_cast<uint32_t>(anchor_), static_cast<uint32_t>(last_), false);
    SelectRange(song_, static_cast<uint32_t>(anchor_), static_cast<uint32_t>(row), true);
    SetCurrent(row, messages);
    last_ = row;
}

void EventListView::mouseMoveEvent(QMouseEvent* event) {
    if (!captured_ || Playing()) return;
    const int y = static_cast<int>(event->position().y());
    if (y < 0 || y >= viewport()->height()) {
        autoscroll_ = y < 0 ? -1 : 1;
        // A resting pointer sends no move events, so a timer carries the scrolling on. A running
        // timer is not restarted, as steady movement would keep putting off its next tick.
        if (!autoscrollTimer_.isActive()) autoscrollTimer_.start(kAutoscrollMs, this);
        return;
    }
    autoscrollTimer_.stop();
    ExtendTo(RowAt(y), true);
}

void EventListView::AutoscrollStep() {
    if (autoscroll_ < 0) {
        if (TopRow() == 0) return;
        SetTop(TopRow() - 1);
        // Messages are off here, so the rows that rush by are neither sounded nor announced.
        ExtendTo(TopRow(), false);
    } else {
        SetTop(TopRow() + 1);
        // Limited to the last event; once that row is reached ExtendTo sees no change and returns.
        ExtendTo(std::min(TopRow() + VisibleRows(), EventCount() - 1), false);
    }
}

void EventListView::mouseReleaseEvent(QMouseEvent*) {
    captured_ = false;
    autoscrollTimer_.stop();
}

void EventListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || Playing()) return;
    // Qt delivers the first press of a double click as an ordinary press, so the row under the
    // pointer is already selected when the edit command runs.
    if (runCommand) runCommand(CmdEventEdit);
}

// ---- focus and timers

void EventListView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Losing focus stops the blinking but leaves addMode_ set; add mode itself ends here, when
    // focus returns.
    if (addMode_) ToggleAddMode();
    RepaintRow(current_);
}

void EventListView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    autoscrollTimer_.stop();
    blinkTimer_.stop();
    captured_ = false;
    RepaintRow(current_);
}

void EventListView::timerEvent(QTimerEvent* event) {
    // Both timers arrive through this one handler and are told apart by id; other ids belong to
    // the base class.
    if (event->timerId() == autoscrollTimer_.timerId()) {
        AutoscrollStep();
    } else if (event->timerId() == blinkTimer_.timerId()) {
        blinkShown_ = !blinkShown_;
        RepaintRow(current_);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// ---- drawing

QString EventListView::RowText(int64_t index) const {
    if (index < 0 || index >= EventCount()) return {};
    const Event& e = song_.tracks[static_cast<size_t>(song_.currentTrack)].noteData()[index];
    return EventRowLine(EventRowPieces(Context(), e));
}

void EventListView::PaintRow(QPainter& painter, const RowContext& context, int64_t index, int y) {
    const QPalette& colours = palette();
    const Event& e = song_.tracks[static_cast<size_t>(song_.currentTrack)].noteData()[index];
    const QRect row(0, y, viewport()->width(), LineHeight());
    const bool selected = e.Selected();
    painter.fillRect(row, colours.color(selected ? QPalette::Highlight : QPalette::Base));
    painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const int cw = CharWidth();
    // Digits of the bold font are wider than its average character: a right-aligned number may
    // reach left of its field, and must not be cut there.
    constexpr int kFlags = Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine;
    for (const RowPiece& piece : EventRowPieces(context, e)) {
        // A piece with a width is right-aligned in a field of that many characters; one without
        // runs left-aligned to the end of the row.
        if (piece.width > 0)
            painter.drawText(QRect(piece.x * cw, y, piece.width * cw, LineHeight()),
                             Qt::AlignRight | kFlags, piece.text);
        else
            painter.drawText(QRect(piece.x * cw, y, row.width() - piece.x * cw, LineHeight()),
                             Qt::AlignLeft | kFlags, piece.text);
    }
    // Outside add mode the rectangle is steady; in add mode blinkShown_ turns it on and off. It
    // needs the focus, so both focus handlers repaint this row.
    if (index == current_ && hasFocus() && (!addMode_ || blinkShown_)) {
        painter.save();
        QPen pen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline extends one pixel beyond its rectangle's size, so it is made smaller
        // to stay inside the row that RepaintRow refreshes.
        painter.drawRect(row.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

void EventListView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setFont(BoldFont());
    const QRect area = event->rect();
    const int lineHeight = std::max(1, LineHeight());
    const int64_t count = EventCount();
    // Just the lines touched by the update area are drawn, so the cost does not grow with the
    // track's length.
    const int firstLine = area.top() / lineHeight;
    const int lastLine = area.bottom() / lineHeight;
    const RowContext context = Context();
    for (int line = firstLine; line <= lastLine; ++line) {
        const int64_t index = TopRow() + line;
        const int y = line * lineHeight;
        if (index >= count) {
            // Below the last event the list is empty window, in the desktop's window colour.
            painter.fillRect(QRect(0, y, viewport()->width(), area.bottom() - y + 1),
                             palette().color(QPalette::Base));
            // One fill covers everything down to the end of the area, so no further lines are
            // visited.
            break;
        }
        PaintRow(painter, context, index, y);
    }
}

}  // namespace cx::ui
