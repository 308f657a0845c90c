#pragma once

#include <QPointF>
#include <QString>

class QColor;
class QPainter;

// Capital letters, digits and a little punctuation drawn as strokes, so the help sheets need no font.
// Lower-case letters are drawn as capitals; a character the table lacks leaves a gap.
namespace StrokeFont {

qreal textWidth(const QString& text, qreal capHeight);
// Draws `text` with its baseline starting at `origin`.
void drawText(QPainter& p, QPointF origin, const QString& text, qreal capHeight, const QColor& ink);
// The same, centred on `centre` horizontally and on the capitals' middle vertically.
void drawCentred(QPainter& p, QPointF centre, const QString& text, qreal capHeight, const QColor& ink);

} // namespace StrokeFont
