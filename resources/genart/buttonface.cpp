/*
 * Supplies the colours of a button face in each state and paints the empty face that a glyph is
 * later drawn on. The caller fetches a palette, passes it to the painting function, then uses the
 * palette's ink and sink for the glyph.
 */
#include "buttonface.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

FacePalette facePalette(FaceState state)
{
    switch (state) {
    case FaceState::Hover:
        // White would vanish on the light hover grey, so the glyph turns dark.
        return {QColor(0xd6, 0xd6, 0xd6),   QColor(0xbc, 0xbc, 0xbc), QColor(0x9a, 0x9a, 0x9a),
                QColor(255, 255, 255, 150), QColor(0x2b, 0x2b, 0x2b), 0};
    // The gradient runs from dark to light, the reverse of the raised faces.
    case FaceState::Pressed:
        return {QColor(0x3c, 0x3c, 0x3c), QColor(0x4e, 0x4e, 0x4e), QColor(0x24, 0x24, 0x24),
                QColor(0, 0, 0, 90),      QColor(0xe8, 0xe8, 0xe8), 1};
    case FaceState::Normal:
        break;
    }
    return {QColor(0x8a, 0x8a, 0x8a),
            QColor(0x76, 0x76, 0x76),
            QColor(0x5a, 0x5a, 0x5a),
            QColor(255, 255, 255, 70),
            Qt::white,
            0};
}

void paintButtonFace(QPainter& painter, const QRectF& face, const FacePalette& palette)
{
    const qreal radius = qMin(face.width(), face.height()) * 0.14;
    // The half-pixel inset centres the one-pixel border on whole pixels: a 44-pixel face gets
    // edges at 0.5 and 43.5, which keeps straight edges crisp.
    const QRectF body = face.adjusted(0.5, 0.5, -0.5, -0.5);

    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, palette.fillTop);
    fill.setColorAt(1, palette.fillBottom);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(body, radius, radius);

    // A one-pixel bevel along the top edge: light on raised faces, a shadow on pressed ones.
    QPainterPath bevel;
    const QRectF inner = body.adjusted(1, 1, -1, -1);
    bevel.moveTo(inner.left() + radius, inner.top());
    bevel.lineTo(inner.right() - radius, inner.top());
    painter.setPen(QPen(palette.bevel, 1, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(bevel);
}
