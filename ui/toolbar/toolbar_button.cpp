#include "ui/toolbar/toolbar_button.h"

#include <QPainter>

#include "ui/controls/bevel.h"
#include "ui/controls/shared_fonts.h"
#include "ui/toolbar/toolbar_icons.h"

namespace cx::ui {

CXToolButton::CXToolButton(int id, const QString& caption, QWidget* parent)
    : QAbstractButton(parent), id_(id) {
    // The transport is worked while another window keeps the keyboard (Space stops the song
    // in the editors), so a click does not take the focus.
    setFocusPolicy(Qt::NoFocus);
    SetCaption(caption);
}

void CXToolButton::SetCaption(const QString& caption) {
    if (caption == text()) return;
    setText(caption);
    setToolTip(caption);
    setAccessibleName(caption);
    update();
}

QSize CXToolButton::sizeHint() const {
    const int side = 2 * LineHeight() + 10;  // two lines of the toolbar's fields
    return QSize(side, side);
}

void CXToolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const QRect outer = rect();
    const bool sunken = isDown() || isChecked();
    painter.fillRect(outer, colours.color(QPalette::Button));
    // A black frame around a two-pixel 3-D edge.
    painter.setPen(colours.color(QPalette::Shadow));
    painter.drawRect(outer.adjusted(0, 0, -1, -1));
    const QRect edge = outer.adjusted(1, 1, -1, -1);
    const QColor light = colours.color(QPalette::Light);
    const QColor dark = colours.color(QPalette::Dark);
    DrawBevel(painter, edge, light, dark, sunken);
    if (!sunken) DrawBevel(painter, edge.adjusted(1, 1, -1, -1), light, dark, false);

    const int inset = std::max(4, outer.width() / 6);
    QRectF picture = QRectF(outer).adjusted(inset, inset, -inset, -inset);
    if (sunken) picture.translate(1, 1);
    DrawToolbarIcon(painter, picture, text(), sunken, isEnabled(), colours);
}

}  // namespace cx::ui
