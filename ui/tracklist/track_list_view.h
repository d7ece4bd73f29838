#pragma once
// The Track List's face: a header strip with one raised cell per column, and below it one row
// per track plus the empty slot after the last track, drawn by hand so that only the rows in
// sight cost anything. It keeps the row selection in step with the tracks' selected flags,
// edits the Name, Instrument, Chan and Port cells in place with an edit box, and turns the
// keys and clicks of the list into the window's commands.

#include <QAbstractScrollArea>
#include <string>
#include <vector>

#include "ui/tracklist/row_selection.h"

class QLineEdit;

namespace cx {
struct Song;
class PatchNameSource;
}  // namespace cx

namespace cx::ui {

class TrackListHeader;

// What the list asks of the window it sits in.
class TrackListHost {
  public:
    virtual ~TrackListHost() = default;
    virtual bool SongPlaying() const = 0;
    // A command of the Track List (mute, solo, punch) or of the frame (play or stop).
    virtual void RunCommand(int id) = 0;
    virtual void ActivateEventList() = 0;
    virtual void SelectPatch() = 0;
    // The number of output ports a typed port is limited to.
    virtual int OutputPorts() const = 0;
    // The window's accelerators are off while a cell is edited.
    virtual void SetAcceleratorsEnabled(bool on) = 0;
};

// Codes of EditCell besides the characters typed.
enum EditCode : int { kEditLeftDoubleClick = 0, kEditRightDoubleClick = 1, kEditEnter = 13 };

class TrackListView : public QAbstractScrollArea {
    Q_OBJECT

  public:
    TrackListView(Song& song, TrackListHost& host, QWidget* parent = nullptr);
    ~TrackListView() override;

    void SetPatchNames(const PatchNameSource& patches);
    const PatchNameSource& PatchNames() const { return *patches_; }

    // The notices: SongChanged rebuilds the rows (`newSong`: another song);
    // CurrentTrack selects that track's row alone; TrackChanged repaints its row;
    // RedrawAll repaints the Time column.
    void Rebuild(bool newSong);
    void ShowCurrentTrack(int track);
    void RepaintTrack(int track);
    void RepaintTimeColumn();
    void RepaintAll();

    // A cell's text as the row shows it.
    QString ShownCellText(int row, int column) const;

    // The Song View chooses its tracks here: only the tracks first..last (either order; none
    // for -1) are selected, or one track's selection is toggled. Each change is reported.
    void SelectTrackRange(int first, int last);
    void ToggleTrack(int track);

    const RowSelection& Selection() const { return selection_; }
    // The selected rows, the empty slot's included.
    std::vector<int> SelectedRows() const;
    int CaretRow() const { return selection_.Caret(); }
    int CurrentColumn() const { return column_; }
    void SetCurrentColumn(int column);

    // Edits the current column's cell of the caret row: code 0 left double click, 1 right
    // double click, 13 Enter, or a typed character. True when the edit box opened.
    bool EditCell(int code);
    QLineEdit* EditBox() const { return edit_; }
    bool Editing() const;
    // Hides the edit box; with `commit` its text is applied when it was changed.
    void CloseEditBox(bool commit);

    int RowHeight() const;
    int HeaderHeight() const;
    int ColumnX(int column) const;
    int ColumnWidth(int column) const;
    // In the list area's coordinates.
    QRect CellRect(int row, int column) const;
    int RowAt(int y) const;
    // -1 between columns.
    int ColumnAt(int x) const;
    int TopRow() const;
    // The size that shows every column and eleven rows.
    QSize PreferredSize() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int RowCount() const;
    void SyncRows();
    // The tracks' selected flags follow the rows; each change is told with a TrackSelection notice.
    void SyncFlags();
    // After the user changed the selection: the flags, and a new current track when one row
    // alone is selected and holds the caret.
    void UserChangedSelection();
    void UpdateScrollRange();
    void EnsureCaretVisible();
    void MoveCaretBy(int rows, bool shift);
    void PaintRow(QPainter& painter, int row);
    void Commit();
    bool EditBoxKey(QKeyEvent* event);

    Song& song_;
    TrackListHost& host_;
    const PatchNameSource* patches_;
    TrackListHeader* header_ = nullptr;
    QLineEdit* edit_ = nullptr;
    RowSelection selection_;
    int column_ = 1;  // the current column, shared by all rows
    int editTrack_ = -1;
    int editColumn_ = -1;
    bool closing_ = false;
    bool dragging_ = false;
};

}  // namespace cx::ui
