#pragma once

#include "buttonface.h"
#include "glyphs.h"

#include <QColor>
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
    // Ink of a plain picture; button faces take theirs from the face palette.
    QColor ink = Qt::white;
};

// Every picture under :/camvela-assets/img/; a new picture is one more row here.
QVector<Picture> pictureCatalog();
// The browser remote's pictures, served from :/camvela-assets/html/assets/.
QVector<Picture> webPictureCatalog();
QImage renderPicture(const Picture& picture);
