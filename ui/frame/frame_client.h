#pragma once
// The frame's client area: the toolbar at the top with its own height, the MDI area, and the
// status row at the bottom (status line, meter, time-signature box, sync box), with a black
// line below the toolbar and one above the status row.

#include <QPointer>
#include <QWidget>

namespace cx::ui {

class FrameClient : public QWidget {
    Q_OBJECT

  public:
    explicit FrameClient(QWidget* parent = nullptr);

    void SetToolbar(QWidget* toolbar);
    void SetMdiArea(QWidget* mdi) { mdi_ = mdi; }
    void SetStatusRow(QWidget* statusLine, QWidget* meter, QWidget* timeSig, QWidget* sync,
                      int height);
    void Relayout();
    // The size that gives the MDI area `area` between the toolbar and the status row.
    QSize SizeAround(const QSize& area) const;
    int ToolbarWidth() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    int ToolbarHeight() const;

    QPointer<QWidget> toolbar_;
    QWidget* mdi_ = nullptr;
    QWidget* statusLine_ = nullptr;
    QWidget* meter_ = nullptr;
    QWidget* timeSig_ = nullptr;
    QWidget* sync_ = nullptr;
    int statusHeight_ = 0;
};

}  // namespace cx::ui
