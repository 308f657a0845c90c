#pragma once

#include <QByteArray>
#include <QImage>

struct SimCameraState;

// Draws what the camera would see: a studio of coloured pillars and discs around the camera,
// viewed from the current pan, tilt and zoom, with a fixed crosshair and a pan/tilt strip.
class SimSnapshotRenderer
{
public:
    static constexpr int Width = 640;
    static constexpr int Height = 360;

    static QImage render(const SimCameraState& state);
    // Empty when the JPEG writer is missing.
    static QByteArray jpeg(const SimCameraState& state, int quality = 80);
};
