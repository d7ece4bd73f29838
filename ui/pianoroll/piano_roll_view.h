#pragma once
// The Piano Roll's drawing area: the note-ons of the current track as rectangles on a staff,
// time in whole measures from the left measure on, a ruler of measures at the top. Only the
// notes in sight are looked at: the first is found by halves on time, so a track of millions
// of events costs no more than the screen it fills. The selection is the song's, shared with
// the Event List, and every change goes through the event commands.

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <functional>
#include <optional>

#include "options/settings.h"
#include "ui/pianoroll/staff_layout.h"

namespace cx {
struct Song;
struct Event;
}  // namespace cx

namespace cx::ui {

enum class EditMode : uint8_t { Select, Draw, Erase };

// The pitch and time under the pointer (time snapped when Snap is on).
struct RollPointer {
    int key = -1;
    uint32_t time = 0;
};

// A range being selected with the mouse: the times the selection will take in, and for a
// rubber band the notes at its two corners.
struct RollRange {
    enum class Kind : uint8_t { Time, Measures, Band };
    Kind kind = Kind::Time;
    uint32_t fromTime = 0;
    uint32_t toTime = 0;
    int fromKey = -1;
    int toKey = -1;
};

class PianoRollView : public QAbstractScrollArea {
    Q_OBJECT

  public:
    PianoRollView(Song& song, Settings& options, QWidget* parent = nullptr);

    std::function<bool()> songPlaying;
    std::function<void(const QString& text)> showStatus;
    // A note to be heard: it became current here, or is being drawn or dragged.
    std::function<void(const Event& note)> soundNote;
    std::function<void(int command)> runCommand;
    std::function<void(const QPoint& global)> popupMenu;
    // The step-entry length percentage that scales drawn notes; 100 without one.
    std::function<int()> stepPercent;
    // The surface of the cached staff picture. A test may hand out one that cannot be had or
    // drawn on; the staff is then drawn straight onto the window.
    std::function<QImage(const QSize& size)> newStaffPicture;

    // The change notices.
    void ResetForTrack();
    void EventsChanged(bool oneEvent, int64_t index);
    void EventDeleted(int64_t index);
    void EventInserted(int64_t index);
    void CurrentEventFromOutside(int64_t index);
    void Position(int64_t time);
    void PlayProgress(int64_t time);
    void RepaintNote(int64_t index);
    void RedrawAll();

    // Window state and commands.
    EditMode Mode() const { return mode_; }
    void SetMode(EditMode mode);
    uint32_t SnapGrid() const { return snapGrid_; }
    void SetSnapGrid(uint32_t ticks) { snapGrid_ = std::max<uint32_t>(1, ticks); }
    uint32_t DrawDivisor() const { return drawDivisor_; }
    void SetDrawDivisor(uint32_t d) { drawDivisor_ = d; }
    // The current note index when something is selected, else -1.
    int64_t CurrentNote() const;
    int64_t Anchor() const { return anchor_; }
    // Transposes the selected notes; false (a beep) when nothing is selected.
    bool TransposeSelected(int semitones);
    // Steps from `from` by `direction` to the next note-on and makes it current and alone
    // selected.
    void NextNote(int64_t from, int direction);
    // Zoom: beats across (4 ... 32) and the step height (odd 3 ... 11), stored in the options.
    void SetZoom(int noteX, int noteY);
    void SetLeftMeasure(int measure, bool sendPosition);
    int LeftMeasure() const { return leftMeasure_; }
    uint32_t LeftTime() const { return leftTime_; }
    int VerticalValue() const { return v_; }
    void ScrollVertically(int delta);
    void Repaint();

    // Geometry, for the window and the tests.
    const RollGeometry& Geometry() const { return geometry_; }
    int XOfTime(int64_t time) const;
    int64_t TimeOfX(int x) const;
    bool Flats() const;
    int Tonic() const;
    PitchChoice PitchAt(int y) const;
    // The note under a point: the first note-on whose time span holds the pointer's time and
    // whose key is the pointer's note or its alternative; -1 for none.
    int64_t NoteAt(const QPoint& point) const;
    QRect NoteRect(const Event& note) const;
    // The notes looked at by the last paint.
    int64_t NotesLaidOut() const { return laidOut_; }
    uint32_t SongMeasures() const { return songMeasures_; }
    QString NoteStatus(const Event& note) const;
    // What the area answers about the pointer, the note being dragged and the range being
    // selected; false when there is none.
    bool PointerReport(RollPointer& out) const;
    bool DragReport(Event& out) const;
    bool RangeReport(RollRange& out) const;
    // The measures one page moves: the area's width in time, rounded to measures.
    int PageMeasures() const;
    // False while the staff is drawn without its cached picture.
    bool HasStaffPicture() const { return !staff_.isNull(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    enum class Drag : uint8_t { None, Move, Place, Resize, Rubber, TimeRange, MeasureRange, Erase };

    const Event* Events() const;
    int64_t EventCount() const;
    // The first event that may reach `time` or later: found by halves, less the longest note.
    int64_t FirstReaching(int64_t time) const;
    void Relayout();
    void UpdateScrollRanges();
    void DropStaff() {
        staff_ = QImage();
        pictureFailed_ = false;
    }
    bool MakeStaffPicture();
    void PictureFailed(uint32_t message);
    // The staff lines, with the staff area's top at `top`.
    void PaintStaff(QPainter& p, int top);
    void PaintRuler(QPainter& p, int fromX, int toX);
    void PaintNotes(QPainter& p, const QRect& area);
    uint32_t Snapped(int64_t time) const;
    bool Playing() const { return songPlaying && songPlaying(); }
    bool InStaff(const QPoint& p) const;
    void SetCurrent(int64_t index, bool select, bool fromHere);
    void ScrollToShow(uint32_t time);
    void ReportSelection();
    void RecomputeLongest();
    void UpdateDrag(const QPoint& pos);
    void FinishDrag(const QPoint& pos);
    void SetCursorFor(const QPoint& pos, Qt::KeyboardModifiers mods);
    QRect DragRect() const;

    Song& song_;
    Settings& options_;
    RollGeometry geometry_;
    QImage staff_;
    bool pictureFailed_ = false;  // until the next geometry change
    bool pictureWarned_ = false;  // the user has been told once
    std::optional<QPoint> pointer_;
    EditMode mode_ = EditMode::Select;
    uint32_t snapGrid_ = 15;
    uint32_t drawDivisor_ = 4;
    int leftMeasure_ = 0;
    uint32_t leftTime_ = 0;
    uint32_t songMeasures_ = 1;
    int v_ = 37;
    int64_t current_ = -1;
    int64_t anchor_ = -1;
    int64_t armed_ = -1;
    int playMeasure_ = -1;
    uint32_t longest_ = 0;  // the longest note value of the track
    mutable int64_t laidOut_ = 0;
    bool sending_ = false;  // this window is telling the others of its current note

    struct DragState {
        Drag kind = Drag::None;
        QPoint press;
        bool started = false;
        bool alternative = false;  // the right button toggled the key
        bool offStaff = false;
        int64_t note = -1;
        int64_t grab = 0;  // pointer time less the note's time at the press
        uint32_t time = 0;
        int key = 60;
        uint32_t value = 0;
        uint8_t velocity = 64;
        uint8_t status = 0x90;
        QPoint to;
    } drag_;

    void SelectRange(const DragState& d, const QPoint& to);
    RollRange RangeOf(const DragState& d, const QPoint& to) const;
};

}  // namespace cx::ui
