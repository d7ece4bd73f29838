/*
 * Paints a frameless dialog with a drawn picture, the program name and one or two version lines.
 * Sizes and positions are counted in the shared character width and line height, so the layout
 * grows with the font. The engine text is fixed at construction, and painting leaves its line out
 * when it is empty. Each showing places the window on the primary screen again.
 */
#include "ui/frame/logo_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "ui/controls/shared_fonts.h"

#ifndef CX_PROGRAM_VERSION
// A definition given by the build must be a string literal too, because QStringLiteral takes it
// directly.
#define CX_PROGRAM_VERSION "0"
#endif

namespace cx::ui {

namespace {

const QColor kInk(0x20, 0x2a, 0x44);
const QColor kAccent(0xc8, 0x5a, 0x1e);
const QColor kPaper(0xf4, 0xf1, 0xe8);

// The picture: a staff with a rising run of notes.
void DrawLogo(QPainter& p, const QRectF& box) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // The height is divided into eight gaps. The staff lines lie at 1.5 to 5.5 gaps, and the notes
    // climb half a gap each, from the lowest line (5.5) to 3.0. The last stem, 3.2 gaps long,
    // rises 0.2 of a gap above the box, so the caller needs some margin there.
    const double gap = box.height() / 8;
    p.setPen(QPen(kAccent, 1.5));
    for (int i = 0; i < 5; ++i) {
        const double y = box.top() + gap * (1.5 + i);
        p.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    for (int i = 0; i < 6; ++i) {
        const double x = box.left() + box.width() * (0.12 + i * 0.15);
        const double y = box.top() + gap * (5.5 - i * 0.5);
        // The rotation applies to the note head alone; it is undone before the stem is drawn
        // upright.
        p.save();
        p.translate(x, y);
        p.rotate(-20);
        p.drawEllipse(QPointF(0, 0), gap * 0.7, gap * 0.5);
        p.restore();
        p.fillRect(QRectF(x + gap * 0.58, y - gap * 3.2, 2, gap * 3.2), kInk);
    }
    p.restore();
}

}  // namespace

CXLogoWindow::CXLogoWindow(QWidget* owner, const std::string& engineVersion)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("CXLogoClass"));
    // Without an owner there is no window to block, so the dialog stays modeless.
    setModal(owner != nullptr);
    engineText_ =
        engineVersion.empty()
            ? QString()
            : QStringLiteral("TONEBUS version %1").arg(QString::fromStdString(engineVersion));
    resize(sizeHint());
}

QString CXLogoWindow::ProgramVersionText() const {
    return QStringLiteral("Version %1").arg(QStringLiteral(CX_PROGRAM_VERSION));
}

QSize CXLogoWindow::sizeHint() const {
    return QSize(44 * CharWidth(), 16 * LineHeight());
}

void CXLogoWindow::PlaceOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // On a 1920 by 1080 screen a window of 600 by 320 goes to x = 660 and y = 360 - 160 = 200.
    move(area.left() + (area.width() - width()) / 2, area.top() + area.height() / 3 - height() / 2);
}

void CXLogoWindow::showEvent(QShowEvent* event) {
    // The move comes before the base handler, because QDialog centres itself on its parent unless
    // it was moved explicitly.
    PlaceOnScreen();
    QDialog::showEvent(event);
}

void CXLogoWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kPaper);
    p.setPen(QPen(kInk, 2));
    // The pen is two pixels wide and straddles the outline, so the rectangle is drawn inwards to
    // keep the border from being cut off.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
    const int lh = LineHeight();
    DrawLogo(p, QRectF(3 * CharWidth(), lh, width() - 6 * CharWidth(), 7 * lh));

    QFont title = BoldFont();
    title.setPointSizeF(title.pointSizeF() * 1.8);
    p.setFont(title);
    p.setPen(kInk);
    // Of the 16 lines of height, the picture takes 1 to 8, the title 9 to 12 and the versions 12
    // to 15.
    const QRect text(0, 9 * lh, width(), 3 * lh);
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Cantabrix Professional"));
    p.setFont(NormalFont());
    QString versions = ProgramVersionText();
    if (!engineText_.isEmpty()) versions += QLatin1Char('\n') + engineText_;
    p.drawText(QRect(0, 12 * lh, width(), 3 * lh), Qt::AlignHCenter | Qt::AlignTop, versions);
}

void CXLogoWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) accept();
}

void CXLogoWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Esc accepts as well; left to QDialog it would reject, and the result would differ
            // from that of a click.
            accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

}  // namespace cx::ui
