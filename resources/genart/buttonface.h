#pragma once

#include <QColor>

class QPainter;
class QRectF;

// The states a picture button shows; each sprite stacks one face per state.
enum class FaceState { Normal, Hover, Pressed };

struct FacePalette
{
    QColor fillTop;
    QColor fillBottom;
    QColor border;
    QColor bevel;
    QColor ink;
    // Pressed faces sink their glyph by this much.
    qreal sink = 0;
};

// Follows the window's button colours: grey, #c9c9c9 hovered, #474747 pressed.
FacePalette facePalette(FaceState state);
void paintButtonFace(QPainter& painter, const QRectF& face, const FacePalette& palette);
