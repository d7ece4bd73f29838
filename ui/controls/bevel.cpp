/*
 * Draws a one-pixel edge in two passes, top and left before bottom and right, so the second colour
 * owns the corners they share.
 */
#include "ui/controls/bevel.h"

#include <QPainter>

namespace cx::ui {

void DrawBevel(QPainter& painter, const QRect& rect, const QColor& light, const QColor& dark,
               bool sunken) {
    // Below two pixels either way, opposite edges would fall on the same line.
    if (rect.width() < 2 || rect.height() < 2) return;
    const QColor& topLeft = sunken ? dark : light;
    const QColor& bottomRight = sunken ? light : dark;
    painter.save();
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.restore();
}

}  // namespace cx::ui
