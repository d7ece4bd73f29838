/*
 * Lays out the main window's interior from top to bottom: toolbar, a one-pixel line, the MDI area,
 * a second line and the status row. Relayout computes the places from the current size, and
 * paintEvent draws the lines in the gaps it leaves, so both must use the same heights.
 * SetStatusRow stores its widgets without placing them; the next Relayout does that.
 */
#include "ui/frame/frame_client.h"

#include <QPainter>

#include "ui/controls/shared_fonts.h"

namespace cx::ui {

FrameClient::FrameClient(QWidget* parent) : QWidget(parent) {}

void FrameClient::SetToolbar(QWidget* toolbar) {
    toolbar_ = toolbar;
    if (toolbar) toolbar->setParent(this);
    Relayout();
}

void FrameClient::SetStatusRow(QWidget* statusLine, QWidget* meter, QWidget* timeSig, QWidget* sync,
                               int height) {
    statusLine_ = statusLine;
    meter_ = meter;
    timeSig_ = timeSig;
    sync_ = sync;
    statusHeight_ = height;
}

int FrameClient::ToolbarHeight() const {
    return toolbar_ ? toolbar_->sizeHint().height() : 0;
}

QSize FrameClient::SizeAround(const QSize& area) const {
    // The reverse of Relayout's height sum: toolbar 30, area 400 and status row 20 give 452, from
    // which Relayout gets 452 - 30 - 20 - 2 = 400 again.
    return QSize(area.width(), ToolbarHeight() + 1 + area.height() + 1 + statusHeight_);
}

int FrameClient::ToolbarWidth() const {
    return toolbar_ ? toolbar_->sizeHint().width() : 0;
}

void FrameClient::Relayout() {
    const int w = width();
    const int h = height();
    const int t = ToolbarHeight();
    const int s = statusHeight_;
    const int cw = CharWidth();
    if (toolbar_) toolbar_->setGeometry(0, 0, w, t);
    if (mdi_) mdi_->setGeometry(0, t + 1, w, std::max(0, h - t - s - 2));
    const int y = h - s;
    // The boxes take 32 character widths at the right: with w 800 and cw 8 the line gets 544, the
    // meter starts at 544, the time signature at 624 and the sync box at 704 with the remaining
    // 96.
    const int lineWidth = std::max(0, w - 32 * cw);
    if (statusLine_) statusLine_->setGeometry(0, y, lineWidth, s);
    if (meter_) meter_->setGeometry(lineWidth, y, 10 * cw, s);
    if (timeSig_) timeSig_->setGeometry(lineWidth + 10 * cw, y, 10 * cw, s);
    if (sync_) sync_->setGeometry(lineWidth + 20 * cw, y, std::max(0, w - lineWidth - 20 * cw), s);
    update();
}

void FrameClient::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void FrameClient::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The lines in the palette's text colour, so that they stay visible on a dark desktop.
    painter.setPen(palette().color(QPalette::WindowText));
    const int t = ToolbarHeight();
    painter.drawLine(0, t, width(), t);
    const int y = height() - statusHeight_ - 1;
    painter.drawLine(0, y, width(), y);
}

}  // namespace cx::ui
