/*
 * Paints small pictures in code and hands one back as an icon chosen by name. The public function
 * clears a square pixmap to transparent, opens one antialiased painter on it and passes that
 * painter to a single drawing helper. The helpers set their own pens and brushes before using
 * them, so none relies on what another left behind. Their coordinates are plain pixel positions
 * within the square.
 */
#include "ui/frame/program_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cstring>

namespace cx::ui {

namespace {

// The helpers' coordinates are literals laid out for this size, so changing it alone crops the
// pictures or leaves a margin instead of scaling them.
constexpr int kSize = 32;
const QColor kInk(0x20, 0x2a, 0x44);
const QColor kAccent(0xc8, 0x5a, 0x1e);
const QColor kPaper(0xf4, 0xf1, 0xe8);

// The point (x, y) is the centre of the note head, and the rest is offset from it by multiples of
// scale. At (13, 22) with scale 1 the stem runs at x 17.3 from y 21 up to y 5.
void EighthNote(QPainter& p, double x, double y, double scale) {
    p.setBrush(kInk);
    p.setPen(Qt::NoPen);
    // Keeps the tilt to the head alone; the stem and flag below use untransformed coordinates.
    p.save();
    p.translate(x, y);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 5 * scale, 3.6 * scale);
    p.restore();
    p.setPen(QPen(kInk, 2 * scale));
    p.drawLine(QPointF(x + 4.3 * scale, y - 1 * scale), QPointF(x + 4.3 * scale, y - 17 * scale));
    QPainterPath flag;
    flag.moveTo(x + 4.3 * scale, y - 17 * scale);
    flag.cubicTo(x + 6 * scale, y - 12 * scale, x + 12 * scale, y - 12 * scale, x + 10 * scale,
                 y - 5 * scale);
    // The head's ink brush is still set here, and drawPath would fill the open curve with it.
    p.setBrush(Qt::NoBrush);
    p.drawPath(flag);
}

void DrawFrameIcon(QPainter& p) {
    p.setBrush(kPaper);
    p.setPen(QPen(kInk, 1.5));
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    p.setPen(QPen(kAccent, 1.2));
    for (int i = 0; i < 5; ++i) p.drawLine(QPointF(5, 9 + i * 4), QPointF(27, 9 + i * 4));
    EighthNote(p, 13, 22, 1.0);
}

void DrawRows(QPainter& p, bool bullets) {
    p.fillRect(QRect(2, 3, 28, 26), kPaper);
    p.setPen(QPen(kInk, 1));
    p.drawRect(QRect(2, 3, 27, 25));
    for (int i = 0; i < 5; ++i) {
        const int y = 8 + i * 4;
        if (bullets) p.fillRect(QRect(5, y - 1, 3, 3), kAccent);
        p.drawLine(bullets ? 10 : 5, y, 26, y);
    }
}

void DrawPianoRoll(QPainter& p) {
    p.fillRect(QRect(2, 3, 28, 26), kPaper);
    p.setPen(QPen(kInk, 1));
    p.drawRect(QRect(2, 3, 27, 25));
    // Left, top and width of each bar; the height is 3 throughout. The second bar covers x 12 to
    // 18 and y 11 to 13.
    const int bars[][3] = {{5, 7, 9}, {12, 11, 7}, {8, 16, 12}, {18, 20, 8}, {6, 24, 6}};
    for (const auto& bar : bars) p.fillRect(QRect(bar[0], bar[1], bar[2], 3), kAccent);
}

void DrawGrid(QPainter& p) {
    p.fillRect(QRect(2, 3, 28, 26), kPaper);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            const QRect cell(4 + col * 6, 6 + row * 6, 4, 4);
            if ((row * 3 + col) % 3 == 0)
                p.fillRect(cell, kInk);
            else
                p.fillRect(cell, kAccent.lighter(150));
        }
}

void DrawSpeaker(QPainter& p) {
    QPainterPath cone;
    cone.moveTo(4, 12);
    cone.lineTo(10, 12);
    cone.lineTo(17, 6);
    cone.lineTo(17, 26);
    cone.lineTo(10, 20);
    cone.lineTo(4, 20);
    cone.closeSubpath();
    p.fillPath(cone, kInk);
    p.setPen(QPen(kAccent, 2));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this
    // sweeps from 50 degrees below to 50 above on the right-hand side.
    p.drawArc(QRectF(14, 9, 10, 14), -50 * 16, 100 * 16);
    p.drawArc(QRectF(13, 5, 16, 22), -50 * 16, 100 * 16);
}

void DrawSteps(QPainter& p) {
    p.setPen(QPen(kAccent, 2));
    p.drawLine(3, 28, 10, 28);
    p.drawLine(10, 28, 10, 22);
    p.drawLine(10, 22, 17, 22);
    p.drawLine(17, 22, 17, 16);
    p.drawLine(17, 16, 28, 16);
    EighthNote(p, 20, 12, 0.6);
}

void DrawKeys(QPainter& p) {
    p.fillRect(QRect(2, 6, 28, 20), Qt::white);
    p.setPen(QPen(kInk, 1));
    for (int i = 0; i <= 7; ++i) p.drawLine(2 + i * 4, 6, 2 + i * 4, 26);
    p.drawRect(QRect(2, 6, 28, 20));
    // Black key k straddles the line at 6 + 4k: key 0 covers x 5 to 7 around the line at 6. Number
    // 2 is left out because a piano has no black key between E and F.
    for (const int key : {0, 1, 3, 4, 5}) p.fillRect(QRect(5 + key * 4, 6, 3, 12), kInk);
}

}  // namespace

// The comparison is exact and case-sensitive, and name must not be null. A name that matches none
// of the cases gets the frame's icon.
QIcon ProgramIcon(const char* name) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (std::strcmp(name, "TrackList") == 0)
        DrawRows(p, false);
    else if (std::strcmp(name, "EvtList") == 0)
        DrawRows(p, true);
    else if (std::strcmp(name, "Piano") == 0)
        DrawPianoRoll(p);
    else if (std::strcmp(name, "SongView") == 0)
        DrawGrid(p);
    else if (std::strcmp(name, "AudPatch") == 0)
        DrawSpeaker(p);
    else if (std::strcmp(name, "StepRecd") == 0)
        DrawSteps(p);
    else if (std::strcmp(name, "Keyboard") == 0)
        DrawKeys(p);
    else
        DrawFrameIcon(p);
    // Painting has to be finished before the icon takes the pixmap.
    p.end();
    return QIcon(pixmap);
}

}  // namespace cx::ui
