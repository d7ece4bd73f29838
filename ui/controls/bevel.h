#pragma once
// The raised and sunken one-pixel 3-D edges the controls draw, in the palette's button colours
// unless a control was given colours of its own.

#include <QColor>
#include <QRect>

class QPainter;

namespace cx::ui {

// Light on the top and left edges, dark on the bottom and right; swapped when sunken.
void DrawBevel(QPainter& painter, const QRect& rect, const QColor& light, const QColor& dark,
               bool sunken);

}  // namespace cx::ui
