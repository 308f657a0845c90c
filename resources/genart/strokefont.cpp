/*
 * Draws short texts as polylines on a small grid, so no font is loaded. A character is looked up
 * in a table of point strings, parsed into a path at each use, shifted right by the widths of the
 * characters before it and stroked with a pen. Measuring and drawing step through the text with
 * the same advance, so centred text stays centred only while both use it.
 */
#include "strokefont.h"

#include <QColor>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

namespace {

// Each glyph on a grid 4 wide and 6 high (y down, baseline at 6): polylines of "x,y" points, strokes
// separated by "|". Curves are cut corners, which keeps the letters legible at small sizes.
constexpr qreal GridHeight = 6;
constexpr qreal GlyphWidth = 4;
constexpr qreal Tracking = 1.6;
constexpr qreal SpaceWidth = 3;

// Ends on its first point, so the loop closes; shared by O, Q and 0, the latter two adding a
// stroke.
const char* const RoundO = "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0";
const char* const BowlP = "0,6 0,0 3,0 4,1 4,2 3,3 0,3";

const QHash<QChar, QString>& glyphTable()
{
    static const QHash<QChar, QString> table {
        {'A', "0,6 0,2 2,0 4,2 4,6 | 0,4 4,4"},
        {'B', "0,6 0,0 3,0 4,1 4,2 3,3 0,3 | 3,3 4,4 4,5 3,6 0,6"},
        {'C', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5"},
        {'D', "0,0 0,6 2,6 4,4 4,2 2,0 0,0"},
        {'E', "4,0 0,0 0,6 4,6 | 0,3 3,3"},
        {'F', "4,0 0,0 0,6 | 0,3 3,3"},
        {'G', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3 2,3"},
        {'H', "0,0 0,6 | 4,0 4,6 | 0,3 4,3"},
        {'I', "1,0 3,0 | 2,0 2,6 | 1,6 3,6"},
        {'J', "4,0 4,5 3,6 1,6 0,5"},
        {'K', "0,0 0,6 | 4,0 0,4 | 1.5,2.5 4,6"},
        {'L', "0,0 0,6 4,6"},
        {'M', "0,6 0,0 2,3 4,0 4,6"},
        {'N', "0,6 0,0 4,6 4,0"},
        {'O', RoundO},
        {'P', BowlP},
        {'Q', QString::fromLatin1(RoundO) + " | 2.5,4.5 4,6"},
        {'R', QString::fromLatin1(BowlP) + " | 2,3 4,6"},
        {'S', "4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5"},
        {'T', "0,0 4,0 | 2,0 2,6"},
        {'U', "0,0 0,5 1,6 3,6 4,5 4,0"},
        {'V', "0,0 2,6 4,0"},
        {'W', "0,0 1,6 2,3 3,6 4,0"},
        {'X', "0,0 4,6 | 4,0 0,6"},
        {'Y', "0,0 2,3 4,0 | 2,3 2,6"},
        {'Z', "0,0 4,0 0,6 4,6"},
        {'0', QString::fromLatin1(RoundO) + " | 3.5,1.5 0.5,4.5"},
        {'1', "1,1 2,0 2,6 | 1,6 3,6"},
        {'2', "0,1 1,0 3,0 4,1 4,2 0,6 4,6"},
        {'3', "0,1 1,0 3,0 4,1 4,2 3,3 1,3 | 3,3 4,4 4,5 3,6 1,6 0,5"},
        {'4', "3,6 3,0 0,4 4,4"},
        {'5', "4,0 0,0 0,3 3,3 4,4 4,5 3,6 1,6 0,5"},
        {'6', "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,4 3,3 0,3"},
        {'7', "0,0 4,0 1,6"},
        {'8', "1,0 3,0 4,1 4,2 3,3 1,3 0,2 0,1 1,0 | 1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3"},
        {'9', "4,3 1,3 0,2 0,1 1,0 3,0 4,1 4,5 3,6 1,6 0,5"},
        {'-', "1,3 3,3"},
        {'+', "2,1.5 2,4.5 | 0.5,3 3.5,3"},
        {'/', "0.5,6 3.5,0"},
        {'(', "2.5,0 1.5,1 1.5,5 2.5,6"},
        {')', "1.5,0 2.5,1 2.5,5 1.5,6"},
        {'>', "1,1 3,3 1,5"},
        {'<', "3,1 1,3 3,5"},
        {'.', "2,5.7 2,6"},
        {',', "2,5.6 2,6 1.4,7"},
        {':', "2,1.7 2,2 | 2,4.7 2,5"},
    };
    return table;
}

// Lower case is folded here, not in the table. An unknown character finds an empty string, which
// splits into no strokes and gives an empty path.
QPainterPath glyphPath(QChar c)
{
    QPainterPath path;
    const QString strokes = glyphTable().value(c.toUpper());
    for (const QString& stroke : strokes.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList points = stroke.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int i = 0; i < points.size(); ++i) {
            const QStringList xy = points.at(i).split(QLatin1Char(','));
            const QPointF point(xy.value(0).toDouble(), xy.value(1).toDouble());
            // Moving to a stroke's first point lifts the pen, so separate strokes are not joined.
            if (i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
    }
    return path;
}

qreal advance(QChar c) { return c == QLatin1Char(' ') ? SpaceWidth : GlyphWidth + Tracking; }

} // namespace

namespace StrokeFont {

// The tracking after the last character is taken off, as no ink follows it; a trailing space never
// had any. "AB" at a capital height of 12 is 2 * 5.6 - 1.6 = 9.6 units, times 12 / 6 = 19.2.
qreal textWidth(const QString& text, qreal capHeight)
{
    qreal units = 0;
    for (const QChar c : text)
        units += advance(c);
    if (!text.isEmpty())
        units -= text.endsWith(QLatin1Char(' ')) ? 0 : Tracking;
    return units * capHeight / GridHeight;
}

void drawText(QPainter& p, QPointF origin, const QString& text, qreal capHeight, const QColor& ink)
{
    const qreal unit = capHeight / GridHeight;
    p.save();
    // Moves up by the capital height, so that grid row 6 lands on the baseline; the comma reaches
    // row 7, below it.
    p.translate(origin - QPointF(0, capHeight));
    p.scale(unit, unit);
    // The pen is in grid units: about an eighth of the capital height, heavier in small text.
    p.setPen(QPen(ink, capHeight < 14 ? 0.95 : 0.75, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    qreal x = 0;
    for (const QChar c : text) {
        p.drawPath(glyphPath(c).translated(x, 0));
        x += advance(c);
    }
    p.restore();
}

void drawCentred(QPainter& p, QPointF centre, const QString& text, qreal capHeight, const QColor& ink)
{
    // With y running down, the baseline lies half a capital height below the centre: "AB" at 12
    // starts 9.6 left of the centre and 6 below it.
    drawText(p, centre + QPointF(-textWidth(text, capHeight) / 2, capHeight / 2), text, capHeight, ink);
}

} // namespace StrokeFont
