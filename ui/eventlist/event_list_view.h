#pragma once
// The Event List's rows: one per event of the current track, drawn by hand and addressed by
// 32-bit event index, so that a track of millions of events costs no more than the rows in
// sight. It keeps the top row, the current row, the anchor of Shift-selection and add mode; the
// selection itself is the song's, changed only through the song model's selection operations.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <cstdint>
#include <functional>

#include "ui/eventlist/event_row_text.h"

namespace cx {
struct Song;
class PatchNameSource;
}  // namespace cx

namespace cx::ui {

class EventListView : public QAbstractScrollArea {
    Q_OBJECT

  public:
    explicit EventListView(Song& song, QWidget* parent = nullptr);

    void SetPatchNames(const PatchNameSource& patches) { patches_ = &patches; }
    std::function<bool()> songPlaying;
    std::function<int()> patchBase;
    std::function<NoteNames()> noteNames;
    // A command the list itself gives: Edit on a double click.
    std::function<void(int command)> runCommand;
    // The event just made current by the user, to be sounded when the option says so.
    std::function<void(uint32_t index)> soundEvent;

    // The change notices.
    void ResetForTrack();
    void PlayProgress(int64_t engineIndex, bool bankSelect);
    void Position(int64_t time, bool select);
    void EventsChanged(bool oneEvent, int64_t index);
    void EventDeleted();
    void EventInserted(int64_t index);
    void RepaintEvent(int64_t index);

    // Keyboard commands 917 to 928 and 929, 930.
    void MoveByKey(int command);
    void Space();
    void ToggleAddMode();

    // Makes the row current; with messages the event is sounded and a CurrentEvent notice sent.
    void SetCurrent(int64_t index, bool messages);
    // Selects the event alone and makes it the anchor and current.
    void SelectOnly(int64_t index, bool messages);

    int64_t EventCount() const;
    int64_t TopRow() const;
    int64_t CurrentRow() const { return current_; }
    int64_t Anchor() const { return anchor_; }
    bool AddMode() const { return addMode_; }
    int VisibleRows() const;
    int64_t RowAt(int y) const;
    // The text of a row as drawn, for tests.
    QString RowText(int64_t index) const;
    // The remembered song position.
    uint32_t LastPosition() const { return lastPosition_; }
    QSize PreferredSize() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    RowContext Context() const;
    void UpdateScrollRange();
    void SetTop(int64_t top);
    int64_t MaxTop() const;
    void RepaintRow(int64_t index);
    bool RowVisible(int64_t index) const;
    void ExtendTo(int64_t row, bool messages);
    void AutoscrollStep();
    void PaintRow(QPainter& painter, const RowContext& context, int64_t index, int y);
    bool Playing() const { return songPlaying && songPlaying(); }

    Song& song_;
    const PatchNameSource* patches_ = nullptr;
    int64_t current_ = -1;
    int64_t anchor_ = -1;
    int64_t last_ = -1;
    bool addMode_ = false;
    bool blinkShown_ = true;
    bool captured_ = false;
    int autoscroll_ = 0;  // -1 above the window, 1 below
    uint32_t lastPosition_ = 0;
    // Where the last conversion of the engine's index stopped: the row and the messages before.
    int64_t progressRow_ = -1;
    int64_t progressPlayed_ = 0;
    QBasicTimer autoscrollTimer_;  // every 50 ms while a drag is outside the rows
    QBasicTimer blinkTimer_;       // every 500 ms: the add-mode focus rectangle
};

}  // namespace cx::ui
