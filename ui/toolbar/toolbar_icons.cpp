/*
 * Draws the toolbar pictures as vector shapes defined in a unit square and scaled only when
 * painted. DrawToolbarIcon reduces the palette to an Inks value, fetches the caption's list of
 * Part shapes through CachedPartsOf, and maps each one into the target area. PartsOf holds the
 * shapes themselves and runs only when the cache has no match. The cache is a static container
 * without a lock, so all calls belong on one thread.
 */
#include "ui/toolbar/toolbar_icons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPolygonF>
#include <QTransform>
#include <deque>
#include <initializer_list>
#include <utility>
#include <vector>

namespace cx::ui {

namespace {

// One filled shape of a picture, in a unit square (0..1 both ways).
struct Part {
    QPainterPath path;
    QColor fill;
    QColor outline;  // none when invalid
};

QPainterPath Polygon(std::initializer_list<QPointF> corners) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(corners)));
    // addPolygon leaves the subpath open; without closing it, a stroked outline would lack its
    // last side.
    path.closeSubpath();
    return path;
}

QPainterPath Triangle(QPointF a, QPointF b, QPointF c) {
    return Polygon({a, b, c});
}

QPainterPath Rect(double x, double y, double w, double h) {
    QPainterPath path;
    path.addRect(QRectF(x, y, w, h));
    return path;
}

// A digit or a sign as a path, fitted into the given box of the unit square.
QPainterPath Glyph(const QString& text, const QRectF& box) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    // Only a working size: the result is scaled to the box, so 100 just gives the outline enough
    // precision.
    font.setPixelSize(100);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF bounds = path.boundingRect();
    // A glyph without extent would make the divisions below divide by zero.
    if (bounds.isEmpty()) return path;
    // The smaller ratio keeps the glyph's proportions. Bounds of 50 by 72 in a box of 0.40 by 0.34
    // give min(0.008, 0.0047), so the height fills the box and the width becomes about 0.24.
    const double scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
    QTransform fit;
    // QTransform applies the last call first: the glyph's centre moves to the origin, is scaled
    // there, then moves to the box's centre.
    fit.translate(box.center().x(), box.center().y());
    fit.scale(scale, scale);
    fit.translate(-bounds.center().x(), -bounds.center().y());
    return fit.map(path);
}

// The colours a picture takes from the palette: the outlines, the digits and Stop in the
// button's text colour, and the arrows in a blue that stands out from the button's face.
struct Inks {
    QColor ink;
    bool darkFace = false;

    QColor Arrows(bool pressed) const {
        if (darkFace) return pressed ? QColor(0xa0, 0xc0, 0xff) : QColor(0x70, 0x98, 0xf0);
        return pressed ? QColor(0x30, 0x50, 0xd0) : QColor(0x20, 0x30, 0x90);
    }
    // Part of the cache key; being defaulted, it also takes in any field added later.
    bool operator==(const Inks&) const = default;
};

Inks InksOf(const QPalette& palette) {
    // Lightness runs from 0 to 255, so a grey face of 192 counts as light and one of 64 as dark.
    return {palette.color(QPalette::ButtonText), palette.color(QPalette::Button).lightness() < 128};
}

// The arrows and the bar stay above 0.68, which leaves the lower right corner for the digit,
// painted last.
std::vector<Part> FastForwardParts(const QString& digit, bool pressed, const Inks& inks) {
    const QColor blue = inks.Arrows(pressed);
    return {
        {Triangle({0.02, 0.12}, {0.42, 0.40}, {0.02, 0.68}), blue, {}},
        {Triangle({0.40, 0.12}, {0.80, 0.40}, {0.40, 0.68}), blue, {}},
        {Rect(0.82, 0.12, 0.10, 0.56), blue, {}},
        {Glyph(digit, QRectF(0.58, 0.66, 0.40, 0.34)), inks.ink, {}},
    };
}

// The order of the returned parts is the painting order, later ones covering earlier ones. The
// match is case-sensitive, and an unknown caption gives an empty list, which callers take as "no
// picture".
std::vector<Part> PartsOf(QStringView caption, bool pressed, const Inks& inks) {
    const QColor dark = inks.ink;
    if (caption == u"Record") {
        QPainterPath dot;
        dot.addEllipse(QRectF(0.12, 0.12, 0.76, 0.76));
        return {{dot, pressed ? QColor(0xff, 0x40, 0x30) : QColor(0xc8, 0x10, 0x10), dark}};
    }
    if (caption == u"Play") {
        return {{Triangle({0.18, 0.08}, {0.90, 0.50}, {0.18, 0.92}),
                 pressed ? QColor(0x30, 0xc0, 0x30) : QColor(0x10, 0x80, 0x10), dark}};
    }
    if (caption == u"Stop")
        return {{Rect(0.14, 0.14, 0.72, 0.72), pressed ? dark.darker(150) : dark, {}}};
    if (caption == u"Rewind") {
        const QColor blue = inks.Arrows(pressed);
        return {
            {Rect(0.06, 0.18, 0.10, 0.64), blue, {}},
            {Triangle({0.56, 0.18}, {0.18, 0.50}, {0.56, 0.82}), blue, {}},
            {Triangle({0.94, 0.18}, {0.56, 0.50}, {0.94, 0.82}), blue, {}},
        };
    }
    if (caption == u"Ff2") return FastForwardParts(QStringLiteral("2"), pressed, inks);
    if (caption == u"Ff4") return FastForwardParts(QStringLiteral("4"), pressed, inks);
    if (caption == u"Ff1") return FastForwardParts(QStringLiteral("1"), pressed, inks);
    if (caption == u"FileOpen") {
        const QColor yellow = pressed ? QColor(0xf8, 0xd8, 0x50) : QColor(0xe0, 0xb0, 0x20);
        const QPainterPath back = Polygon(
            {{0.04, 0.22}, {0.36, 0.22}, {0.44, 0.30}, {0.88, 0.30}, {0.88, 0.84}, {0.04, 0.84}});
        const QPainterPath front =
            Polygon({{0.16, 0.44}, {0.98, 0.44}, {0.86, 0.84}, {0.04, 0.84}});
        // The darker back goes first, so that the front flap covers its lower part.
        return {{back, yellow.darker(130), dark}, {front, yellow, dark}};
    }
    if (caption == u"FileSaveAs") {
        const QColor blue = pressed ? QColor(0x50, 0x70, 0xd0) : QColor(0x30, 0x50, 0xa0);
        const QPainterPath body =
            Polygon({{0.08, 0.08}, {0.80, 0.08}, {0.92, 0.20}, {0.92, 0.92}, {0.08, 0.92}});
        return {
            {body, blue, dark},
            {Rect(0.24, 0.08, 0.48, 0.28), QColor(0xc8, 0xc8, 0xd0), dark},
            {Rect(0.54, 0.12, 0.10, 0.20), dark, {}},
            {Rect(0.20, 0.54, 0.60, 0.38), QColor(0xf4, 0xf4, 0xf4), dark},
        };
    }
    if (caption == u"Help") {
        QPainterPath disc;
        disc.addEllipse(QRectF(0.06, 0.06, 0.88, 0.88));
        return {
            {disc, pressed ? QColor(0x50, 0x80, 0xf0) : QColor(0x20, 0x50, 0xc0), dark},
            {Glyph(QStringLiteral("?"), QRectF(0.28, 0.18, 0.44, 0.64)), Qt::white, {}},
        };
    }
    return {};
}

// Each picture is built once per caption and look (its digits are laid out as text), so that a
// paint only places it. Captions without a picture are not kept.
const std::vector<Part>& CachedPartsOf(QStringView caption, bool pressed, const Inks& inks) {
    struct Built {
        QString caption;
        bool pressed;
        Inks inks;
        std::vector<Part> parts;
    };
    // A deque, because callers hold references to the stored parts: push_back leaves existing
    // elements in place, where a vector could move them.
    static std::deque<Built> built;
    static const std::vector<Part> none;
    for (const Built& b : built)
        if (b.pressed == pressed && b.inks == inks && b.caption == caption) return b.parts;
    std::vector<Part> parts = PartsOf(caption, pressed, inks);
    // The result is a reference, so the shared empty list is returned rather than the local one.
    if (parts.empty()) return none;
    // The caption is copied into an owned string, since the view may not outlive the call.
    built.push_back({caption.toString(), pressed, inks, std::move(parts)});
    return built.back().parts;
}

}  // namespace

bool HasToolbarIcon(QStringView caption) {
    // Whether a picture exists does not depend on the colours, so default inks will do.
    return !CachedPartsOf(caption, false, Inks{}).empty();
}

void DrawToolbarIcon(QPainter& painter, const QRectF& area, QStringView caption, bool pressed,
                     bool enabled, const QPalette& palette) {
    const std::vector<Part>& parts = CachedPartsOf(caption, pressed, InksOf(palette));
    if (parts.empty() || area.isEmpty()) return;
    // The picture stays square: an area of 40 by 30 gives a side of 30, starting 5 in from the
    // left.
    const double side = std::min(area.width(), area.height());
    QTransform place;
    place.translate(area.center().x() - side / 2, area.center().y() - side / 2);
    place.scale(side, side);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!enabled) {
        // Embossed: the outlines in the highlight colour, and over them, a pixel up and to the
        // left, in the shadow colour.
        QPainterPath whole;
        // All parts are joined into one path and their fill colours are ignored.
        for (const Part& part : parts) whole.addPath(place.map(part.path));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette.color(QPalette::Light), 1.0));
        painter.drawPath(whole.translated(1, 1));
        painter.setPen(QPen(palette.color(QPalette::Dark), 1.0));
        painter.drawPath(whole);
        painter.restore();
        return;
    }
    for (const Part& part : parts) {
        // The path is mapped instead of the painter, so the pen stays one unit wide; a scaled
        // painter would widen it by the side length.
        const QPainterPath path = place.map(part.path);
        painter.fillPath(path, part.fill);
        if (part.outline.isValid()) {
            painter.setPen(QPen(part.outline, 1.0));
            // drawPath also fills with the current brush, which would paint over the fill just
            // made.
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
    }
    painter.restore();
}

}  // namespace cx::ui
