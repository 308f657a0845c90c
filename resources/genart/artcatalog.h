#pragma once

#include "buttonface.h"
#include "glyphs.h"

#include <QSize>
#include <QString>
#include <QVector>

class QImage;

struct Picture
{
    QString fileName;
    QSize faceSize;
    // The faces from top to bottom; none for a plain picture that is not a button.
    QVector<FaceState> faces;
    GlyphPainter glyph;
};

// Every picture under :/camvela-assets/img/; a new picture is one more row here.
QVector<Picture> pictureCatalog();
QImage renderPicture(const Picture& picture);
