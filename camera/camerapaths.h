#pragma once

#include <QString>

class CameraWrapper;

// Hexadecimal text to its value; 0 when the text is not a hexadecimal number.
int hex2dec(const QString& text);

// Picture of a preset: downloads/snapshot_<cameraId><presetNum>.jpg, the id used unchanged.
QString getDownloadImagePath(const QString& cameraId, int presetNum);

// Preview-map picture: downloads/snapshot_<cameraId><suffix>, spaces of both turned into "_".
QString buildPath(CameraWrapper* camera, const QString& suffix);
