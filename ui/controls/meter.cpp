/*
 * Draws a progress bar with its percentage written across it. A caller sets range and position
 * directly or through Send, and both are stored as given; Percent turns them into 0 to 100 each
 * time the bar is painted. The fill width and the text come from that same number, so they agree.
 */
#include "ui/controls/meter.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "ui/controls/bevel.h"
#include "ui/controls/shared_fonts.h"

namespace cx::ui {

CXMeter::CXMeter(int id, uint32_t style, QWidget* parent)
    : QWidget(parent), id_(id), style_(style) {
    setFont(NormalFont());
}

// The value travels in word and is cut to 32 bits; setters and unknown messages answer 0.
intptr_t CXMeter::Send(uint32_t message, uintptr_t word, intptr_t) {
    switch (message) {
        case MeterSetRange:
            SetRange(static_cast<uint32_t>(word));
            return 0;
        case MeterGetRange:
            return static_cast<intptr_t>(range_);
        case MeterSetPosition:
            SetPosition(static_cast<uint32_t>(word));
            return 0;
        case MeterGetPosition:
            return static_cast<intptr_t>(position_);
        default:
            return 0;
    }
}

void CXMeter::SetRange(uint32_t range) {
    range_ = range;
    update();
}

void CXMeter::SetPosition(uint32_t position) {
    position_ = position;
    // A hidden meter only stores the position, and the next paint picks it up.
    if (isVisible()) repaint();
}

int CXMeter::Percent() const {
    if (range_ == 0) return 0;
    // The product needs 64 bits: a position of 50,000,000 times 100 would overflow 32. A position
    // beyond the range is held at 100 by the line below.
    const uint64_t percent = uint64_t{position_} * 100 / range_;
    return static_cast<int>(std::min<uint64_t>(percent, 100));
}

QString CXMeter::PercentText() const {
    return QStringLiteral("%1%").arg(Percent());
}

QSize CXMeter::sizeHint() const {
    const QFontMetrics metrics(font());
    // The width follows CharWidth, which is measured on BoldFont, while the height follows the
    // meter's own font.
    return QSize(10 * CharWidth(), metrics.height() + metrics.leading() + 10);
}

void CXMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const QColor background = colours.color(QPalette::Window);
    const QColor foreground = colours.color(QPalette::WindowText);
    painter.fillRect(rect(), colours.color(QPalette::Button));
    QRect bar = rect();
    if (style_ & kMeterSunkenFrame) {
        const int cw = CharWidth();
        DrawBevel(painter, rect().adjusted(cw, 2, -cw, -3), colours.color(QPalette::Light),
                  colours.color(QPalette::Dark), true);
        bar = rect().adjusted(2 * cw, 5, -2 * cw, -5);
    }
    // A meter too small for its insets shows only the background and the frame.
    if (bar.width() <= 0 || bar.height() <= 0) return;

    // Rounds down: a bar 150 pixels wide at 33% fills 49. The rest starts exactly where the fill
    // ends, so the two leave no gap.
    const int filled = bar.width() * Percent() / 100;
    const QRect done(bar.left(), bar.top(), filled, bar.height());
    const QRect rest(bar.left() + filled, bar.top(), bar.width() - filled, bar.height());
    const QString text = PercentText();
    // The text is centred over the whole bar and drawn twice, clipped to each part, so that it
    // reads across the boundary.
    painter.fillRect(done, foreground);
    painter.fillRect(rest, background);
    painter.setClipRect(done);
    // Each part writes the text in the other part's fill colour, which keeps it readable on both.
    painter.setPen(background);
    painter.drawText(bar, Qt::AlignCenter, text);
    painter.setClipRect(rest);
    painter.setPen(foreground);
    painter.drawText(bar, Qt::AlignCenter, text);
}

}  // namespace cx::ui
