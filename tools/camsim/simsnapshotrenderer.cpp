/*
 * Paints a camera state as a picture and packs it as JPEG on request. render turns pan, tilt and
 * zoom into one pixels-per-degree scale and paints from back to front: sky and ground, pillars,
 * discs, exposure veil, menu, crosshair and position strips. Flip and mirror are applied last, to
 * the finished image. Nothing is kept between calls; the state passed in decides the whole
 * picture.
 */
#include "tools/camsim/simsnapshotrenderer.h"

#include "tools/camsim/simcameramodel.h"

#include <QBuffer>
#include <QColor>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

namespace {
constexpr double UnitsPerDegree = 14.4;
constexpr double WideFieldOfView = 60.0; // degrees across the picture at zoom 0
constexpr double MaxZoomFactor = 20.0;
} // namespace

QImage SimSnapshotRenderer::render(const SimCameraState& state)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const double panDeg = state.panSigned() / UnitsPerDegree;
    const double tiltDeg = state.tiltSigned() / UnitsPerDegree;
    // Linear in the zoom position: 0 gives factor 1 and a 60° view, ZoomMax gives factor 20 and a
    // 3° view.
    const double zoomFactor = 1.0 + (MaxZoomFactor - 1.0) * state.zoom / double(SimCameraModel::ZoomMax);
    // 640 pixels over 60° is about 10.7 pixels per degree at the wide end.
    const double pixelsPerDegree = Width / (WideFieldOfView / zoomFactor);
    const auto toX = [&](double azimuth) { return Width / 2.0 + (azimuth - panDeg) * pixelsPerDegree; };
    // Image y grows downwards, so elevation is subtracted. At tilt 0 and zoom 0, elevation 10
    // lands near y = 73.
    const auto toY = [&](double elevation) { return Height / 2.0 - (elevation - tiltDeg) * pixelsPerDegree; };

    const double horizon = toY(0);
    // The gradient spans the 90° above the horizon, so the sky's shade moves and stretches with
    // tilt and zoom.
    QLinearGradient sky(0, horizon - 90 * pixelsPerDegree, 0, horizon);
    sky.setColorAt(0, QColor(20, 30, 80));
    sky.setColorAt(1, QColor(120, 160, 220));
    p.fillRect(QRectF(0, 0, Width, horizon), sky);
    p.fillRect(QRectF(0, horizon, Width, Height - horizon), QColor(70, 55, 40));

    // A pillar every 15° and a disc every 30°/20°, each coloured by where it stands.
    for (int azimuth = -180; azimuth < 180; azimuth += 15) {
        // The shift by 180 keeps the hue in 0 to 345, as fromHsv takes no negative hue here.
        const QColor colour = QColor::fromHsv((azimuth + 180) % 360, 200, 230);
        const double x = toX(azimuth);
        const double halfWidth = 1.5 * pixelsPerDegree;
        if (x + halfWidth < 0 || x - halfWidth > Width)
            continue;
        p.fillRect(QRectF(x - halfWidth, toY(40), 2 * halfWidth, toY(-25) - toY(40)), colour);
    }
    p.setPen(Qt::NoPen);
    for (int azimuth = -180; azimuth < 180; azimuth += 30) {
        for (int elevation = -20; elevation <= 80; elevation += 20) {
            // 360 is added because the sum can fall below zero: azimuth -180 at elevation -20
            // gives hue 120.
            const QColor colour = QColor::fromHsv((azimuth + 360 + elevation * 3) % 360, 255, 255);
            p.setBrush(colour);
            // The 7.5° offset centres the discs between two pillars; with a 2° radius they stay
            // clear of the pillars' 1.5° half width.
            p.drawEllipse(QPointF(toX(azimuth + 7.5), toY(elevation)), 2 * pixelsPerDegree, 2 * pixelsPerDegree);
        }
    }

    // Bright 7 is neutral; lower darkens the picture, higher lightens it.
    const int exposure = state.bright - 7;
    // The distance from 7 sets the veil's opacity: bright 0 gives black at alpha 175, bright 10
    // gives white at alpha 54.
    if (exposure != 0)
        p.fillRect(image.rect(), exposure < 0 ? QColor(0, 0, 0, -exposure * 25) : QColor(255, 255, 255, exposure * 18));

    if (state.osdMenuOpen) {
        const QRectF panel(Width * 0.1, Height * 0.1, Width * 0.45, Height * 0.7);
        p.fillRect(panel, QColor(0, 0, 60, 200));
        for (int row = 0; row < 6; ++row) {
            const QRectF line(panel.left() + 16, panel.top() + 16 + row * 36, panel.width() - 32, 20);
            p.fillRect(line, row == state.osdMenuLevel ? QColor(255, 200, 0) : QColor(200, 200, 200));
        }
    }

    // The discs were drawn without a pen, so the crosshair lines need one set again.
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(Width / 2.0 - 20, Height / 2.0), QPointF(Width / 2.0 + 20, Height / 2.0));
    p.drawLine(QPointF(Width / 2.0, Height / 2.0 - 20), QPointF(Width / 2.0, Height / 2.0 + 20));

    // Position strip: where pan sits in its range, and tilt on the right edge.
    const QRectF strip(20, Height - 16, Width - 40, 6);
    p.fillRect(strip, QColor(0, 0, 0, 160));
    const double panFraction
        = (state.panSigned() - SimCameraModel::PanMin) / double(SimCameraModel::PanMax - SimCameraModel::PanMin);
    p.fillRect(QRectF(strip.left() + panFraction * strip.width() - 3, strip.top() - 3, 6, 12), Qt::white);
    const QRectF tiltStrip(Width - 16, 20, 6, Height - 60);
    p.fillRect(tiltStrip, QColor(0, 0, 0, 160));
    const double tiltFraction
        = (state.tiltSigned() - SimCameraModel::TiltMin) / double(SimCameraModel::TiltMax - SimCameraModel::TiltMin);
    // Measured up from the bottom, so the highest tilt puts the marker at the top.
    p.fillRect(QRectF(tiltStrip.left() - 3, tiltStrip.bottom() - tiltFraction * tiltStrip.height() - 3, 12, 6),
               Qt::white);
    // The painter must let go of the image before the image is replaced below.
    p.end();

    // The crosshair, menu and strips are turned along with the scene.
    if (state.flip || state.mirror)
        image = image.mirrored(state.mirror, state.flip);
    return image;
}

QByteArray SimSnapshotRenderer::jpeg(const SimCameraState& state, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(render(state)))
        return {};
    return bytes;
}
