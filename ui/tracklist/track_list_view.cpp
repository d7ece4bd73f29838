/*
 * Draws the track rows and turns mouse and keys into selection changes, commands and cell edits.
 * selection_ is the working copy of the selection: user actions change it, then
 * UserChangedSelection writes it to the tracks' selected flags and sends notices, while Rebuild
 * goes the other way and loads it from those flags. EditCell places one shared edit box over a
 * cell, and CloseEditBox hides it and lets Commit apply the text to the selected tracks. Since
 * Commit reads the selection when it runs, an open box has to be closed before the selection
 * changes.
 */
#include "ui/tracklist/track_list_view.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "patches/patch_names.h"
#include "song/host.h"
#include "song/song.h"
#include "ui/app/commands.h"
#include "ui/controls/bevel.h"
#include "ui/controls/shared_fonts.h"
#include "ui/controls/symbol_glyphs.h"
#include "ui/frame/qt_text.h"
#include "ui/tracklist/track_columns.h"
#include "ui/tracklist/track_edits.h"

namespace cx::ui {

namespace {

constexpr int kMostPorts = 16;  // what the engine can configure at most

// The command a code picks in the mark column.
int MarkColumnCommand(int code) {
    // Takes both the kEdit codes and typed characters; 0 means that the code picks nothing, and
    // EditCell then runs no command.
    switch (code) {
        case kEditLeftDoubleClick:
        case kEditEnter:
        case ' ':
        case 'M':
        case 'm':
            return CmdMuteTrack;
        case kEditRightDoubleClick:
        case 'S':
        case 's':
        case 'O':
        case 'o':
            return CmdMuteAll;
        case 'P':
        case 'p':
            return CmdPunchTrack;
        default:
            return 0;
    }
}

// A cap in characters on what is taken from the box; the edit limits of the editable columns, 32
// and 2, lie below it.
constexpr int kMaxCommitText = 80;

}  // namespace

// The strip above the rows: each column's title in a raised cell.
class TrackListHeader final : public QWidget {
  public:
    TrackListHeader(TrackListView& view, QWidget* parent) : QWidget(parent), view_(view) {
        setFont(BoldFont());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPalette& colours = palette();
        const int cw = CharWidth();
        // The lowest pixel line is left for the rule drawn at the end.
        const int cellHeight = view_.HeaderHeight() - 1;
        painter.fillRect(rect(), colours.color(QPalette::Button));
        painter.setFont(BoldFont());
        int left = 0;
        for (int column = 0; column < kColumnCount; ++column) {
            // The cell ends in the middle of the one-character gap after the column. With
            // characters 8 wide, the first column covers 0 to 24, its title cell ends at 28 and
            // the next column starts at 32. PaintRow puts its separators at the same x.
            const int right = view_.ColumnX(column) + view_.ColumnWidth(column) + cw / 2;
            const QRect cell(left, 0, right - left, cellHeight);
            DrawBevel(painter, cell, colours.color(QPalette::Light), colours.color(QPalette::Dark),
                      false);
            const char* title = Columns()[static_cast<size_t>(column)].header;
            painter.setPen(colours.color(QPalette::ButtonText));
            // As Latin-1 text the header's character would come out as a letter, so the glyph is
            // drawn instead.
            if (column == kColMark)
                DrawSymbolGlyph(painter, SymbolGlyph::CheckMark, cell,
                                colours.color(QPalette::ButtonText));
            else
                painter.drawText(cell, Qt::AlignCenter, QString::fromLatin1(title));
            left = right;
        }
        // Carries the raised look on to the right edge when the strip is wider than the columns.
        if (left < width())
            DrawBevel(painter, QRect(left, 0, width() - left, cellHeight),
                      colours.color(QPalette::Light), colours.color(QPalette::Dark), false);
        painter.fillRect(QRect(0, cellHeight, width(), 1), colours.color(QPalette::ButtonText));
    }

  private:
    TrackListView& view_;
};

TrackListView::TrackListView(Song& song, TrackListHost& host, QWidget* parent)
    : QAbstractScrollArea(parent), song_(song), host_(host), patches_(&NumbersOnly()) {
    setObjectName(QStringLiteral("CXTrackListRows"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setFont(BoldFont());
    viewport()->setFont(BoldFont());
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The margin keeps the viewport below the header, so row positions start at 0 and need no
    // header offset.
    setViewportMargins(0, HeaderHeight(), 0, 0);
    header_ = new TrackListHeader(*this, this);

    // A child of the viewport, so that CellRect's coordinates can place it directly.
    edit_ = new QLineEdit(viewport());
    edit_->setObjectName(QStringLiteral("CXTrackListEdit"));
    edit_->setFont(BoldFont());
    edit_->setFrame(false);
    edit_->hide();
    edit_->installEventFilter(this);
    SyncRows();
}

TrackListView::~TrackListView() = default;

void TrackListView::SetPatchNames(const PatchNameSource& patches) {
    // Only the address is kept, so the source must outlive its use by this view.
    patches_ = &patches;
    viewport()->update();
}

// ---- geometry

int TrackListView::RowHeight() const {
    return LineHeight() + 2;
}

int TrackListView::HeaderHeight() const {
    return LineHeight() + 5;  // the cells and the black line below them
}

int TrackListView::ColumnWidth(int column) const {
    return Columns()[static_cast<size_t>(column)].widthChars * CharWidth();
}

int TrackListView::ColumnX(int column) const {
    int x = 0;
    // Each column is followed by a gap of one character. With characters 8 wide, the third column
    // starts at (24 + 8) + (160 + 8) = 200.
    for (int i = 0; i < column; ++i) x += ColumnWidth(i) + CharWidth();
    return x;
}

int TrackListView::TopRow() const {
    return verticalScrollBar()->value();
}

QRect TrackListView::CellRect(int row, int column) const {
    return QRect(ColumnX(column), (row - TopRow()) * RowHeight(), ColumnWidth(column), RowHeight());
}

int TrackListView::RowAt(int y) const {
    // Handled apart because integer division rounds toward zero and would put a point just above
    // the viewport in the top row. The result can be -1, or lie past the last row, so callers
    // check or clamp it.
    if (y < 0) return TopRow() - 1;
    return TopRow() + y / RowHeight();
}

int TrackListView::ColumnAt(int x) const {
    for (int column = 0; column < kColumnCount; ++column) {
        const int left = ColumnX(column);
        if (x >= left && x <= left + ColumnWidth(column)) return column;
    }
    // A point in a gap belongs to no column; a press there keeps the current one.
    return -1;
}

QSize TrackListView::PreferredSize() const {
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int width = ColumnX(kColEvents) + ColumnWidth(kColEvents) + CharWidth() / 2 + scrollBar;
    // The header takes LineHeight() + 5 and a row LineHeight() + 2, so this is room for the header
    // and ten rows, with one pixel over.
    return QSize(width, 11 * LineHeight() + 26);
}

void TrackListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    header_->setGeometry(0, 0, width(), HeaderHeight());
    UpdateScrollRange();
}

// ---- rows and selection

int TrackListView::RowCount() const {
    // One row more than there are tracks, so three tracks show four rows, capped so that a row
    // stays a valid index into the song's track array.
    return std::min(song_.trackCount + 1, kMaxTracks);
}

void TrackListView::SyncRows() {
    if (selection_.Rows() != RowCount()) selection_.SetRows(RowCount());
    UpdateScrollRange();
}

void TrackListView::UpdateScrollRange() {
    const int visible = std::max(1, viewport()->height() / RowHeight());
    QScrollBar* bar = verticalScrollBar();
    // The last scroll position puts the last row at the bottom: 20 rows with 8 visible scroll from
    // 0 to 12. Partly visible rows are not counted.
    bar->setRange(0, std::max(0, selection_.Rows() - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
}

void TrackListView::EnsureCaretVisible() {
    const int visible = std::max(1, viewport()->height() / RowHeight());
    const int caret = selection_.Caret();
    QScrollBar* bar = verticalScrollBar();
    if (caret < bar->value())
        bar->setValue(caret);
    else if (caret >= bar->value() + visible)
        bar->setValue(caret - visible + 1);
}

std::vector<int> TrackListView::SelectedRows() const {
    std::vector<int> rows;
    for (int row = selection_.NextSelected(-1); row >= 0; row = selection_.NextSelected(row))
        rows.push_back(row);
    return rows;
}

void TrackListView::SyncFlags() {
    for (int row = 0; row < selection_.Rows(); ++row) {
        Track& track = song_.tracks[static_cast<size_t>(row)];
        const bool selected = selection_.IsSelected(row);
        // Only rows whose flag differs are written and announced, so a call without a change sends
        // no notices. The flag is stored before the notice, so whoever receives it reads the new
        // state.
        if ((track.selected != 0) == selected) continue;
        track.selected = selected ? 1 : 0;
        Notify(song_, SongChange::ForTrack(ChangeKind::TrackSelection, row));
    }
}

void TrackListView::UserChangedSelection() {
    SyncFlags();
    EnsureCaretVisible();
    viewport()->update();
    const int caret = selection_.Caret();
    // The current track follows only a single selected row that also holds the caret; a selection
    // of several rows leaves it alone. The view sends the notice and does not set
    // song_.currentTrack itself.
    if (selection_.Count() == 1 && selection_.IsSelected(caret) && caret != song_.currentTrack)
        Notify(song_, SongChange::ForTrack(ChangeKind::CurrentTrack, caret));
}

void TrackListView::Rebuild(bool newSong) {
    CloseEditBox(true);
    if (newSong) {
        // A fresh selection has no rows and no add mode, so SyncRows has to run before the loop
        // below can load any flags.
        selection_ = RowSelection{};
        verticalScrollBar()->setValue(0);
    }
    SyncRows();
    selection_.Clear();
    for (int row = 0; row < selection_.Rows(); ++row)
        if (song_.tracks[static_cast<size_t>(row)].selected) selection_.Select(row, true);
    const int current = song_.currentTrack;
    selection_.SetCaret(current);
    if (selection_.Count() == 0) selection_.Select(current, true);
    // True when the current row was selected just above as a fallback, or when the one selected
    // row is another one. It must be tested before SyncFlags, which would set the flag it looks
    // at.
    if (selection_.Count() == 1 && !song_.tracks[static_cast<size_t>(current)].selected)
        Notify(song_, SongChange::ForTrack(ChangeKind::CurrentTrack, current));
    SyncFlags();
    EnsureCaretVisible();
    viewport()->update();
}

void TrackListView::SelectTrackRange(int first, int last) {
    CloseEditBox(true);
    SyncRows();
    selection_.Clear();
    // The ends may come in either order, and a negative one leaves nothing selected. The spare row
    // after the tracks is kept out: with 6 tracks, 2 to 9 selects rows 2 to 5 and puts the caret
    // on 5, while 5 to 2 puts it on 2.
    if (first >= 0 && last >= 0) {
        const int low = std::min(first, last);
        const int high = std::min(std::max(first, last), song_.trackCount - 1);
        for (int row = low; row <= high; ++row) selection_.Select(row, true);
        if (low <= high) selection_.SetCaret(std::min(last, high));
    }
    UserChangedSelection();
}

void TrackListView::ToggleTrack(int track) {
    if (track < 0 || track >= song_.trackCount) return;
    CloseEditBox(true);
    SyncRows();
    selection_.Select(track, !selection_.IsSelected(track));
    UserChangedSelection();
}

void TrackListView::ShowCurrentTrack(int track) {
    SyncRows();
    selection_.SelectOnly(track);
    // Not UserChangedSelection, which could answer the news of a current track with another
    // CurrentTrack notice.
    SyncFlags();
    EnsureCaretVisible();
    viewport()->update();
}

void TrackListView::RepaintTrack(int track) {
    SyncRows();
    viewport()->update(
        QRect(0, (track - TopRow()) * RowHeight(), viewport()->width(), RowHeight()));
}

void TrackListView::RepaintTimeColumn() {
    // Only the x and the width are used, so the row passed does not matter.
    const QRect column = CellRect(0, kColTime);
    viewport()->update(QRect(column.x(), 0, column.width(), viewport()->height()));
}

void TrackListView::RepaintAll() {
    SyncRows();
    viewport()->update();
}

void TrackListView::SetCurrentColumn(int column) {
    column_ = std::clamp(column, 0, kColumnCount - 1);
    viewport()->update();
}

// ---- drawing

void TrackListView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.fillRect(event->rect(), colours.color(QPalette::Base));
    painter.setFont(BoldFont());
    const int first = std::max(TopRow(), RowAt(event->rect().top()));
    // Below the last row only the background fill remains.
    const int last = std::min(selection_.Rows() - 1, RowAt(event->rect().bottom()));
    for (int row = first; row <= last; ++row) PaintRow(painter, row);
}

QString TrackListView::ShownCellText(int row, int column) const {
    return FromSongText(CellText(song_, row, column, *patches_));
}

void TrackListView::PaintRow(QPainter& painter, int row) {
    const QPalette& colours = palette();
    const int y = (row - TopRow()) * RowHeight();
    const int cw = CharWidth();
    const bool selected = selection_.IsSelected(row);
    // A selected row is first filled with the highlight, then each cell outside the current column
    // is painted back to the base colour. The highlight stays visible in the gaps, in the current
    // column and to the right of the last one.
    painter.fillRect(QRect(0, y, viewport()->width(), RowHeight()),
                     colours.color(selected ? QPalette::Highlight : QPalette::Base));
    for (int column = 0; column < kColumnCount; ++column) {
        const QRect cell = CellRect(row, column);
        const bool highlighted = selected && column == column_;
        const QColor ink = colours.color(highlighted ? QPalette::HighlightedText : QPalette::Text);
        painter.fillRect(cell, colours.color(highlighted ? QPalette::Highlight : QPalette::Base));
        if (column == kColMark && CellText(song_, row, column, *patches_) == kCheckMarkText) {
            DrawSymbolGlyph(painter, SymbolGlyph::CheckMark, cell, ink);
            continue;
        }
        const bool right = Columns()[static_cast<size_t>(column)].rightAligned;
        painter.setPen(ink);
        // The clip cuts off a text wider than its cell; restoring the painter keeps the clip from
        // hiding the cells that follow.
        painter.save();
        painter.setClipRect(cell);
        painter.drawText(cell, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                         ShownCellText(row, column));
        painter.restore();
    }
    // The separators in the text colour: black on a light desktop, light on a dark one.
    for (int column = 0; column < kColumnCount; ++column) {
        const int x = ColumnX(column) + ColumnWidth(column) + cw / 2;
        painter.fillRect(QRect(x, y, 1, RowHeight()), colours.color(QPalette::Text));
    }
    if (hasFocus() && row == selection_.Caret()) {
        const QRect cell = CellRect(row, column_);
        // Widened by half a gap on each side, then pulled in to stay inside the separators. The
        // far sides move by 2 because a one-pixel pen draws a rectangle one pixel larger than its
        // size.
        const QRect focus =
            QRect(cell.x() - cw / 2, y, cell.width() + cw, RowHeight()).adjusted(1, 1, -2, -2);
        painter.save();
        painter.setPen(QPen(colours.color(QPalette::Text), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(focus);
        painter.restore();
    }
}

// ---- mouse

void TrackListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Has to come before Press, or the typed text would go to the newly selected tracks.
    CloseEditBox(true);
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    if (const int column = ColumnAt(at.x()); column >= 0) column_ = column;
    const int row = RowAt(at.y());
    if (row >= 0 && row < selection_.Rows()) {
        const Qt::KeyboardModifiers mods = event->modifiers();
        selection_.Press(row, mods & Qt::ShiftModifier, mods & Qt::ControlModifier);
        // A Ctrl press toggles one row; moving on afterwards must not replace the selection with a
        // range.
        dragging_ = !(mods & Qt::ControlModifier);
        UserChangedSelection();
    }
    viewport()->update();
}

void TrackListView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & (Qt::LeftButton | Qt::RightButton))) {
        dragging_ = false;
        return;
    }
    // The pointer may be above or below the rows while the button is held, so the row is clamped
    // to the first or the last.
    const int row = std::clamp(RowAt(event->position().toPoint().y()), 0, selection_.Rows() - 1);
    // Movement within one row changes nothing, so the selection is not worked out again for each
    // mouse event.
    if (row == selection_.Caret()) return;
    selection_.DragTo(row);
    UserChangedSelection();
}

void TrackListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click selects as any press does, then edits.
    mousePressEvent(event);
    // The press has already set column_ and the selection that EditCell works from.
    if (event->button() == Qt::LeftButton)
        EditCell(kEditLeftDoubleClick);
    else if (event->button() == Qt::RightButton)
        EditCell(kEditRightDoubleClick);
}

// ---- keys

bool TrackListView::focusNextPrevChild(bool) {
    return false;  // Tab moves between the columns
}

void TrackListView::MoveCaretBy(int rows, bool shift) {
    selection_.MoveCaret(selection_.Caret() + rows, shift);
    UserChangedSelection();
}

void TrackListView::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // One row less than fits, so that a row of the old page stays in view, but at least one.
    const int page = std::max(1, viewport()->height() / RowHeight() - 1);
    switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Right:
            SetCurrentColumn((column_ + 1) % kColumnCount);
            return;
        case Qt::Key_Backtab:
        case Qt::Key_Left:
            // Adding kColumnCount first keeps the remainder from going negative: from column 0
            // this gives 8, the last one.
            SetCurrentColumn((column_ + kColumnCount - 1) % kColumnCount);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            EditCell(kEditEnter);
            return;
        case Qt::Key_F8:
            if (shift) selection_.SetAddMode(!selection_.AddMode());
            return;
        case Qt::Key_Space:
            // Space is dealt with here and is outside the typed range below, so it does not open
            // the edit box.
            if (!selection_.AddMode()) {
                host_.RunCommand(CmdPlayOrStop);
            } else {
                selection_.ToggleCaret();
                UserChangedSelection();
            }
            return;
        case Qt::Key_Up:
            MoveCaretBy(-1, shift);
            return;
        case Qt::Key_Down:
            MoveCaretBy(1, shift);
            return;
        case Qt::Key_PageUp:
            MoveCaretBy(-page, shift);
            return;
        case Qt::Key_PageDown:
            MoveCaretBy(page, shift);
            return;
        case Qt::Key_Home:
            MoveCaretBy(-selection_.Caret(), shift);
            return;
        case Qt::Key_End:
            MoveCaretBy(selection_.Rows() - 1 - selection_.Caret(), shift);
            return;
        default:
            break;
    }
    const QString text = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Printable ASCII without the space. Ctrl and Alt combinations go on to the base class.
    if (plain && text.size() == 1 && text[0].unicode() >= 33 && text[0].unicode() <= 126) {
        const int code = text[0].unicode();
        const int column = column_;
        // Typing starts replacing the cell.
        if (EditCell(code) && column != kColMark) {
            // EditCell has selected the whole old text, so inserting the character replaces it.
            edit_->insert(text);
            // CloseEditBox commits only a modified box, and EditCell has just cleared that mark.
            edit_->setModified(true);
        }
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TrackListView::focusInEvent(QFocusEvent* event) {
    selection_.SetAddMode(false);
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void TrackListView::focusOutEvent(QFocusEvent* event) {
    // The edit box takes the focus from the rows when it opens, so editing a cell ends add mode
    // too.
    selection_.SetAddMode(false);
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void TrackListView::scrollContentsBy(int, int) {
    // The box keeps its pixel position while the rows move under it, so it cannot stay open over
    // its cell.
    CloseEditBox(true);
    viewport()->update();
}

// ---- editing a cell

bool TrackListView::EditCell(int code) {
    const int column = column_;
    // Returns true only when the edit box was opened. The mark and index columns are served first,
    // so they also work while the song plays; a patch choice or a text edit is refused then.
    if (column == kColMark) {
        if (const int command = MarkColumnCommand(code)) host_.RunCommand(command);
        return false;
    }
    if (code == kEditRightDoubleClick) return false;
    if (column == kColIndex) {
        host_.ActivateEventList();
        return false;
    }
    if (host_.SongPlaying() || column == kColTime || column == kColEvents) return false;
    if (column == kColPatch) {
        host_.SelectPatch();
        return false;
    }
    // An earlier edit is stored before the cell's text is read below, so the box does not start
    // from an outdated value.
    CloseEditBox(true);
    const int current = song_.currentTrack;
    // With several rows selected, the box opens on the current track if it is among them, else on
    // the caret's row. Commit still applies the text to all the selected ones.
    const int track = selection_.IsSelected(current) ? current : selection_.Caret();
    if (track < 0 || track >= selection_.Rows()) return false;
    const Track& t = song_.tracks[static_cast<size_t>(track)];
    QString text;
    switch (column) {
        case kColName:
            text = FromSongText(t.name);
            break;
        case kColInstrument:
            text = FromSongText(t.instrument);
            break;
        case kColChannel:
            text = QString::number(t.channel + 1);
            break;
        default:
            text = QString::number(t.port + 1);
            break;
    }
    editTrack_ = track;
    editColumn_ = column;
    EnsureCaretVisible();
    const QRect cell = CellRect(track, column);
    edit_->setMaxLength(Columns()[static_cast<size_t>(column)].editLimit);
    edit_->setText(text);
    edit_->setGeometry(cell.x(), cell.y(), cell.width(), LineHeight() + 2);
    edit_->show();
    edit_->raise();
    edit_->selectAll();
    edit_->setFocus(Qt::OtherFocusReason);
    // An untouched box counts as unchanged, so closing it writes nothing. Otherwise merely opening
    // a cell would give all the selected tracks this track's text.
    edit_->setModified(false);
    // While the box is open, typed letters must reach it and not the accelerators; CloseEditBox
    // turns them on again.
    host_.SetAcceleratorsEnabled(false);
    return true;
}

bool TrackListView::Editing() const {
    return editTrack_ >= 0;
}

void TrackListView::CloseEditBox(bool commit) {
    // Moving the focus and hiding the box can raise FocusOut, which calls back into this method
    // through eventFilter. closing_ stops that second run, which would commit the text twice.
    if (!Editing() || closing_) return;
    closing_ = true;
    const bool changed = edit_->isModified();
    // Only when the box still has the focus: if the user has gone to another control, the focus
    // stays there.
    if (edit_->hasFocus()) setFocus(Qt::OtherFocusReason);
    edit_->hide();
    host_.SetAcceleratorsEnabled(true);
    // Commit reads editTrack_ and editColumn_, so they are reset only after it.
    if (commit && changed) Commit();
    editTrack_ = -1;
    editColumn_ = -1;
    closing_ = false;
    viewport()->update();
}

void TrackListView::Commit() {
    std::vector<int> tracks;
    // The spare row after the last track, whose index equals trackCount, passes this test too.
    for (const int row : SelectedRows())
        if (row <= song_.trackCount) tracks.push_back(row);
    // A cell edited on a row that is not selected (the caret moved in add mode) changes that
    // track alone, not the selected ones it was never shown for.
    if (std::find(tracks.begin(), tracks.end(), editTrack_) == tracks.end()) tracks = {editTrack_};
    // A typed name keeps the encoding of the name it replaces.
    const Track& edited = song_.tracks[static_cast<size_t>(editTrack_)];
    const std::string_view replaced = editColumn_ == kColName         ? edited.name
                                      : editColumn_ == kColInstrument ? edited.instrument
                                                                      : std::string_view();
    std::string text = ToSongText(edit_->text().left(kMaxCommitText), replaced);
    const int ports = std::clamp(host_.OutputPorts(), 1, kMostPorts);
    // A port the engine does not have becomes its last one (and one below 1 the first).
    if (editColumn_ == kColPort) text = std::to_string(std::clamp(LeadingNumber(text), 1, ports));
    // With 4 ports, a typed "9" arrives here as "4", and "abc", whose leading number is 0, as "1".
    // A channel is passed on as typed.
    CommitCellText(song_, tracks, editColumn_, text, ports);
}

bool TrackListView::EditBoxKey(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // The text is stored first, while the selection still holds the tracks it was meant
            // for; then the key acts on the rows as if no box had been open. Left, Right, Home and
            // End are not in this list and move the cursor inside the box.
            CloseEditBox(true);
            keyPressEvent(event);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            CloseEditBox(true);
            return true;
        case Qt::Key_Escape:
            // Escape drops the typed text and leaves the tracks as they were.
            CloseEditBox(false);
            return true;
        default:
            return false;
    }
}

bool TrackListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && Editing()) {
        switch (event->type()) {
            case QEvent::KeyPress:
                return EditBoxKey(static_cast<QKeyEvent*>(event));
            case QEvent::ShortcutOverride: {
                // These keys belong to the box while it is shown, whatever shortcuts say.
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter ||
                    key == Qt::Key_Tab) {
                    // Accepting the override makes Qt deliver the key as an ordinary KeyPress,
                    // which then reaches EditBoxKey.
                    event->accept();
                    return true;
                }
                break;
            }
            case QEvent::FocusOut: {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                // A context menu or a switch to another window takes the focus only for a while,
                // so the edit stays open; any other loss of focus stores the text.
                if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                    CloseEditBox(true);
                break;
            }
            default:
                break;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace cx::ui
