/*
 * Draws the track-and-measure grid and turns mouse and key input into a section of the song.
 * Presses and key moves set an anchor cell. Drags, Shift clicks and Shift keys then go through
 * ExtendTo, which spans anchor to current cell, writes From and To into the song and passes track
 * selection to the host. Scroll bar values are the left measure and top track, so geometry, hit
 * testing and painting all start from them. The quiet_ flag separates scrolling that must announce
 * a new song position from scrolling that must not.
 */
#include "ui/songview/song_grid_view.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "song/host.h"
#include "song/song.h"
#include "ui/controls/bevel.h"
#include "ui/controls/shared_fonts.h"
#include "ui/controls/symbol_glyphs.h"
#include "ui/frame/qt_text.h"
#include "ui/songview/song_cells.h"

namespace cx::ui {

namespace {

// The constructor measures these four glyphs to size a cell, so a symbol that CellSymbol can
// return but that is absent here could be wider than its cell.
constexpr char kCellSymbols[] = {'u', 'w', 'n', 'o'};

// The right edges of the "#" and "Name" columns, where their separators run.
int NumberColumnEdge() {
    // Half a character of gap follows the three-character field in which the track number is
    // right-aligned: at a character width of 8 the edge is at 28 and the text ends at 24.
    return 3 * CharWidth() + CharWidth() / 2;
}
int NameColumnEdge() {
    return 20 * CharWidth() + CharWidth() / 2;
}

}  // namespace

// Song and host are kept as references, so both must outlive the view. The timer is a child object
// and is deleted with it.
SongGridView::SongGridView(Song& song, SongGridHost& host, QWidget* parent)
    : QAbstractScrollArea(parent), song_(song), host_(host) {
    setObjectName(QStringLiteral("CXSongViewGrid"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setFont(BoldFont());
    viewport()->setFont(BoldFont());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    int widest = 0;
    for (const char symbol : kCellSymbols)
        widest = std::max(widest,
                          SymbolGlyphWidth(GlyphForSymbolChar(static_cast<unsigned char>(symbol))));
    // Every cell has the same width, the widest glyph plus one character, so x and measure convert
    // by a single multiplication or division.
    cellWidth_ = widest + CharWidth();
    autoscroll_ = new QTimer(this);
    autoscroll_->setInterval(kAutoscrollMs);
    connect(autoscroll_, &QTimer::timeout, this, &SongGridView::AutoscrollStep);
}

// ---- geometry

int SongGridView::RowHeight() const {
    return LineHeight() + 2;
}

int SongGridView::AreaLeft() const {
    // Meets NameColumnEdge when the character width is even (8 gives 164 for both) and lies one
    // pixel to its right when it is odd (7 gives 144 against 143).
    return 21 * CharWidth() - CharWidth() / 2;
}

int SongGridView::LeftMeasure() const {
    return horizontalScrollBar()->value();
}

int SongGridView::TopTrack() const {
    return verticalScrollBar()->value();
}

int SongGridView::VisibleMeasures() const {
    const int area = viewport()->width() - AreaLeft();
    // Rounds up so that a partly visible last measure is painted too: an area of 100 with cells of
    // 16 gives 7. Scrolling decisions round down instead, to count whole cells only.
    return area > 0 ? (area + cellWidth_ - 1) / cellWidth_ : 0;
}

int SongGridView::VisibleRows() const {
    // One row height is taken off for the header, and a partial row at the bottom is not counted:
    // a height of 200 with rows of 18 gives 10.
    return std::max(0, (viewport()->height() - RowHeight()) / RowHeight());
}

QPoint SongGridView::CellCentre(int track, int measure) const {
    // A negative measure gives a point inside the Name column, one character left of its edge.
    const int x = measure < 0
                      ? NameColumnEdge() - CharWidth()
                      : AreaLeft() + (measure - LeftMeasure()) * cellWidth_ + cellWidth_ / 2;
    // Row 0 is the header, so the top track sits in row 1.
    const int row = track < 0 ? 0 : track - TopTrack() + 1;
    return QPoint(x, row * RowHeight() + RowHeight() / 2);
}

int SongGridView::TrackAt(int y) const {
    if (y < RowHeight()) return -1;
    // The result can lie past the last track when y is below the rows, so callers compare it with
    // trackCount or clamp it.
    return TopTrack() + y / RowHeight() - 1;
}

int SongGridView::MeasureAt(int x) const {
    // The boundary pixel itself belongs to the columns, which is why callers that want the first
    // cell use AreaLeft() + 1.
    if (x <= AreaLeft()) return -1;
    return LeftMeasure() + (x - AreaLeft()) / cellWidth_;
}

void SongGridView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateHorizontalRange();
    UpdateVerticalRange();
}

// ---- the change notices

void SongGridView::TrackChanged(int track) {
    // An edit to one track can move the end of the song, so the scroll range is refreshed along
    // with the row.
    UpdateHorizontalRange();
    RepaintRow(track);
}

void SongGridView::SongChanged() {
    UpdateHorizontalRange();
    UpdateVerticalRange();
    viewport()->update();
}

void SongGridView::RedrawAll() {
    UpdateHorizontalRange();
    viewport()->update();
}

void SongGridView::TrackSelectionChanged(int track) {
    RepaintRow(track);
}

void SongGridView::FromToChanged() {
    RepaintMeasureArea();
}

void SongGridView::PlayProgress(int32_t time) {
    const int left = LeftMeasure();
    const auto headerCell = [&](int measure) {
        return QRect(AreaLeft() + (measure - LeftMeasure()) * cellWidth_, 0, cellWidth_,
                     RowHeight());
    };
    // A negative time removes the marker: its header cell is repainted while marker_ still tells
    // where it was.
    if (time < 0) {
        if (marker_ >= 0) viewport()->update(headerCell(marker_));
        marker_ = -1;
        return;
    }
    const int measure = MeasureOf(song_, static_cast<uint32_t>(time));
    // Progress within the same measure changes nothing on screen, so it costs no repaint.
    if (measure == marker_) return;
    if (marker_ >= 0) viewport()->update(headerCell(marker_));
    marker_ = measure;
    const int whole = std::max(1, (viewport()->width() - AreaLeft()) / cellWidth_);
    // The view turns a page when playback leaves the whole cells in sight: with left measure 10
    // and 8 whole cells, 10 to 17 stay put and 18 becomes the new left measure. A jump backwards
    // is handled the same way.
    if (measure < left || measure >= left + whole)
        ScrollQuietly(measure);
    else
        viewport()->update(headerCell(measure));
}

void SongGridView::Position(uint32_t time) {
    const int measure = MeasureOf(song_, time);
    const int whole = std::max(1, (viewport()->width() - AreaLeft()) / cellWidth_);
    if (measure < LeftMeasure() || measure >= LeftMeasure() + whole) ScrollQuietly(measure);
}

// ---- scrolling

void SongGridView::UpdateHorizontalRange() {
    QScrollBar* bar = horizontalScrollBar();
    // Shrinking the range can clamp the bar's value, which reaches scrollContentsBy. Without the
    // flag, that would announce a song position nobody chose.
    quiet_ = true;
    bar->setRange(0, std::max(0, SongEndMeasure(song_) - 1));
    bar->setSingleStep(1);
    // At least 1 even when the viewport is narrower than the columns and the division gives zero
    // or less.
    bar->setPageStep(std::max(1, (viewport()->width() - AreaLeft() - 1) / cellWidth_));
    quiet_ = false;
}

void SongGridView::UpdateVerticalRange() {
    QScrollBar* bar = verticalScrollBar();
    quiet_ = true;
    // The top row always holds a track of the song: a smaller song opened while scrolled down
    // would otherwise leave the view on the empty slot after its last track, showing no rows.
    bar->setRange(0, std::max(0, song_.trackCount - 1));
    bar->setSingleStep(1);
    // A page is two rows short of the visible count, so some rows stay in sight across a page
    // step.
    bar->setPageStep(std::max(1, VisibleRows() - 2));
    quiet_ = false;
}

void SongGridView::scrollContentsBy(int dx, int) {
    // Repaints everything instead of shifting pixels, because the header row and the left columns
    // stay in place while the cells move. A vertical scroll arrives with dx 0 and therefore sends
    // no position.
    viewport()->update();
    // Scrolling by hand moves the song position to the new left measure; following playback
    // or a position from elsewhere does not.
    if (dx != 0 && !quiet_)
        Notify(song_,
               SongChange::ForTime(ChangeKind::Position, MeasureStart(song_, LeftMeasure())));
}

void SongGridView::ScrollBy(int measures, int tracks) {
    // The bar clamps the value to its range. At either end the value stays the same, so
    // scrollContentsBy is not called and no position is sent.
    if (measures != 0) horizontalScrollBar()->setValue(LeftMeasure() + measures);
    if (tracks != 0) verticalScrollBar()->setValue(TopTrack() + tracks);
}

void SongGridView::ScrollQuietly(int leftMeasure) {
    quiet_ = true;
    horizontalScrollBar()->setValue(leftMeasure);
    quiet_ = false;
    // Needed even though scrolling repaints: if the bar is already at its limit the value does not
    // change, and PlayProgress relies on this call to show the moved marker.
    viewport()->update();
}

void SongGridView::EnsureCellVisible(int measure, int track) {
    const int whole = std::max(1, (viewport()->width() - AreaLeft()) / cellWidth_);
    // Scrolls by the least amount that brings the cell in. With left measure 10 and 8 whole cells,
    // measure 20 scrolls by 20 - 10 - 8 + 1 = 3, leaving 13 to 20 in sight. It goes through
    // ScrollBy, so a horizontal move also changes the song position.
    if (measure < LeftMeasure())
        ScrollBy(measure - LeftMeasure(), 0);
    else if (measure >= LeftMeasure() + whole)
        ScrollBy(measure - LeftMeasure() - whole + 1, 0);
    const int rows = std::max(1, VisibleRows());
    if (track < TopTrack())
        ScrollBy(0, track - TopTrack());
    else if (track >= TopTrack() + rows)
        ScrollBy(0, track - TopTrack() - rows + 1);
}

void SongGridView::RepaintRow(int track) {
    const int row = track - TopTrack() + 1;
    // Tracks scrolled off above the top would map onto the header or a negative row.
    if (row < 1) return;
    viewport()->update(QRect(0, row * RowHeight(), viewport()->width(), RowHeight()));
}

void SongGridView::RepaintMeasureArea() {
    viewport()->update(
        QRect(AreaLeft(), 0, viewport()->width() - AreaLeft(), viewport()->height()));
}

// ---- choosing the section

bool SongGridView::AnySelected() const {
    // Ctrl and Shift only modify a selection that exists; when this returns false, the input is
    // handled as a plain press or move.
    for (int t = 0; t < song_.trackCount; ++t)
        if (song_.tracks[static_cast<size_t>(t)].selected) return true;
    return false;
}

void SongGridView::SetFromTo(uint32_t from, uint32_t to, bool always) {
    // Drags pass false for `always`, so a pointer moving within one measure does not notify the
    // song's listeners each time. Presses pass true and notify even when the values are unchanged.
    if (!always && from == song_.fromTime && to == song_.toTime) return;
    // Both times are stored before the notice goes out, so a listener that reads the song sees the
    // new section.
    song_.fromTime = from;
    song_.toTime = to;
    Notify(song_, SongChange::Of(ChangeKind::FromTo));
    RepaintMeasureArea();
}

void SongGridView::SelectTracks(int first, int last) {
    host_.SelectTracks(first, last);
    viewport()->update();
}

void SongGridView::PressInArea(int measure, int track, Qt::KeyboardModifiers mods) {
    if (track >= 0) {
        // Toggling leaves From, To and the anchor alone and starts no drag.
        if ((mods & Qt::ControlModifier) && AnySelected()) {
            host_.ToggleTrack(track);
            return;
        }
        SetFromTo(MeasureStart(song_, measure), MeasureLastTick(song_, measure), true);
        SelectTracks(track, track);
        drag_ = Drag::Rectangle;
    } else {
        // A press on a measure number takes that measure across all tracks, and the drag that
        // follows changes only the time range.
        SetFromTo(MeasureStart(song_, measure), MeasureLastTick(song_, measure), true);
        SelectTracks(0, song_.trackCount - 1);
        drag_ = Drag::Measures;
    }
    anchorMeasure_ = lastMeasure_ = measure;
    // A header press has track -1. It is stored as 0 so that a later Shift click or arrow key
    // starts from a real row.
    anchorTrack_ = lastTrack_ = std::max(track, 0);
}

void SongGridView::PressInColumns(int track, Qt::KeyboardModifiers mods) {
    if (track < 0) {
        // The "#" and "Name" headers select the whole song, from 0 to the open end on every track,
        // and begin no drag.
        SetFromTo(0, kOpenEnd, true);
        SelectTracks(0, song_.trackCount - 1);
        return;
    }
    if ((mods & Qt::ControlModifier) && AnySelected()) {
        host_.ToggleTrack(track);
        return;
    }
    // A press on a track's number or name takes its full length. The drag then covers rows only,
    // so the anchor measure is left untouched.
    SetFromTo(0, kOpenEnd, true);
    SelectTracks(track, track);
    drag_ = Drag::Rows;
    anchorTrack_ = lastTrack_ = track;
}

void SongGridView::ExtendMeasures(int measure) {
    // The anchor stays put whichever way the pointer goes: anchor 5 and pointer 2 give the start
    // of measure 2 to the last tick of measure 5.
    const int first = std::min(measure, anchorMeasure_);
    const int last = std::max(measure, anchorMeasure_);
    SetFromTo(MeasureStart(song_, first), MeasureLastTick(song_, last), false);
    RepaintMeasureArea();
}

void SongGridView::ExtendTo(int measure, int track) {
    // A pointer left of the cells reports -1, which counts as the first measure of the song.
    measure = std::max(measure, 0);
    // Over the header or below the last track the selection stays as it was, while the measures
    // can still follow the pointer.
    const bool validTrack = track >= 0 && track < song_.trackCount;
    switch (drag_) {
        case Drag::Rows:
            if (validTrack && track != lastTrack_) {
                SelectTracks(anchorTrack_, track);
                lastTrack_ = track;
            }
            break;
        case Drag::Measures:
            ExtendMeasures(measure);
            lastMeasure_ = measure;
            break;
        case Drag::Rectangle:
            // Mouse moves inside the same cell end here, sparing the host a repeated selection
            // request.
            if (measure == lastMeasure_ && track == lastTrack_) break;
            ExtendMeasures(measure);
            if (validTrack) SelectTracks(anchorTrack_, track);
            lastMeasure_ = measure;
            // May be a row outside the song. Storing it makes the return to a valid row count as a
            // change, and MoveCell clamps it before use.
            lastTrack_ = track;
            break;
        case Drag::None:
            break;
    }
}

void SongGridView::MoveCell(int measures, int tracks, bool extend) {
    if (host_.SongPlaying() || song_.trackCount == 0) return;
    // A last measure of -1 counts as 0, so in a fresh view the first Right key lands on measure 1,
    // counted from 0. The upper limit is the measure holding the song's end.
    const int measure =
        std::clamp(std::max(lastMeasure_, 0) + measures, 0, std::max(0, SongEndMeasure(song_)));
    const int track = std::clamp(std::max(lastTrack_, 0) + tracks, 0, song_.trackCount - 1);
    if (extend && AnySelected()) {
        // Borrows the rectangle drag so that ExtendTo grows both measures and tracks. It is reset
        // at once because no button is held that would end it.
        drag_ = Drag::Rectangle;
        lastMeasure_ = lastTrack_ = -1;  // the keys always say where the rectangle ends
        ExtendTo(measure, track);
        drag_ = Drag::None;
    } else {
        PressInArea(measure, track, Qt::NoModifier);
        // PressInArea has just started a drag; left on, a later mouse move with the left button
        // down could extend from it.
        drag_ = Drag::None;
    }
    EnsureCellVisible(measure, track);
}

// ---- mouse and keys

void SongGridView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    // The section is frozen during playback, though the click still gives the grid the keyboard
    // focus.
    if (host_.SongPlaying()) return;
    const QPoint at = event->position().toPoint();
    const int track = TrackAt(at.y());
    const int measure = MeasureAt(at.x());
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (event->button() == Qt::RightButton) {
        // A plain right click on a measure number moves the song position there. No right click
        // alters the section, and one made while another button is held does nothing.
        if (track < 0 && measure >= 0 && mods == Qt::NoModifier &&
            event->buttons() == Qt::RightButton)
            Notify(song_, SongChange::ForTime(ChangeKind::Position, MeasureStart(song_, measure)));
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    pointer_ = at;
    if ((mods & Qt::ShiftModifier) && AnySelected()) {
        if (drag_ == Drag::None) drag_ = Drag::Rectangle;
        // Clears the remembered cell so that the same-cell test in ExtendTo cannot skip this
        // click.
        lastMeasure_ = lastTrack_ = -1;
        // Clicks outside the cells are pulled in: the columns count as the left visible measure,
        // the header as track 0, and the space below the rows as the last track.
        ExtendTo(std::max(measure, LeftMeasure()),
                 std::clamp(track, 0, std::max(0, song_.trackCount - 1)));
        return;
    }
    if (track >= song_.trackCount) {
        // A click below the last track deselects all tracks but keeps From and To.
        SelectTracks(-1, -1);
        return;
    }
    if (measure >= 0)
        PressInArea(measure, track, mods);
    else
        PressInColumns(track, mods);
}

void SongGridView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::None || !(event->buttons() & Qt::LeftButton)) return;
    pointer_ = event->position().toPoint();
    const QRect view = viewport()->rect();
    const bool insideX = pointer_.x() > AreaLeft() && pointer_.x() < view.right();
    const bool insideY = pointer_.y() >= RowHeight() && pointer_.y() < view.bottom();
    // Only the axis a drag can extend is tested, so dragging rows sideways out of the view does
    // not start the timer.
    const bool inside = drag_ == Drag::Rows       ? insideY
                        : drag_ == Drag::Measures ? insideX
                                                  : insideX && insideY;
    // Inside, each move extends the section directly. Outside, the timer takes over, so scrolling
    // goes on while the pointer rests beyond the edge.
    if (inside) {
        autoscroll_->stop();
        ExtendTo(MeasureAt(pointer_.x()), TrackAt(pointer_.y()));
    } else if (!autoscroll_->isActive()) {
        autoscroll_->start();
    }
}

void SongGridView::AutoscrollStep() {
    if (drag_ == Drag::None) {
        autoscroll_->stop();
        return;
    }
    const QRect view = viewport()->rect();
    int dx = 0, dy = 0;
    // Each axis scrolls by one step per tick, and only if this kind of drag uses it. The edge
    // tests mirror those in mouseMoveEvent.
    if (drag_ != Drag::Rows)
        dx = pointer_.x() <= AreaLeft() ? -1 : pointer_.x() >= view.right() ? 1 : 0;
    if (drag_ != Drag::Measures)
        dy = pointer_.y() < RowHeight() ? -1 : pointer_.y() >= view.bottom() ? 1 : 0;
    ScrollBy(dx, dy);
    // The drag reaches the cell at the edge nearest the pointer.
    const int x =
        std::clamp(pointer_.x(), AreaLeft() + 1, std::max(AreaLeft() + 1, view.right() - 1));
    // Keeping y at or below the first row means TrackAt returns the top track here, not the
    // header's -1.
    const int y = std::clamp(pointer_.y(), RowHeight(), std::max(RowHeight(), view.bottom() - 1));
    const int track = std::min(TrackAt(y), song_.trackCount - 1);
    // Runs after ScrollBy, so MeasureAt and TrackAt already use the new scroll values and the
    // section takes in the cell just revealed.
    ExtendTo(MeasureAt(x), track);
}

void SongGridView::StopDrag() {
    // Anchor and last cell survive, so a Shift click or Shift key after the release continues from
    // the same corner.
    autoscroll_->stop();
    drag_ = Drag::None;
}

void SongGridView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) StopDrag();
}

void SongGridView::focusOutEvent(QFocusEvent* event) {
    // If the focus goes elsewhere in mid-drag, the timer must not keep scrolling and extending the
    // section.
    StopDrag();
    QAbstractScrollArea::focusOutEvent(event);
}

void SongGridView::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
        case Qt::Key_Left:
            MoveCell(-1, 0, shift);
            return;
        case Qt::Key_Right:
            MoveCell(1, 0, shift);
            return;
        case Qt::Key_Up:
            MoveCell(0, -1, shift);
            return;
        case Qt::Key_Down:
            MoveCell(0, 1, shift);
            return;
        case Qt::Key_Home:
            // Steps back by exactly the current measure number, which lands on 0.
            MoveCell(-std::max(lastMeasure_, 0), 0, shift);
            return;
        case Qt::Key_End:
            // Deliberately overshoots and lets MoveCell clamp: from measure 5 in a song ending in
            // 40, the target 45 becomes 40.
            MoveCell(SongEndMeasure(song_), 0, shift);
            return;
        case Qt::Key_PageUp:
            // Paging only scrolls the rows; the section and the current cell stay where they are.
            ScrollBy(0, -verticalScrollBar()->pageStep());
            return;
        case Qt::Key_PageDown:
            ScrollBy(0, verticalScrollBar()->pageStep());
            return;
        default:
            break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void SongGridView::changeEvent(QEvent* event) {
    // Cached glyphs are drawn in a given ink at a given row height, so a change of palette or font
    // calls for drawing them afresh.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        glyphs_.clear();
    QAbstractScrollArea::changeEvent(event);
}

// ---- painting

const QPixmap& SongGridView::Glyph(char symbol, const QColor& ink) {
    // The symbol sits above the 32 bits of the colour: 'u' (0x75) in opaque black gives
    // 0x75FF000000. The same symbol in two inks therefore has two entries.
    const quint64 key = (quint64{static_cast<unsigned char>(symbol)} << 32) | ink.rgba();
    auto found = glyphs_.find(key);
    if (found != glyphs_.end()) return *found;
    const qreal ratio = devicePixelRatioF();
    // Allocated in device pixels, then given the ratio so that drawing uses logical coordinates:
    // at ratio 2 a 16 by 18 cell has a 32 by 36 pixmap.
    QPixmap pixmap(QSize(cellWidth_, RowHeight()) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    DrawSymbolGlyph(painter, GlyphForSymbolChar(static_cast<unsigned char>(symbol)),
                    QRect(0, 0, cellWidth_, RowHeight()), ink);
    // Painting has to finish before the pixmap is copied into the cache.
    painter.end();
    // The reference points into the hash and may dangle after the next insertion or clear, so it
    // should be used at once, as PaintRows does.
    return *glyphs_.insert(key, pixmap);
}

void SongGridView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const QRect dirty = event->rect();
    painter.fillRect(dirty, colours.color(QPalette::Base));
    painter.setFont(BoldFont());
    const int first = LeftMeasure();
    const int count = VisibleMeasures();
    // Rows come first, then the header, with the separators over both and the marker last.
    PaintRows(painter, dirty, first, count);
    if (dirty.top() < RowHeight()) PaintHeader(painter, first, count);

    // The separators in the text colour: black on a light desktop, light on a dark one.
    const QColor line = colours.color(QPalette::Text);
    const int height = viewport()->height();
    painter.fillRect(QRect(0, RowHeight() - 1, viewport()->width(), 1), line);
    painter.fillRect(QRect(NumberColumnEdge(), 0, 1, height), line);
    painter.fillRect(QRect(NameColumnEdge(), 0, 1, height), line);
    for (int k = 0; k <= count; ++k)
        painter.fillRect(QRect(AreaLeft() + k * cellWidth_, RowHeight(), 1, height), line);

    // XOR with white inverts what is already there, so the header must have been painted afresh
    // beneath it. That is why PlayProgress only invalidates cells and never draws. The rectangle
    // leaves out the separator pixels at its left and bottom.
    if (marker_ >= first && marker_ < first + count) {
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(QRect(AreaLeft() + (marker_ - first) * cellWidth_ + 1, 0, cellWidth_ - 1,
                               RowHeight() - 1),
                         Qt::white);
    }
}

void SongGridView::PaintHeader(QPainter& painter, int first, int count) {
    const QPalette& colours = palette();
    const QColor light = colours.color(QPalette::Light);
    const QColor dark = colours.color(QPalette::Dark);
    const int cw = CharWidth();
    const int height = RowHeight() - 1;
    const auto raised = [&](const QRect& cell) {
        painter.fillRect(cell, colours.color(QPalette::Button));
        DrawBevel(painter, cell, light, dark, false);
    };
    painter.setPen(colours.color(QPalette::ButtonText));
    raised(QRect(0, 0, NumberColumnEdge(), height));
    painter.drawText(QRect(0, 0, 3 * cw, height), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("#"));
    raised(QRect(NumberColumnEdge(), 0, NameColumnEdge() - NumberColumnEdge(), height));
    painter.drawText(QRect(4 * cw, 0, 16 * cw, height), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Name"));
    // Four measures to a numbered cell, from the first multiple of four in sight.
    const int end = first + count;
    int measure = first;
    // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
    const int aligned = (first + 3) / 4 * 4;
    if (aligned > first) {
        // Measures before the first multiple share one cell without a number. With first at 5 it
        // spans 5, 6 and 7, or fewer if the view ends sooner.
        raised(QRect(AreaLeft(), 0, (std::min(aligned, end) - first) * cellWidth_, height));
        measure = aligned;
    }
    for (; measure < end; measure += 4) {
        const QRect cell(AreaLeft() + (measure - first) * cellWidth_, 0, 4 * cellWidth_, height);
        raised(cell);
        painter.setPen(colours.color(QPalette::ButtonText));
        painter.drawText(cell.adjusted(cw / 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::number(measure + song_.timeSigMap.measureBase));
    }
}

void SongGridView::PaintRows(QPainter& painter, const QRect& dirty, int first, int count) {
    const QPalette& colours = palette();
    const QColor light = colours.color(QPalette::Light);
    const QColor dark = colours.color(QPalette::Dark);
    const QColor ink = colours.color(QPalette::Text);
    const int cw = CharWidth();
    const int rh = RowHeight();
    // The start of each measure in sight, once for all rows.
    std::vector<uint8_t> inTime(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const uint32_t start = MeasureStart(song_, first + k);
        // A measure counts by its start tick, with both ends included. If From lies in the middle
        // of a measure, that measure is drawn as outside the section.
        inTime[static_cast<size_t>(k)] = start >= song_.fromTime && start <= song_.toTime;
    }
    // Only rows touched by the dirty rectangle are drawn, never row 0, which is the header. A top
    // of 40 with rows of 18 starts at row 2, whose y is 36.
    const int firstRow = std::max(1, dirty.top() / rh);
    const int lastRow = dirty.bottom() / rh;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int track = TopTrack() + row - 1;
        const int y = row * rh;
        const QRect number(0, y, NumberColumnEdge(), rh);
        const QRect name(NumberColumnEdge(), y, NameColumnEdge() - NumberColumnEdge(), rh);
        for (const QRect& cell : {number, name}) {
            painter.fillRect(cell, colours.color(QPalette::Button));
            DrawBevel(painter, cell, light, dark, false);
        }
        // Rows past the last track keep their empty number and name cells but get no text or
        // glyphs.
        if (track >= song_.trackCount) continue;
        const Track& t = song_.tracks[static_cast<size_t>(track)];
        painter.setPen(colours.color(QPalette::ButtonText));
        painter.drawText(QRect(0, y, 3 * cw, rh), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(track));
        painter.save();
        // Clips a long name to its column; the restore below lifts the clip again so that the
        // glyphs can be drawn.
        painter.setClipRect(name.adjusted(1, 1, -1, -1));
        painter.drawText(QRect(4 * cw, y, 16 * cw, rh), Qt::AlignLeft | Qt::AlignVCenter,
                         FromSongText(t.name));
        painter.restore();
        const bool selected = t.selected != 0;
        for (int k = 0; k < count; ++k) {
            const char symbol =
                CellSymbol(CellHasEvents(t, first + k), selected && inTime[static_cast<size_t>(k)]);
            painter.drawPixmap(AreaLeft() + k * cellWidth_, y, Glyph(symbol, ink));
        }
    }
}

}  // namespace cx::ui
