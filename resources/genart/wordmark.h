#pragma once

#include "glyphs.h"

// The logo: an aperture mark and the word "Camvela" built from strokes, so no font is involved.
GlyphPainter logoGlyph();
// The logo's aperture mark alone, filling the picture (the page icon).
GlyphPainter apertureGlyph();
// A preset without a snapshot: the aperture mark in the ink on a plain background.
GlyphPainter emptyPresetGlyph(const QColor& background);
