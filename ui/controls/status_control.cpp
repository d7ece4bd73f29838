/*
 * Paints a text panel with an optional sunken-style frame and reports left clicks to its owner by
 * id. SetText stores the text and requests a repaint; paintEvent then draws background, frame and
 * text from the palette and the style bits. The font decides the size the panel asks its layout
 * for.
 */
#include "ui/controls/status_control.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "ui/controls/bevel.h"
#include "ui/controls/shared_fonts.h"

namespace cx::ui {

CXStatusControl::CXStatusControl(int id, uint32_t style, const QString& text, QWidget* parent)
    : QWidget(parent), id_(id), style_(style) {
    setFont(NormalFont());
    SetText(text);
}

void CXStatusControl::SetText(const QString& text) {
    const QString cut = text.left(kMaxText);
    // The comparison follows the cut, so texts that differ only past kMaxText characters cause no
    // repaint.
    if (cut == text_) return;
    text_ = cut;
    update();
}

int CXStatusControl::PreferredHeight() const {
    const QFontMetrics metrics(font());
    return metrics.height() + metrics.leading() + 10;
}

QSize CXStatusControl::sizeHint() const {
    // Four character widths match the two that paintEvent keeps free on either side.
    return QSize(QFontMetrics(font()).horizontalAdvance(text_) + 4 * CharWidth(),
                 PreferredHeight());
}

void CXStatusControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

void CXStatusControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Button));
    const int cw = CharWidth();
    if (!(style_ & kStatusNoFrame)) {
        const QRect frame(cw, 2, width() - 2 * cw, height() - 5);
        DrawBevel(painter, frame, colours.color(QPalette::Light), colours.color(QPalette::Dark),
                  true);
    }
    // With a character width of 8, a panel 100 wide has a frame of 84 and a text area of 68; at a
    // width of 32 or less no text is drawn.
    const QRect inside = rect().adjusted(2 * cw, 5, -2 * cw, -5);
    if (inside.width() <= 0 || inside.height() <= 0) return;
    Qt::Alignment align = Qt::AlignLeft;
    switch (style_ & kStatusAlignMask) {
        case kStatusRight:
            align = Qt::AlignRight;
            break;
        case kStatusCentred:
            align = Qt::AlignHCenter;
            break;
        default:
            break;
    }
    painter.setPen(colours.color(QPalette::ButtonText));
    painter.setClipRect(inside);
    if (style_ & kStatusSingleLine) {
        // The line breaks are replaced in a copy, so Text() still returns them.
        QString line = text_;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter.drawText(inside, static_cast<int>(align | Qt::AlignTop | Qt::TextSingleLine), line);
    } else {
        painter.drawText(
            inside,
            static_cast<int>(align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs),
            text_);
    }
}

void CXStatusControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit Notify(id_, StatusClicked);
}

void CXStatusControl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit Notify(id_, StatusDoubleClicked);
}

}  // namespace cx::ui
