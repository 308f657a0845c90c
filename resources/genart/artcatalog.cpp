/*
 * Holds the tables of pictures and turns one row into an image. A row pairs a file name, a face
 * size, the faces to stack and a painter function; building a table draws nothing, since
 * renderPicture calls the painter later. A row with faces becomes a vertical sprite coloured by
 * the face palettes. A row without faces becomes one picture in the row's own ink.
 */
#include "artcatalog.h"

#include "helpsheets.h"
#include "wordmark.h"

#include <QImage>
#include <QPainter>

namespace {

// The window's style sheets pick the face by background position, and not every button reads them in order.
const QVector<FaceState> PadFaces {FaceState::Normal, FaceState::Hover, FaceState::Pressed};
// Position in a list is position in the sprite: with faces 30 high, pressed starts at y 0, hover
// at 30 and normal at 60. Reordering a list moves a state to another offset, so the style sheet
// must change with it.
const QVector<FaceState> SceneFaces {FaceState::Pressed, FaceState::Hover, FaceState::Normal};
const QVector<FaceState> PreviewButtonFaces {FaceState::Pressed, FaceState::Normal, FaceState::Hover};

// The shorter sides equal the glyphs' design heights, 44 and 30, so pad and scene glyphs are drawn
// at scale 1.
const QSize PadFace(44, 44);
const QSize SceneFace(60, 30);

} // namespace

QVector<Picture> pictureCatalog()
{
    return {
        {QStringLiteral("upleft.png"), PadFace, PadFaces, arrowGlyph(-45)},
        {QStringLiteral("leftarrow.png"), PadFace, PadFaces, arrowGlyph(-90)},
        {QStringLiteral("downleftarrow.png"), PadFace, PadFaces, arrowGlyph(-135)},
        {QStringLiteral("uparrow.png"), PadFace, PadFaces, arrowGlyph(0)},
        {QStringLiteral("home.png"), PadFace, PadFaces, homeGlyph()},
        {QStringLiteral("downarrow.png"), PadFace, PadFaces, arrowGlyph(180)},
        {QStringLiteral("upright.png"), PadFace, PadFaces, arrowGlyph(45)},
        {QStringLiteral("rightarrow.png"), PadFace, PadFaces, arrowGlyph(90)},
        {QStringLiteral("downright.png"), PadFace, PadFaces, arrowGlyph(135)},
        {QStringLiteral("plus.png"), PadFace, PadFaces, zoomGlyph(true)},
        {QStringLiteral("minus.png"), PadFace, PadFaces, zoomGlyph(false)},
        {QStringLiteral("focusin.png"), PadFace, PadFaces, focusNearGlyph()},
        {QStringLiteral("focusout.png"), PadFace, PadFaces, focusFarGlyph()},
        {QStringLiteral("lowlight.png"), SceneFace, SceneFaces, lowLightGlyph()},
        {QStringLiteral("sports1.png"), SceneFace, SceneFaces, sportsGlyph(true)},
        {QStringLiteral("sports2.png"), SceneFace, SceneFaces, sportsGlyph(false)},
        {QStringLiteral("tv.png"), QSize(30, 30), PreviewButtonFaces, previewWindowGlyph()},
        {QStringLiteral("copybtn.png"), QSize(30, 30), PadFaces, copyGlyph()},
        // Twice the size of its label, so the label's scaling keeps it sharp.
        {QStringLiteral("camvela1.png"), QSize(410, 56), {}, logoGlyph()},
        // The help dialogs' pictures, at about the size of their dialogs.
        {QStringLiteral("xbox.png"), QSize(800, 720), {}, gamepadHelpGlyph()},
        {QStringLiteral("hotkey.png"), QSize(720, 540), {}, hotkeyHelpGlyph()},
        // The preview map's box background: a tile of black at half opacity.
        {QStringLiteral("transback.png"),
         QSize(10, 10),
         {},
         [](QPainter& painter, const QRectF& area, const QColor&) { painter.fillRect(area, QColor(0, 0, 0, 128)); }},
    };
}

QVector<Picture> webPictureCatalog()
{
    // The names follow the logo files, not the ink itself: the dark logo is drawn in white, the
    // light one in dark grey.
    const QColor darkInk(Qt::white);
    const QColor lightInk(0x34, 0x3a, 0x40);
    return {
        {QStringLiteral("favicon.png"), QSize(32, 32), {}, apertureGlyph()},
        // The navigation bar shows them 28 px high.
        {QStringLiteral("camvela-logo-dark.png"), QSize(410, 56), {}, logoGlyph(), darkInk},
        {QStringLiteral("camvela-logo-light.png"), QSize(410, 56), {}, logoGlyph(), lightInk},
        // The preset dialog's preview is 256 x 144; the tiles keep the same 16:9 box.
        {QStringLiteral("default.png"),
         QSize(256, 144),
         {},
         emptyPresetGlyph(QColor(0x34, 0x3a, 0x40)),
         QColor(0x6c, 0x75, 0x7d)},
        {QStringLiteral("default-light.png"),
         QSize(256, 144),
         {},
         emptyPresetGlyph(QColor(0xe9, 0xec, 0xef)),
         QColor(0xad, 0xb5, 0xbd)},
    };
}

QImage renderPicture(const Picture& picture)
{
    // An empty face list still needs one cell. Three faces of 44 x 44 give an image of 44 x 132.
    const int faceCount = qMax(1, int(picture.faces.size()));
    QImage image(picture.faceSize.width(), picture.faceSize.height() * faceCount, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the corners outside a rounded face are not painted
    // over.
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (picture.faces.isEmpty()) {
        picture.glyph(painter, QRectF(QPointF(0, 0), picture.faceSize), picture.ink);
    } else {
        for (int i = 0; i < faceCount; ++i) {
            const FacePalette palette = facePalette(picture.faces.at(i));
            const QRectF face(QPointF(0, i * picture.faceSize.height()), picture.faceSize);
            // Glyphs move and scale the painter without undoing it, so the next face would land in
            // the wrong place without this pair.
            painter.save();
            paintButtonFace(painter, face, palette);
            // Only the glyph sinks: a pressed face stays put while its symbol moves down one
            // pixel.
            picture.glyph(painter, face.translated(0, palette.sink), palette.ink);
            painter.restore();
        }
    }
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}
