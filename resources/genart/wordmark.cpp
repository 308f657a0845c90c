/*
 * Builds the logo, the page icon, the application icon and the empty-preset picture from filled
 * paths. Letter functions add centre lines to one path, which a stroker then widens into the
 * word's outline. The aperture mark is computed separately from a centre and a radius, and all
 * four pictures share it. The painters are returned as lambdas that do their drawing when called,
 * while the application icon is returned as paths with colours.
 */
#include "wordmark.h"

#include <QColor>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRectF>
#include <QTransform>
#include <QtMath>

namespace {

const QColor Accent(0xf5, 0xa6, 0x23);

// Centre-line geometry of the letters, in pixels of the 56-pixel-high logo.
struct Metrics
{
    // The helpers below give centre-line positions, half a stroke inside the ink edge: bottom() is
    // 45 - 3.2 = 41.8, xTop() 21.2 and capTop() 12.2, while the ink itself reaches 45, 18 and 9.
    qreal baseline = 45;
    qreal xHeight = 27;
    qreal capHeight = 36;
    qreal stroke = 6.4;
    qreal gap = 7.5;

    qreal bottom() const { return baseline - stroke / 2; }
    qreal xTop() const { return baseline - xHeight + stroke / 2; }
    qreal capTop() const { return baseline - capHeight + stroke / 2; }
    qreal bowlRadiusY() const { return (xHeight - stroke) / 2; }
};

// Each letter adds its centre line with its left ink edge at x and returns the ink width.
using Letter = qreal (*)(QPainterPath&, qreal, const Metrics&);

qreal letterC(QPainterPath& path, qreal x, const Metrics& m)
{
    // The extra 0.5 lets the round letter overshoot the capital height a little at top and bottom.
    const qreal ry = (m.capHeight - m.stroke) / 2 + 0.5;
    const qreal rx = ry * 0.92;
    const QRectF box(x + m.stroke / 2, m.baseline - m.capHeight / 2 - ry, 2 * rx, 2 * ry);
    // Angles run counter-clockwise from the right: from 42 over the top and left to 318 degrees,
    // leaving an 84 degree opening centred on the right. Without arcMoveTo the arc would be joined
    // to the previous letter by a line.
    path.arcMoveTo(box, 42);
    path.arcTo(box, 42, 276);
    return 2 * rx + m.stroke;
}

// The box of a round small letter's centre line, 0.4 beyond the x-height's centre line at top and
// bottom: ry is 10.3 + 0.4 = 10.7.
QRectF bowl(qreal x, const Metrics& m, qreal rx)
{
    const qreal ry = m.bowlRadiusY() + 0.4;
    return QRectF(x + m.stroke / 2, m.baseline - m.xHeight / 2 - ry, 2 * rx, 2 * ry);
}

qreal letterA(QPainterPath& path, qreal x, const Metrics& m)
{
    const qreal rx = m.bowlRadiusY() + 1;
    const QRectF box = bowl(x, m, rx);
    path.addEllipse(box);
    path.moveTo(box.right(), m.xTop());
    path.lineTo(box.right(), m.bottom());
    return 2 * rx + m.stroke;
}

qreal letterM(QPainterPath& path, qreal x, const Metrics& m)
{
    const qreal r = 7.5;
    const qreal left = x + m.stroke / 2;
    path.moveTo(left, m.bottom());
    path.lineTo(left, m.xTop());
    // Each arch starts on the stem to its left; the negative sweep takes it clockwise over the top
    // and the line then forms the next stem. With r at 7.5 the stems stand 15 apart and the ink is
    // 36.4 wide.
    for (int arch = 0; arch < 2; ++arch) {
        const qreal from = left + arch * 2 * r;
        path.moveTo(from, m.xTop() + r);
        path.arcTo(QRectF(from, m.xTop(), 2 * r, 2 * r), 180, -180);
        path.lineTo(from + 2 * r, m.bottom());
    }
    return 4 * r + m.stroke;
}

qreal letterV(QPainterPath& path, qreal x, const Metrics& m)
{
    const qreal w = 20;
    const qreal left = x + m.stroke / 2;
    path.moveTo(left, m.xTop());
    path.lineTo(left + w / 2, m.bottom());
    path.lineTo(left + w, m.xTop());
    return w + m.stroke;
}

qreal letterE(QPainterPath& path, qreal x, const Metrics& m)
{
    const qreal rx = m.bowlRadiusY() + 1;
    const QRectF box = bowl(x, m, rx);
    path.moveTo(box.left(), box.center().y());
    path.lineTo(box.right(), box.center().y());
    // The crossbar ends where the arc begins, at 0 degrees, so both are one stroke. The sweep of
    // 312 leaves a 48 degree opening at the lower right.
    path.arcTo(box, 0, 312);
    return 2 * rx + m.stroke;
}

qreal letterL(QPainterPath& path, qreal x, const Metrics& m)
{
    path.moveTo(x + m.stroke / 2, m.capTop() - 1);
    path.lineTo(x + m.stroke / 2, m.bottom());
    return m.stroke;
}

// The word's outline, its left edge at 0.
QPainterPath word(const QString& text, const Metrics& m)
{
    static const QHash<QChar, Letter> letters = {
        {QLatin1Char('C'), letterC}, {QLatin1Char('a'), letterA}, {QLatin1Char('m'), letterM},
        {QLatin1Char('v'), letterV}, {QLatin1Char('e'), letterE}, {QLatin1Char('l'), letterL},
    };
    QPainterPath centreLines;
    qreal x = 0;
    // The text may hold only the letters in the table, since the entry found is called directly.
    // Each letter's returned ink width plus the gap places the next one.
    for (const QChar c : text)
        x += letters.value(c)(centreLines, x, m) + m.gap;
    QPainterPathStroker stroker;
    stroker.setWidth(m.stroke);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // Simplifying merges overlapping strokes, such as the bowl and stem of the "a", into one
    // outline.
    return stroker.createStroke(centreLines).simplified();
}

// A six-bladed iris inside a lens ring.
QPainterPath apertureMark(QPointF centre, qreal radius)
{
    QPainterPath ring;
    ring.addEllipse(centre, radius, radius);
    QPainterPath inner;
    inner.addEllipse(centre, radius - 3.5, radius - 3.5);
    ring = ring.subtracted(inner);

    // The ring's thickness and its distance from the blades are fixed, not scaled: a radius of 24
    // gives a ring from 20.5 to 24, a disc of 17.5 and an opening of 7.35. The radius must exceed
    // 6.5 to leave any disc.
    const qreal disc = radius - 6.5;
    QPainterPath blades;
    blades.addEllipse(centre, disc, disc);
    const qreal opening = disc * 0.42;
    QPainterPath gaps;
    QPolygonF hexagon;
    for (int i = 0; i < 6; ++i) {
        const qreal a = qDegreesToRadians(-90.0 + i * 60.0);
        const qreal b = qDegreesToRadians(-90.0 + (i + 1) * 60.0);
        const QPointF from = centre + QPointF(qCos(a), qSin(a)) * opening;
        const QPointF to = centre + QPointF(qCos(b), qSin(b)) * opening;
        hexagon << from;
        // Each blade edge runs on along a side of the opening until it leaves the disc.
        const QPointF along = (to - from) / QLineF(from, to).length();
        gaps.moveTo(from);
        gaps.lineTo(from + along * (disc * 2));
    }
    QPainterPathStroker stroker;
    stroker.setWidth(1.8);
    QPainterPath hole;
    hole.addPolygon(hexagon);
    hole.closeSubpath();
    blades = blades.subtracted(stroker.createStroke(gaps)).subtracted(hole);
    return ring.united(blades);
}

} // namespace

GlyphPainter logoGlyph()
{
    return [](QPainter& p, const QRectF& area, const QColor& ink) {
        const qreal markRadius = 24;
        const qreal spacing = 16;
        const QPainterPath text = word(QStringLiteral("Camvela"), Metrics());
        // The label centres the picture, so the composition is centred too.
        const qreal width = 2 * markRadius + spacing + text.boundingRect().right();
        p.translate(area.topLeft() + QPointF((area.width() - width) / 2, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(Accent);
        p.drawPath(apertureMark(QPointF(markRadius, area.height() / 2), markRadius));
        p.setBrush(ink);
        p.drawPath(text.translated(2 * markRadius + spacing, 0));
    };
}

QVector<IconShape> appIconShapes()
{
    // The page icon's mark, shrunk as a whole so its ring and blades keep their proportions, on the window's grey.
    const QPointF centre(16, 16);
    QTransform shrink;
    // The last call applies first: the centre goes to the origin, is scaled and moved back. The
    // 15.5 radius becomes 11.47 and the ring 2.59 thick; asking for an 11.47 radius directly would
    // keep the ring at 3.5.
    shrink.translate(centre.x(), centre.y());
    shrink.scale(0.74, 0.74);
    shrink.translate(-centre.x(), -centre.y());
    QPainterPath tile;
    tile.addRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    return {{tile, QColor(0x33, 0x33, 0x33)}, {shrink.map(apertureMark(centre, 15.5)), Accent}};
}

GlyphPainter apertureGlyph()
{
    return [](QPainter& p, const QRectF& area, const QColor&) {
        const qreal radius = qMin(area.width(), area.height()) / 2 - 0.5;
        p.setPen(Qt::NoPen);
        p.setBrush(Accent);
        p.drawPath(apertureMark(area.center(), radius));
    };
}

GlyphPainter emptyPresetGlyph(const QColor& background)
{
    // The background is captured by value, because the painter runs after this function has
    // returned.
    return [background](QPainter& p, const QRectF& area, const QColor& ink) {
        p.fillRect(area, background);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(apertureMark(area.center(), area.height() * 0.22));
    };
}
