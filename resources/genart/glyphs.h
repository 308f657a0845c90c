#pragma once

#include <QtGlobal>

#include <functional>

class QColor;
class QPainter;
class QRectF;

// Draws one picture's content into `area` (a button face, or the whole picture) in the given ink.
using GlyphPainter = std::function<void(QPainter& painter, const QRectF& area, const QColor& ink)>;

// The pad's arrow, turned clockwise from pointing up.
GlyphPainter arrowGlyph(qreal degrees);
GlyphPainter homeGlyph();
GlyphPainter zoomGlyph(bool zoomIn);
// Focus near shows the macro flower, focus far the mountains, as on camera bodies.
GlyphPainter focusNearGlyph();
GlyphPainter focusFarGlyph();
GlyphPainter lowLightGlyph();
GlyphPainter sportsGlyph(bool daylight);
GlyphPainter previewWindowGlyph();
// Two stacked sheets: copy to the clipboard.
GlyphPainter copyGlyph();
