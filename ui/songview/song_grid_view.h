#pragma once
// The Song View's face: a header row with the measure numbers over a grid of one row per track
// and one cell per measure, the "#" and "Name" columns at the left. The mouse and the keys
// choose the section here: they set the song's From and To and ask the window to select the
// tracks (which goes through the Track List). Only the cells in sight are drawn, each from a
// glyph drawn once.

#include <QAbstractScrollArea>
#include <QHash>
#include <QPixmap>
#include <cstdint>

class QTimer;

namespace cx {
struct Song;
}

namespace cx::ui {

// What the grid asks of the window it sits in.
class SongGridHost {
  public:
    virtual ~SongGridHost() = default;
    virtual bool SongPlaying() const = 0;
    // Only the tracks first..last are selected, in either order; none when first is -1.
    virtual void SelectTracks(int first, int last) = 0;
    virtual void ToggleTrack(int track) = 0;
};

class SongGridView : public QAbstractScrollArea {
    Q_OBJECT

  public:
    static constexpr int kAutoscrollMs = 75;

    SongGridView(Song& song, SongGridHost& host, QWidget* parent = nullptr);

    // The change notices.
    void TrackChanged(int track);
    void SongChanged();
    void RedrawAll();
    void TrackSelectionChanged(int track);
    void FromToChanged();
    void PlayProgress(int32_t time);
    void Position(uint32_t time);

    int LeftMeasure() const;
    int TopTrack() const;
    // The measure whose header cell is inverted for playback; -1 for none.
    int MarkerMeasure() const { return marker_; }

    int RowHeight() const;
    int CellWidth() const { return cellWidth_; }
    // x of the first cell boundary of the measure area.
    int AreaLeft() const;
    // The centre of a cell in the viewport; track -1 for the header row. Measures left of
    // the left measure and tracks above the top track are outside.
    QPoint CellCentre(int track, int measure) const;
    // The track row under y (-1 in the header) and the measure under x (-1 left of the area).
    int TrackAt(int y) const;
    int MeasureAt(int x) const;
    // Visible measures, the last one perhaps in part.
    int VisibleMeasures() const;
    int VisibleRows() const;
    // Moves the section by one cell as the arrow keys do; with `extend` the rectangle grows
    // from its anchor.
    void MoveCell(int measures, int tracks, bool extend);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    enum class Drag { None, Rows, Measures, Rectangle };

    void UpdateHorizontalRange();
    void UpdateVerticalRange();
    void RepaintRow(int track);
    void RepaintMeasureArea();
    // Scrolling as the user asks for it: the toolbar is told the new left measure.
    void ScrollBy(int measures, int tracks);
    void ScrollQuietly(int leftMeasure);
    void EnsureCellVisible(int measure, int track);

    void PressInArea(int measure, int track, Qt::KeyboardModifiers mods);
    void PressInColumns(int track, Qt::KeyboardModifiers mods);
    void ExtendTo(int measure, int track);
    void ExtendMeasures(int measure);
    void SetFromTo(uint32_t from, uint32_t to, bool always);
    void SelectTracks(int first, int last);
    bool AnySelected() const;
    void AutoscrollStep();
    void StopDrag();

    void PaintHeader(QPainter& painter, int first, int count);
    void PaintRows(QPainter& painter, const QRect& dirty, int first, int count);
    const QPixmap& Glyph(char symbol, const QColor& ink);

    Song& song_;
    SongGridHost& host_;
    QTimer* autoscroll_ = nullptr;
    QPoint pointer_;
    Drag drag_ = Drag::None;
    int anchorMeasure_ = 0;
    int anchorTrack_ = 0;
    int lastMeasure_ = -1;
    int lastTrack_ = -1;
    int marker_ = -1;
    int cellWidth_ = 0;
    bool quiet_ = false;
    QHash<quint64, QPixmap> glyphs_;
};

}  // namespace cx::ui
