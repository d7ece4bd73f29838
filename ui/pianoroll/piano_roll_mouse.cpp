// The Piano Roll's mouse: selecting by click and band, moving, placing, lengthening and
// erasing notes, each change ending in one event command.
#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <algorithm>

#include "song/host.h"
#include "song/musical_time.h"
#include "song/song.h"
#include "trackops/event_commands.h"
#include "ui/app/commands.h"
#include "ui/eventlist/event_row_text.h"
#include "ui/pianoroll/piano_roll_view.h"
#include "ui/songview/song_cells.h"

namespace cx::ui {

namespace {

// The distance serves twice: as how far the pointer must travel before a press counts as a drag,
// and as the width of the strip right of a note where its end can be grabbed. The floor of 2
// pixels keeps that strip usable when the desktop's own setting is smaller.
int DragZone() {
    return std::max(2, QApplication::styleHints()->startDragDistance());
}

// Tracks hold other events beside notes, so an index has to pass this test before its data is read
// as pitch and length.
bool IsNote(const Event& e) {
    return e.Type() == kTypeNote;
}

}  // namespace

// ---- mouse

void PianoRollView::mousePressEvent(QMouseEvent* event) {
    if (Playing()) return;
    const QPoint pos = event->position().toPoint();
    pointer_ = pos;
    const Qt::MouseButton button = event->button();
    // Cycles Select, Draw, Erase and back to Select, but not while another button is held or a
    // drag is on, so the mode cannot change halfway through a gesture.
    if (button == Qt::MiddleButton) {
        if (event->buttons() == Qt::MiddleButton && drag_.kind == Drag::None)
            SetMode(mode_ == EditMode::Select ? EditMode::Draw
                    : mode_ == EditMode::Draw ? EditMode::Erase
                                              : EditMode::Select);
        return;
    }
    if (button == Qt::RightButton) {
        // A right press during a left-button move or placement switches between the two pitches
        // that share a staff position. UpdateDrag runs at once so the outline, the status and the
        // sound follow without waiting for the mouse to move.
        if (drag_.kind == Drag::Move || drag_.kind == Drag::Place) {
            drag_.alternative = !drag_.alternative;
            UpdateDrag(pos);
        } else if (drag_.kind == Drag::None) {
            if (pos.y() < geometry_.staffTop)
                Notify(song_, SongChange::ForTime(ChangeKind::Position,
                                                  std::max<int64_t>(0, TimeOfX(pos.x()))));
            else if (popupMenu)
                popupMenu(event->globalPosition().toPoint());
        }
        return;
    }
    // A left press with another button already down starts nothing, so an existing drag_ is left
    // as it is.
    if (button != Qt::LeftButton || (event->buttons() & (Qt::RightButton | Qt::MiddleButton)))
        return;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // A fresh DragState drops whatever the last gesture left, such as its started and offStaff
    // flags. Press and current point begin equal, so the travelled distance counts from zero.
    drag_ = DragState{};
    drag_.press = drag_.to = pos;
    const int64_t t = TimeOfX(pos.x());
    // The resize strip is tested before NoteAt because it begins on the note's own last pixel
    // column, which would otherwise start a move. With a drag zone of 10 and a note whose right()
    // is 149, x from 149 to 159 grabs the end. A single selected event is required, so there is no
    // doubt which note is meant.
    if (mode_ == EditMode::Select && SelectionCount(song_) == 1) {
        const int64_t one = FirstSelected(song_);
        const Event& e = Events()[one];
        const QRect r = NoteRect(e);
        if (IsNote(e) && pos.x() >= r.right() && pos.x() <= r.right() + DragZone() &&
            pos.y() >= r.top() && pos.y() <= r.bottom()) {
            drag_.kind = Drag::Resize;
            drag_.note = one;
            drag_.time = e.time;
            drag_.key = e.data1;
            drag_.value = e.value;
            return;
        }
    }
    const int64_t hit = NoteAt(pos);
    // Erasing is armed here and carried out in FinishDrag. SetCurrent selects this note alone,
    // which matters because the release deletes the selection and not an index.
    if (hit >= 0 && mode_ == EditMode::Erase) {
        armed_ = hit;
        SetCurrent(hit, true, true);
        drag_.kind = Drag::Erase;
        drag_.note = hit;
        return;
    }
    if (hit >= 0) {
        if (shift && ctrl) return;
        // Shift selects from the anchor to the clicked note. The anchor itself stays put, so
        // another Shift click measures from the same note again. The cx:: prefix is needed because
        // the member SelectRange would hide the song function of that name.
        if (shift && anchor_ >= 0 && anchor_ < EventCount()) {
            DeselectAll(song_);
            SelectEvent(song_, static_cast<uint32_t>(anchor_));
            cx::SelectRange(song_, static_cast<uint32_t>(anchor_), static_cast<uint32_t>(hit),
                            true);
        } else if (ctrl) {
            // Ctrl changes this one note and leaves the rest of the selection, and the note
            // becomes the anchor for a later Shift click.
            ToggleSelect(song_, static_cast<uint32_t>(hit));
            anchor_ = hit;
        } else if (!Events()[hit].Selected()) {
            // Reached when the clicked note is not yet selected. Pressing on a selected note
            // without modifiers leaves the selection whole, so that a group can be dragged by one
            // of its notes.
            DeselectAll(song_);
            SelectEvent(song_, static_cast<uint32_t>(hit));
            anchor_ = hit;
        }
        // Select is false because the selection was settled above; this call makes the note
        // current, sounds it and tells the other windows.
        SetCurrent(hit, false, true);
        const Event& e = Events()[hit];
        drag_.kind = Drag::Move;
        drag_.note = hit;
        // Remembers how far into the note the pointer took hold, so the note does not jump to put
        // its start under the pointer. A note at 480 pressed at 500 gives a grab of 20; moving to
        // 740 then yields 720 before snapping.
        drag_.grab = t - e.time;
        drag_.time = e.time;
        drag_.key = e.data1;
        drag_.value = e.value;
        drag_.velocity = e.data2;
        drag_.status = e.status;
        return;
    }
    if (mode_ == EditMode::Draw && InStaff(pos)) {
        const PitchChoice pitch = PitchAt(pos.y());
        // No pitch at this height means there is nothing to place, and the selection is left as it
        // was.
        if (pitch.primary < 0) return;
        DeselectAll(song_);
        const Track& track = song_.Current();
        const int percent = stepPercent ? stepPercent() : 100;
        // The 64-bit product keeps a long note times a large percentage from overflowing before
        // the division. A percentage below 1 counts as 1.
        const uint64_t length =
            uint64_t{NoteLengthTicks(song_.ticksPerBeat, drawDivisor_, options_.dotted != 0,
                                     options_.triplet != 0)} *
            static_cast<uint64_t>(std::max(percent, 1)) / 100u;
        drag_.kind = Drag::Place;
        drag_.time = Snapped(t);
        drag_.key = pitch.primary;
        // The stored value is one less than the length in ticks, which NoteStatus adds back for
        // display. 240 ticks at 50 percent give 120, stored as 119; a length that rounds down to 0
        // is raised to 1 and stored as 0.
        drag_.value = static_cast<uint32_t>(std::clamp<uint64_t>(length, 1, kOpenEnd) - 1);
        // The floor is 1 because MIDI takes a note-on with velocity 0 for a note-off.
        drag_.velocity = static_cast<uint8_t>(std::clamp<int>(options_.velocKey, 1, 127));
        // The channel goes into the low four bits of the status byte, so a track channel above 15
        // is replaced by 0 to keep it from spilling into the type bits.
        drag_.status = static_cast<uint8_t>(kTypeNote | (track.channel <= 15 ? track.channel : 0));
        // No event exists yet; FinishDrag inserts it. It does not ask whether the drag started, so
        // a plain click places a note too.
        drag_.note = -1;
        return;
    }
    // What is left is a press beside the notes, or outside the staff in Draw mode. It opens a
    // selection by range: by time alone when it begins above the staff, by time and pitch
    // otherwise. Ctrl keeps what was selected before.
    if (!ctrl) DeselectAll(song_);
    drag_.kind = pos.y() < geometry_.staffTop ? Drag::TimeRange : Drag::Rubber;
    viewport()->update();
}

void PianoRollView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (Playing()) return;
    const QPoint pos = event->position().toPoint();
    // Above the staff a right double click goes to the start of the measure under the pointer,
    // where the single press goes to the exact time.
    if (event->button() == Qt::RightButton && pos.y() < geometry_.staffTop) {
        const uint32_t at = static_cast<uint32_t>(std::max<int64_t>(0, TimeOfX(pos.x())));
        Notify(song_, SongChange::ForTime(ChangeKind::Position,
                                          MeasureStart(song_, MeasureOf(song_, at))));
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // A left double click above the staff begins a selection by whole measures. The release that
    // follows ends it, so without any movement the one measure under the pointer is taken.
    if (pos.y() < geometry_.staffTop) {
        if (!(event->modifiers() & Qt::ControlModifier)) DeselectAll(song_);
        drag_ = DragState{};
        drag_.kind = Drag::MeasureRange;
        drag_.press = drag_.to = pos;
        return;
    }
    if (runCommand) runCommand(CmdEventEdit);
}

void PianoRollView::UpdateDrag(const QPoint& pos) {
    // The outline's old rectangle must be taken before drag_ changes; the repaint at the end
    // covers old and new together, or traces of the old outline would stay on screen.
    const QRect before = DragRect();
    drag_.to = pos;
    // Once set, started stays set, so coming back near the press point does not cancel the drag.
    // The distance is across plus down: with a zone of 10, a move of 6 and 4 is enough.
    if (!drag_.started && (pos - drag_.press).manhattanLength() >= DragZone()) drag_.started = true;
    switch (drag_.kind) {
        case Drag::Move:
        case Drag::Place: {
            if (!drag_.started) break;
            const PitchChoice pitch = PitchAt(pos.y());
            // Off the staff the last key and time are kept but the outline disappears, and a
            // release there changes nothing. Coming back onto the staff resumes the drag.
            drag_.offStaff = !InStaff(pos) || pitch.primary < 0;
            if (drag_.offStaff) break;
            // Many staff positions may have no second pitch; the primary one then holds even while
            // the alternative is asked for.
            const int key =
                drag_.alternative && pitch.alternative >= 0 ? pitch.alternative : pitch.primary;
            // Compared before the key is stored, so the note sounds when its pitch changes and not
            // on each pixel of sideways movement.
            const bool changed = key != drag_.key;
            drag_.key = key;
            drag_.time = Snapped(TimeOfX(pos.x()) - drag_.grab);
            Event e{};
            DragReport(e);
            if (showStatus) showStatus(NoteStatus(e));
            if (changed && options_.soundIt && soundNote) soundNote(e);
            break;
        }
        case Drag::Resize: {
            const int64_t distance = TimeOfX(pos.x()) - drag_.time;
            // A pointer at or before the note's start keeps the last length, since a note cannot
            // end before it begins.
            if (distance <= 0) break;
            // Snapping rounds the length, not the end time, to multiples of the grid and stores
            // one less. With a grid of 60 a distance of 130 gives 130 - 10 - 1 = 119, and a
            // distance of 40 would give -1 and is raised to 59, one full grid step.
            if (options_.snap) {
                const int64_t grid = snapGrid_;
                drag_.value = static_cast<uint32_t>(
                    std::max<int64_t>(distance - distance % grid - 1, grid - 1));
            } else {
                drag_.value = static_cast<uint32_t>(std::max<int64_t>(distance, 1));
            }
            // A resize needs no minimum travel, unlike a move; DragReport and DragRect give
            // nothing until this flag is set.
            drag_.started = true;
            Event e{};
            DragReport(e);
            if (showStatus) showStatus(NoteStatus(e));
            break;
        }
        case Drag::Rubber:
        case Drag::TimeRange:
        case Drag::MeasureRange:
            // This part just describes the range in the status line. The selection itself is made
            // on release, by FinishDrag.
            if (showStatus) {
                const RollRange range = RangeOf(drag_, pos);
                const auto at = [this](uint32_t time) {
                    return QString::fromStdString(
                        FormatTime(song_, static_cast<int32_t>(time), true));
                };
                const NoteNames names = EditorNoteNames(song_, options_);
                const auto key = [&](int n) {
                    return n < 0 ? QString() : QString::fromStdString(FormatKey(song_, n, names));
                };
                if (pos.x() < 0 || pos.x() >= geometry_.width)
                    showStatus(QStringLiteral("Outside of Window"));
                else if (range.kind == RollRange::Kind::Band)
                    showStatus(QStringLiteral("Select from: %1 %2 to %3 %4")
                                   .arg(key(range.fromKey), at(range.fromTime), key(range.toKey),
                                        at(range.toTime)));
                else
                    showStatus(QStringLiteral("%1%2 to %3")
                                   .arg(range.kind == RollRange::Kind::Time
                                            ? QStringLiteral("Select Notes from: ")
                                            : QStringLiteral("Select Measures from: "),
                                        at(range.fromTime), at(range.toTime)));
            }
            break;
        default:
            break;
    }
    // The margin of 2 pixels covers the outline's pen. An empty rectangle on one side does no
    // harm, because united then returns the other.
    viewport()->update(before.united(DragRect()).adjusted(-2, -2, 2, 2));
}

void PianoRollView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    pointer_ = pos;
    // While a song plays a pending drag is not updated, and the move falls through to setting the
    // cursor shape.
    if (drag_.kind != Drag::None && !Playing()) {
        UpdateDrag(pos);
        return;
    }
    SetCursorFor(pos, event->modifiers());
    if (mode_ == EditMode::Draw && showStatus && !Playing()) {
        RollPointer at;
        if (!PointerReport(at)) {
            showStatus(QStringLiteral("Outside of Window"));
        } else {
            const NoteNames names = EditorNoteNames(song_, options_);
            showStatus(QStringLiteral("Time: %1,\tNote: %2")
                           .arg(QString::fromStdString(
                                    FormatTime(song_, static_cast<int32_t>(at.time), true)),
                                QString::fromStdString(FormatKey(song_, at.key, names))));
        }
    }
}

bool PianoRollView::viewportEvent(QEvent* event) {
    // Without this PointerReport would go on giving the last position after the mouse had left the
    // window.
    if (event->type() == QEvent::Leave) pointer_.reset();
    return QAbstractScrollArea::viewportEvent(event);
}

// Gives the key and snapped time that a press in Draw mode would use at the same spot. On false,
// out is left untouched.
bool PianoRollView::PointerReport(RollPointer& out) const {
    if (!pointer_ || !InStaff(*pointer_)) return false;
    const PitchChoice pitch = PitchAt(pointer_->y());
    if (pitch.primary < 0) return false;
    out.key = pitch.primary;
    out.time = Snapped(TimeOfX(pointer_->x()));
    return true;
}

// Describes the note as it would be if the button were released now, and returns false before the
// drag has started or while it is off the staff. A resize copies the stored event and replaces its
// length, so drag_.note must still be a valid index; move and place are built from drag_ alone.
bool PianoRollView::DragReport(Event& out) const {
    const bool noteDrag =
        drag_.kind == Drag::Move || drag_.kind == Drag::Place || drag_.kind == Drag::Resize;
    if (!noteDrag || !drag_.started || drag_.offStaff) return false;
    if (drag_.kind == Drag::Resize) {
        out = Events()[drag_.note];
        out.value = drag_.value;
        return true;
    }
    out = Event{drag_.time, drag_.status, static_cast<uint8_t>(drag_.key), drag_.velocity,
                0,          drag_.value};
    return true;
}

bool PianoRollView::RangeReport(RollRange& out) const {
    if (drag_.kind != Drag::Rubber && drag_.kind != Drag::TimeRange &&
        drag_.kind != Drag::MeasureRange)
        return false;
    out = RangeOf(drag_, drag_.to);
    return true;
}

void PianoRollView::SetCursorFor(const QPoint& pos, Qt::KeyboardModifiers mods) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    const bool onNote = InStaff(pos) && NoteAt(pos) >= 0;
    // This must stay the same test as in mousePressEvent, or the cursor would promise a resize
    // where a press does something else.
    if (mode_ == EditMode::Select && SelectionCount(song_) == 1) {
        const Event& e = Events()[FirstSelected(song_)];
        const QRect r = NoteRect(e);
        if (IsNote(e) && pos.x() >= r.right() && pos.x() <= r.right() + DragZone() &&
            pos.y() >= r.top() && pos.y() <= r.bottom())
            shape = Qt::SizeHorCursor;
    }
    if (shape == Qt::ArrowCursor) {
        // With Shift or Ctrl held a click is about changing the selection, so the hand that stands
        // for dragging is not shown.
        if (mode_ == EditMode::Select && onNote &&
            !(mods & (Qt::ShiftModifier | Qt::ControlModifier)))
            shape = Qt::OpenHandCursor;
        else if (mode_ == EditMode::Draw)
            shape = onNote ? Qt::OpenHandCursor : InStaff(pos) ? Qt::CrossCursor : Qt::ArrowCursor;
        else if (mode_ == EditMode::Erase && InStaff(pos))
            shape = onNote ? Qt::PointingHandCursor : Qt::CrossCursor;
    }
    viewport()->setCursor(shape);
}

RollRange PianoRollView::RangeOf(const DragState& d, const QPoint& to) const {
    RollRange range;
    range.kind = d.kind == Drag::Rubber         ? RollRange::Kind::Band
                 : d.kind == Drag::MeasureRange ? RollRange::Kind::Measures
                                                : RollRange::Kind::Time;
    // Limits times to the song's range before the cast; a point left of time zero would otherwise
    // wrap to a huge unsigned value.
    const auto timeAt = [this](int x) {
        return static_cast<uint32_t>(std::clamp<int64_t>(TimeOfX(x), 0, kOpenEnd));
    };
    const int left = std::min(d.press.x(), to.x()), right = std::max(d.press.x(), to.x());
    range.fromTime = timeAt(left);
    range.toTime = timeAt(right);
    // Widens both ends to whole measures, the last tick being one before the next measure. In 4/4
    // at 480 ticks a beat, 2000 to 4000 becomes 1920 to 5759.
    if (range.kind == RollRange::Kind::Measures) {
        range.fromTime = MeasureStart(song_, MeasureOf(song_, range.fromTime));
        range.toTime = MeasureStart(song_, MeasureOf(song_, range.toTime) + 1) - 1;
    }
    // A band keeps its ends in the order of dragging, press point first, so the status reads the
    // way the mouse went. SelectRange puts them in order itself. The heights are held inside the
    // staff so that PitchAt has a position to read.
    if (range.kind == RollRange::Kind::Band) {
        range.fromTime = timeAt(d.press.x());
        range.toTime = timeAt(to.x());
        range.fromKey =
            PitchAt(std::clamp(d.press.y(), geometry_.staffTop, geometry_.staffBottom - 1)).primary;
        range.toKey =
            PitchAt(std::clamp(to.y(), geometry_.staffTop, geometry_.staffBottom - 1)).primary;
    }
    return range;
}

void PianoRollView::SelectRange(const DragState& d, const QPoint& to) {
    const RollRange range = RangeOf(d, to);
    MatchRanges ranges;
    ranges.type = kTypeNote;
    // Full pitch and second-value ranges are the starting point, so a selection by time or
    // measures takes notes of any pitch.
    ranges.lowValue = 0;
    ranges.highValue = 127;
    ranges.lowValue2 = 0;
    ranges.highValue2 = 127;
    ranges.fromTime = std::min(range.fromTime, range.toTime);
    ranges.toTime = std::max(range.fromTime, range.toTime);
    if (d.kind == Drag::Rubber) {
        const PitchChoice a =
            PitchAt(std::clamp(d.press.y(), geometry_.staffTop, geometry_.staffBottom - 1));
        const PitchChoice b =
            PitchAt(std::clamp(to.y(), geometry_.staffTop, geometry_.staffBottom - 1));
        // Each position stands for its note and its alternative; the band takes in both.
        const auto low = [](const PitchChoice& c) {
            // A missing alternative is negative and would win the minimum, hence the separate
            // case. Positions of 60 with alternative 61 and 64 with none give a band of 60 to 64.
            // Where there is no pitch at all, the band is left open on that side.
            return c.primary < 0       ? 0
                   : c.alternative < 0 ? c.primary
                                       : std::min(c.primary, c.alternative);
        };
        const auto high = [](const PitchChoice& c) {
            return c.primary < 0 ? 127 : std::max(c.primary, c.alternative);
        };
        ranges.lowValue = std::min(low(a), low(b));
        ranges.highValue = std::max(high(a), high(b));
    }
    SelectMatching(song_, ranges);
    // The first selected event becomes the anchor for a later Shift click. When nothing is
    // selected, the old anchor and current note remain.
    if (SelectionCount(song_) > 0) {
        const int64_t first = FirstSelected(song_);
        anchor_ = first;
        SetCurrent(first, false, true);
    }
    viewport()->update();
}

void PianoRollView::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing the right button after switching pitches must not end the drag.
    if (event->button() != Qt::LeftButton) return;
    FinishDrag(event->position().toPoint());
}

void PianoRollView::FinishDrag(const QPoint& pos) {
    // The state is copied and cleared before any edit, so whatever repaints or reads drag_ during
    // the command finds no drag in progress. If playback began meanwhile, the gesture is dropped
    // without a change.
    const DragState d = drag_;
    drag_ = DragState{};
    viewport()->update();
    if (Playing()) return;
    switch (d.kind) {
        case Drag::Move: {
            // The index is checked again because the track may have changed since the press.
            if (!d.started || d.offStaff || d.note < 0 || d.note >= EventCount()) break;
            const Event note = Events()[d.note];
            // Back at its old time and pitch, the note needs no command.
            if (note.time == d.time && note.data1 == d.key) break;
            // A group moves by the offset of the dragged note, expressed as a new time for its
            // first event. First at 960, note dragged from 1440 to 1680: 960 + 1680 - 1440 = 1200.
            // The sum is signed 64-bit so that a move to the left can fall below zero and be
            // clamped.
            if (SelectionCount(song_) > 1) {
                GroupEdit edit;
                const int64_t first = Events()[FirstSelected(song_)].time;
                edit.firstTime = static_cast<uint32_t>(
                    std::clamp<int64_t>(first + int64_t{d.time} - note.time, 0, kOpenEnd));
                edit.transpose = d.key - note.data1;
                ApplyGroupEdit(song_, edit);
                Repaint();
            } else {
                EditedEvent moved{note, std::nullopt};
                moved.event.time = d.time;
                moved.event.data1 = static_cast<uint8_t>(d.key);
                ChangeEvent(song_, static_cast<uint32_t>(d.note), moved, options_.relStart != 0);
            }
            break;
        }
        case Drag::Place: {
            if (d.offStaff) break;
            const EditedEvent placed{
                Event{d.time, d.status, static_cast<uint8_t>(d.key), d.velocity, 0, d.value},
                std::nullopt};
            if (options_.soundIt && soundNote) soundNote(placed.event);
            InsertNewEvent(song_, placed, -1);
            break;
        }
        case Drag::Resize: {
            if (!d.started || d.note < 0 || d.note >= EventCount()) break;
            EditedEvent sized{Events()[d.note], std::nullopt};
            if (sized.event.value == d.value) break;
            sized.event.value = d.value;
            ChangeEvent(song_, static_cast<uint32_t>(d.note), sized, false);
            break;
        }
        case Drag::Erase:
            // The note goes only if the button is released on it; sliding off first cancels the
            // deletion with a beep.
            if (NoteAt(pos) == d.note)
                DeleteSelectedEvents(song_);
            else
                QApplication::beep();
            armed_ = -1;
            break;
        case Drag::Rubber:
        case Drag::TimeRange:
        case Drag::MeasureRange:
            SelectRange(d, pos);
            break;
        default:
            break;
    }
    // Puts the selection back into the status line, where the drag had been writing its own text.
    ReportSelection();
}

}  // namespace cx::ui
