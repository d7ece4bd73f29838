#pragma once
// The fonts every window shares and the units of every layout: `BoldFont` and `NormalFont` in
// the desktop's sans-serif, `CharWidth` (the average character width of `BoldFont`) and
// `LineHeight` (its cell height plus leading). `SymbolFont` is a small set of glyphs drawn by
// this program (see symbol_glyphs.h), sized to `LineHeight`.

#include <QFont>

namespace cx::ui {

// Made once at start-up; false when the desktop has no usable font.
bool CreateSharedFonts();
// Forgets them again (at exit); the accessors then make them afresh when asked.
void DeleteSharedFonts();

const QFont& BoldFont();
const QFont& NormalFont();
int CharWidth();
int LineHeight();

// The dialog base unit width of a font: the width of the 52 letters A-Z a-z divided by 26,
// plus 1, halved.
int AverageLetterWidth(const QFont& font);

}  // namespace cx::ui
