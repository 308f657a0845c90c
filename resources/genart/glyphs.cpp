/*
 * Builds the button symbols as functions that draw into a given area with a given ink. Each
 * factory returns a lambda that first moves the painter's origin to the middle of the area and
 * scales it, then draws with fixed coordinates around (0, 0), y pointing down. The small helpers
 * supply shared shapes and pens. The lambdas leave the painter's transform changed, so a caller
 * that draws more than once must save and restore it.
 */
#include "glyphs.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRectF>
#include <QtMath>

namespace {

// Glyphs are drawn around the origin in units of a 44-pixel pad face (or a 30-pixel scene face), then scaled.
void placeGlyph(QPainter& p, const QRectF& area, qreal designHeight)
{
    // The shorter side sets the scale, so a wide face keeps the glyph's proportions and gains room
    // at the sides. A 60 x 30 face with a design height of 30 has scale 1, with x from -30 to 30
    // and y from -15 to 15.
    p.translate(area.center());
    const qreal s = qMin(area.width(), area.height()) / designHeight;
    p.scale(s, s);
}

// Filling and stroking in the same ink rounds off the sharp corners.
void fillSoft(QPainter& p, const QPainterPath& path, const QColor& ink, qreal rounding = 1.6)
{
    // The pen is centred on the outline, so the shape grows by half of `rounding` on all sides and
    // holes shrink by as much. At 1.6 an arrow tip at y -12 reaches -12.8.
    p.setPen(QPen(ink, rounding, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink);
    p.drawPath(path);
}

QPen inkPen(const QColor& ink, qreal width) { return QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

QPainterPath circle(QPointF centre, qreal radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

// Turns a line into a fillable outline, so that it can be united with other shapes or cut out of
// them.
QPainterPath strokeOf(const QPainterPath& centreLine, qreal width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(centreLine);
}

QPainterPath crescent(QPointF centre, qreal radius)
{
    // The bite is a slightly smaller circle shifted up and to the right, which leaves the crescent
    // thickest at the lower left. With radius 8.5 the thickest part is about 7.4.
    return circle(centre, radius).subtracted(circle(centre + QPointF(radius * 0.62, -radius * 0.38), radius * 0.86));
}

QPainterPath sparkle(QPointF centre, qreal radius)
{
    QPainterPath path;
    // Four points joined by curves that take the centre as control point, which pulls the sides
    // inwards. With radius 4 the middle of a side lies only 1 unit across and 1 unit up or down
    // from the centre.
    path.moveTo(centre + QPointF(0, -radius));
    path.quadTo(centre, centre + QPointF(radius, 0));
    path.quadTo(centre, centre + QPointF(0, radius));
    path.quadTo(centre, centre + QPointF(-radius, 0));
    path.quadTo(centre, centre + QPointF(0, -radius));
    return path;
}

void drawSun(QPainter& p, QPointF centre, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(centre, 3.6, 3.6);
    p.setPen(inkPen(ink, 1.5));
    // Eight rays, 45 degrees apart. Their round caps begin at 5.6 - 0.75 = 4.85, which leaves a
    // gap of 1.25 around the disc of radius 3.6.
    for (int i = 0; i < 8; ++i) {
        const qreal a = qDegreesToRadians(i * 45.0);
        const QPointF dir(qCos(a), qSin(a));
        p.drawLine(centre + dir * 5.6, centre + dir * 7.8);
    }
}

void limb(QPainter& p, QPointF from, QPointF joint, QPointF to)
{
    // One polyline rather than two lines, so the pen's round join shapes the knee or elbow.
    const QPointF points[] = {from, joint, to};
    p.drawPolyline(points, 3);
}

// A runner leaning into the stride, drawn as a stick figure around (0, 0), about 22 high.
void drawRunner(QPainter& p, QPointF at, const QColor& ink)
{
    p.save();
    p.translate(at);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(2.6, -8.6), 2.4, 2.4);

    p.setPen(inkPen(ink, 2.3));
    p.setBrush(Qt::NoBrush);
    // The shoulder lies to the right of the hip, which gives the lean; arms start from the
    // shoulder and legs from the hip.
    const QPointF shoulder(1.0, -4.6);
    const QPointF hip(-1.6, 1.6);
    p.drawLine(shoulder, hip);
    limb(p, shoulder, QPointF(4.4, -2.2), QPointF(6.8, -4.8));
    limb(p, shoulder, QPointF(-2.4, -3.6), QPointF(-4.8, -0.4));
    limb(p, hip, QPointF(2.8, 4.2), QPointF(2.0, 9.4));
    limb(p, hip, QPointF(-3.6, 5.8), QPointF(-8.2, 6.8));
    p.restore();
}

} // namespace

GlyphPainter arrowGlyph(qreal degrees)
{
    return [degrees](QPainter& p, const QRectF& area, const QColor& ink) {
        placeGlyph(p, area, 44);
        // Turning after the origin has moved to the centre spins the arrow in place. Negative
        // angles turn it anticlockwise, so -90 points left.
        p.rotate(degrees);
        QPainterPath arrow;
        arrow.moveTo(0, -12);
        arrow.lineTo(10.5, -1.5);
        arrow.lineTo(4, -1.5);
        arrow.lineTo(4, 11);
        arrow.lineTo(-4, 11);
        arrow.lineTo(-4, -1.5);
        arrow.lineTo(-10.5, -1.5);
        arrow.closeSubpath();
        fillSoft(p, arrow, ink);
    };
}

GlyphPainter homeGlyph()
{
    return [](QPainter& p, const QRectF& area, const QColor& ink) {
        placeGlyph(p, area, 44);
        QPainterPath house;
        house.moveTo(0, -12);
        house.lineTo(12, -1);
        house.lineTo(8.5, -1);
        house.lineTo(8.5, 11);
        house.lineTo(-8.5, 11);
        house.lineTo(-8.5, -1);
        house.lineTo(-12, -1);
        house.closeSubpath();
        QPainterPath door;
        // The door reaches y 12, one unit below the floor at 11, so the cut opens the bottom edge
        // and its lower rounded corners fall outside the house.
        door.addRoundedRect(QRectF(-2.8, 3, 5.6, 9), 1, 1);
        fillSoft(p, house.subtracted(door), ink, 1.2);
    };
}

GlyphPainter zoomGlyph(bool zoomIn)
{
    return [zoomIn](QPainter& p, const QRectF& area, const QColor& ink) {
        placeGlyph(p, area, 44);
        const QPointF lens(-2.5, -2.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(inkPen(ink, 2.8));
        p.drawEllipse(lens, 8.5, 8.5);
        p.setPen(inkPen(ink, 4.6));
        // The handle's wide round cap overlaps the lens rim, so the two join without a gap.
        p.drawLine(QPointF(4.2, 4.2), QPointF(10.5, 10.5));
        p.setPen(inkPen(ink, 2.6));
        p.drawLine(lens + QPointF(-4.2, 0), lens + QPointF(4.2, 0));
        if (zoomIn)
            p.drawLine(lens + QPointF(0, -4.2), lens + QPointF(0, 4.2));
    };
}

GlyphPainter focusNearGlyph()
{
    return [](QPainter& p, const QRectF& area, const QColor& ink) {
        placeGlyph(p, area, 44);
        const QPointF centre(0, -4.5);
        QPainterPath petals;
        for (int i = 0; i < 5; ++i) {
            const qreal a = qDegreesToRadians(-90.0 + i * 72.0);
            // Uniting the petals keeps their overlaps filled; merely adding them to one path would
            // leave holes under the default odd-even fill rule.
            petals = petals.united(circle(centre + QPointF(qCos(a), qSin(a)) * 4.4, 3.4));
        }
        // The hole has to be cut before the centre dot is added, or it would remove the dot as
        // well. A ring 1.1 wide stays empty between them.
        petals = petals.subtracted(circle(centre, 2.6)).united(circle(centre, 1.5));

        QPainterPath stem;
        stem.moveTo(0, 1.5);
        stem.lineTo(0, 11.5);
        QPainterPath leaf;
        leaf.moveTo(0.6, 9.5);
        leaf.quadTo(1.6, 3.4, 8.6, 3.0);
        leaf.quadTo(7.6, 9.2, 0.6, 9.5);
        QPainterPath leftLeaf;
        leftLeaf.moveTo(-0.6, 10.5);
        leftLeaf.quadTo(-1.4, 6.2, -6.6, 5.6);
        leftLeaf.quadTo(-6.0, 10.2, -0.6, 10.5);

        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(petals.united(strokeOf(stem, 2.2)).united(leaf).united(leftLeaf));
    };
}

GlyphPainter focusFarGlyph()
{
    return [](QPainter& p, const QRectF& area, const QColor& ink) {
        placeGlyph(p, area, 44);
        QPainterPath big;
        big.moveTo(-13, 10);
        big.lineTo(-3, -8);
        big.lineTo(7, 10);
        big.closeSubpath();
        QPainterPath small;
        small.moveTo(0, 10);
        small.lineTo(6.5, -1.5);
        small.lineTo(13, 10);
        small.closeSubpath();
        // The snow line of the tall peak.
        QPainterPath snow;
        // The line starts and ends outside the tall peak, whose slopes are near x -7.1 and 1.1 at
        // this height, so the cut separates the whole cap. The cut is 1.6 wide, but fillSoft's
        // rounding of 1.0 takes half a unit from both sides, leaving a visible gap of 0.6.
        snow.moveTo(-8.6, -0.6);
        snow.lineTo(-5.8, 1.4);
        snow.lineTo(-3, -0.8);
        snow.lineTo(-0.2, 1.4);
        snow.lineTo(2.6, -0.6);
        const QPainterPath mountains = big.united(small).subtracted(strokeOf(snow, 1.6));
        fillSoft(p, mountains, ink, 1.0);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(9.5, -8.5), 2.6, 2.6);
    };
}

GlyphPainter lowLightGlyph()
{
    return [](QPainter& p, const QRectF& area, const QColor& ink) {
        placeGlyph(p, area, 30);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(crescent(QPointF(-3, 1), 8.5));
        p.drawPath(sparkle(QPointF(7, -5), 4.0));
        p.drawPath(sparkle(QPointF(11.5, 3.5), 3.0));
    };
}

GlyphPainter sportsGlyph(bool daylight)
{
    return [daylight](QPainter& p, const QRectF& area, const QColor& ink) {
        placeGlyph(p, area, 30);
        if (daylight) {
            drawSun(p, QPointF(-10, -2), ink);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawPath(crescent(QPointF(-10, -1), 6.5));
        }
        drawRunner(p, QPointF(7, 0.5), ink);
    };
}

GlyphPainter previewWindowGlyph()
{
    return [](QPainter& p, const QRectF& area, const QColor& ink) {
        placeGlyph(p, area, 30);
        p.setBrush(Qt::NoBrush);
        p.setPen(inkPen(ink, 1.8));
        p.drawRoundedRect(QRectF(-9.5, -8, 19, 13.5), 2, 2);
        p.drawLine(QPointF(-4.5, 9), QPointF(4.5, 9));
        p.drawLine(QPointF(0, 5.5), QPointF(0, 9));
        QPainterPath play;
        // The tip's y of -1.25 is the middle of the screen, which runs from -8 to 5.5.
        play.moveTo(-2.2, -4.6);
        play.lineTo(3.6, -1.25);
        play.lineTo(-2.2, 2.1);
        play.closeSubpath();
        fillSoft(p, play, ink, 1.0);
    };
}

GlyphPainter copyGlyph()
{
    return [](QPainter& p, const QRectF& area, const QColor& ink) {
        placeGlyph(p, area, 30);
        // The sheet behind shows only where the front one does not cover it.
        const QRectF back(-8, -9, 12, 14);
        const QRectF front(-4, -5, 12, 14);
        QPainterPath frontArea;
        // The front sheet's pen reaches 0.9 beyond its outline and this area reaches 1.8, so a gap
        // of 0.9 separates the two sheets.
        frontArea.addRoundedRect(front.adjusted(-1.8, -1.8, 1.8, 1.8), 3, 3);
        p.setBrush(Qt::NoBrush);
        p.setPen(inkPen(ink, 1.8));
        p.save();
        QPainterPath clip;
        clip.addRect(QRectF(-15, -15, 30, 30));
        // The clip covers the whole 30-unit square minus the front area. It must be lifted by the
        // restore before the front sheet is drawn, or that sheet would be clipped away.
        p.setClipPath(clip.subtracted(frontArea));
        p.drawRoundedRect(back, 2, 2);
        p.restore();
        p.drawRoundedRect(front, 2, 2);
        p.drawLine(QPointF(-1, -1), QPointF(5, -1));
        p.drawLine(QPointF(-1, 2.5), QPointF(5, 2.5));
        p.drawLine(QPointF(-1, 6), QPointF(3, 6));
    };
}
