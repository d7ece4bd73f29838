/*
 * Paints the blue backdrop with its title and the two-coloured percentage meter. Setters only
 * store values and ask for a repaint; the drawing happens in the paint events.
 */
#include "setup/dialogs/setup_window.h"

#include <QFontMetrics>
#include <QPainter>

namespace cxsetup {

namespace {
constexpr const char* kTitle = "Cantabrix Professional";
}

SetupWindow::SetupWindow() {
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowTitle(kTitle);
}

QFont SetupWindow::TitleFont() const {
    QFont font("Times New Roman");
    font.setStyleHint(QFont::Serif);
    font.setPointSize(44);
    font.setBold(true);
    font.setItalic(true);
    font.setUnderline(true);
    return font;
}

// Matches paintEvent, which puts a quarter of the font height above the text: a height of 80 gives
// a margin of 20 and a band ending at 100.
int SetupWindow::TitleBandBottom() const {
    const int h = QFontMetrics(TitleFont()).height();
    return h + h / 4;
}

void SetupWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // 32 bands of blue, from full intensity at the top down to 7.
    int top = 0;
    for (int k = 0; k < 32; ++k) {
        // Computed from the full height each time, so rounding leaves no gap and the last band
        // ends exactly at the bottom edge.
        const int bottom = height() * (k + 1) / 32;
        p.fillRect(0, top, width(), bottom - top, QColor(0, 0, 255 - 8 * k));
        top = bottom;
    }
    p.setFont(TitleFont());
    const QFontMetrics fm(p.font());
    const int margin = fm.height() / 4;
    const int x = (width() - fm.horizontalAdvance(kTitle)) / 2;
    const int y = margin + fm.ascent();
    p.setPen(Qt::white);
    p.drawText(x, y, kTitle);
    p.setPen(Qt::black);
    // Drawn last and slightly up and left, so the white copy shows as a shadow.
    p.drawText(x - margin / 4, y - margin / 4, kTitle);
}

CXSetupMeter::CXSetupMeter(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(20);
}

void CXSetupMeter::SetTotal(int total) {
    total_ = total;
    update();
}

void CXSetupMeter::SetPosition(int position) {
    position_ = position;
    update();
}

void CXSetupMeter::SetColors(QColor text, QColor background) {
    text_ = text;
    background_ = background;
    update();
}

void CXSetupMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A total of 0 is drawn as 0% instead of dividing by it.
    const int total = total_ == 0 ? 1 : total_;
    const int position = total_ == 0 ? 0 : position_;
    const QString text = QString::asprintf("%d%%", position * 100 / total);
    const QRect all = rect();
    // Position 30 of 120 on a meter 360 wide reads 25% and splits at 90.
    const int split = static_cast<int>(static_cast<long long>(position) * width() / total);
    // The done part in inverted colours: the text's colour behind the background's.
    p.fillRect(all, background_);
    p.setPen(text_);
    p.drawText(all, Qt::AlignCenter, text);
    const QRect done(0, 0, split, height());
    p.setClipRect(done);
    p.fillRect(done, text_);
    p.setPen(background_);
    p.drawText(all, Qt::AlignCenter, text);
    // The clip has to go first, or the frame would be drawn around the done part only.
    p.setClipping(false);
    p.setPen(Qt::black);
    p.drawRect(all.adjusted(0, 0, -1, -1));
}

}  // namespace cxsetup
