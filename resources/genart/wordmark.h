#pragma once

#include "glyphs.h"

#include <QColor>
#include <QPainterPath>
#include <QVector>

// The logo: an aperture mark and the word "Camvela" built from strokes, so no font is involved.
GlyphPainter logoGlyph();
// The logo's aperture mark alone, filling the picture (the page icon).
GlyphPainter apertureGlyph();
// A preset without a snapshot: the aperture mark in the ink on a plain background.
GlyphPainter emptyPresetGlyph(const QColor& background);

// One filled area of the application icon.
struct IconShape
{
    QPainterPath path;
    QColor colour;
};
// The application icon in a 32 x 32 box, back to front: a dark tile with the aperture mark.
QVector<IconShape> appIconShapes();
