/*
 * Holds one set of fonts and layout units for the whole program, in a single optional that is
 * empty until first needed. Each accessor goes through Current, which fills the set when it is
 * empty, so calling CreateSharedFonts first is not required.
 */
#include "ui/controls/shared_fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <optional>

namespace cx::ui {

namespace {

struct Fonts {
    QFont bold;
    QFont normal;
    int charWidth = 0;
    int lineHeight = 0;
};

std::optional<Fonts>& Shared() {
    static std::optional<Fonts> fonts;
    return fonts;
}

Fonts MakeFonts() {
    // The desktop's own interface font gives the family and the size the user chose for it.
    QFont base = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    base.setStyleHint(QFont::SansSerif);
    Fonts fonts;
    fonts.normal = base;
    fonts.normal.setWeight(QFont::Normal);
    fonts.bold = base;
    fonts.bold.setWeight(QFont::Bold);
    const QFontMetrics metrics(fonts.bold);
    // At least 1, so that layouts measured in these units never collapse to zero.
    fonts.charWidth = std::max(1, metrics.averageCharWidth());
    fonts.lineHeight = std::max(1, metrics.height() + metrics.leading());
    return fonts;
}

const Fonts& Current() {
    if (!Shared()) Shared() = MakeFonts();
    return *Shared();
}

}  // namespace

bool CreateSharedFonts() {
    if (QFontDatabase::families().isEmpty()) return false;
    Shared() = MakeFonts();
    return !QFontInfo(Shared()->bold).family().isEmpty() &&
           !QFontInfo(Shared()->normal).family().isEmpty();
}

void DeleteSharedFonts() {
    // References handed out by BoldFont and NormalFont end here; ask again instead of keeping
    // them.
    Shared().reset();
}

const QFont& BoldFont() {
    return Current().bold;
}
const QFont& NormalFont() {
    return Current().normal;
}
int CharWidth() {
    return Current().charWidth;
}
int LineHeight() {
    return Current().lineHeight;
}

int AverageLetterWidth(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Both divisions round down: a width of 345 gives 13, then 14 / 2 = 7.
    return (width / 26 + 1) / 2;
}

}  // namespace cx::ui
