/*
 * Turns symbol characters into glyphs and draws these as paths or rectangles. SymbolGlyphWidth and
 * DrawSymbolGlyph both multiply the line height by GlyphScale, so the advance and the drawn size
 * stay in step. A new glyph needs a share there and a case in DrawSymbolGlyph.
 */
#include "ui/controls/symbol_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/controls/shared_fonts.h"

namespace cx::ui {

namespace {

// Each glyph is drawn in a box of this share of the line height.
double GlyphScale(SymbolGlyph glyph) {
    switch (glyph) {
        case SymbolGlyph::SmallDiamond:
            return 0.40;
        case SymbolGlyph::Diamond:
            return 0.62;
        case SymbolGlyph::EmptySquare:
        case SymbolGlyph::FilledSquare:
            return 0.55;
        case SymbolGlyph::CheckMark:
            return 0.70;
        case SymbolGlyph::None:
            break;
    }
    return 0.0;
}

QPainterPath DiamondPath(const QRectF& box) {
    QPainterPath path;
    path.moveTo(box.center().x(), box.top());
    path.lineTo(box.right(), box.center().y());
    path.lineTo(box.center().x(), box.bottom());
    path.lineTo(box.left(), box.center().y());
    path.closeSubpath();
    return path;
}

// The path stays open, so it has to be stroked with a pen, not filled like the diamond.
QPainterPath CheckPath(const QRectF& box) {
    QPainterPath path;
    path.moveTo(box.left(), box.top() + box.height() * 0.55);
    path.lineTo(box.left() + box.width() * 0.38, box.bottom());
    path.lineTo(box.right(), box.top());
    return path;
}

}  // namespace

SymbolGlyph GlyphForSymbolChar(unsigned char c) {
    switch (c) {
        case 0xFC:
            return SymbolGlyph::CheckMark;
        case 'u':
            return SymbolGlyph::Diamond;
        case 'w':
            return SymbolGlyph::SmallDiamond;
        case 'n':
            return SymbolGlyph::FilledSquare;
        case 'o':
            return SymbolGlyph::EmptySquare;
        default:
            return SymbolGlyph::None;
    }
}

int SymbolGlyphWidth(SymbolGlyph glyph) {
    if (glyph == SymbolGlyph::None) return 0;
    // A little room on either side, as a font's advance has.
    return static_cast<int>(LineHeight() * GlyphScale(glyph) + 0.5) + 2;
}

void DrawSymbolGlyph(QPainter& painter, SymbolGlyph glyph, const QRect& cell, const QColor& color) {
    if (glyph == SymbolGlyph::None) return;
    const double side = LineHeight() * GlyphScale(glyph);
    const QPointF centre = QRectF(cell).center();
    // The side depends on the line height alone, so a glyph reaches past a cell that is smaller.
    const QRectF box(centre.x() - side / 2, centre.y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    switch (glyph) {
        case SymbolGlyph::SmallDiamond:
        case SymbolGlyph::Diamond:
            painter.fillPath(DiamondPath(box), color);
            break;
        case SymbolGlyph::FilledSquare:
            painter.fillRect(box, color);
            break;
        case SymbolGlyph::EmptySquare:
            painter.setPen(QPen(color, 1.0));
            painter.setBrush(Qt::NoBrush);
            // Half a pixel of inset keeps the one-pixel outline inside the box.
            painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        case SymbolGlyph::CheckMark:
            // The stroke is a sixth of the side but at least 1.5 pixels: a side of 12 gives 2, a
            // side of 6 gives 1.5.
            painter.setPen(
                QPen(color, std::max(1.5, side / 6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(CheckPath(box));
            break;
        case SymbolGlyph::None:
            break;
    }
    painter.restore();
}

}  // namespace cx::ui
