#pragma once

#include "glyphs.h"

// The help dialogs' pictures: the game controller with what each of its buttons does, and the
// keyboard shortcuts as two tables.
GlyphPainter gamepadHelpGlyph();
GlyphPainter hotkeyHelpGlyph();
