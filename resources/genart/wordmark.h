#pragma once

#include "glyphs.h"

// The logo: an aperture mark and the word "Camvela" built from strokes, so no font is involved.
GlyphPainter logoGlyph();
