#pragma once
// The program's symbol glyphs, drawn as paths so that they look the same on every desktop: the
// check mark of the Track List and the cell marks of the Song View. Windows that were written
// against a symbol font ask for a glyph by its character there.

#include <QColor>
#include <QRect>

class QPainter;

namespace cx::ui {

enum class SymbolGlyph { None, CheckMark, SmallDiamond, Diamond, EmptySquare, FilledSquare };

// The glyph that stands for a character of the old symbol font: 0xFC the check mark, 'u' a
// diamond, 'w' a small diamond, 'n' a filled square, 'o' an empty square.
SymbolGlyph GlyphForSymbolChar(unsigned char c);

// Glyphs are as high as `LineHeight`; this is the advance of one.
int SymbolGlyphWidth(SymbolGlyph glyph);
// Draws the glyph centred in `cell`.
void DrawSymbolGlyph(QPainter& painter, SymbolGlyph glyph, const QRect& cell, const QColor& color);

}  // namespace cx::ui
