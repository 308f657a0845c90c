#pragma once

#include <QString>

class CameraWrapper;

// Hexadecimal text to its value; 0 when the text is not a hexadecimal number.
int hex2dec(const QString& text);

// Where a preset's picture is written: downloads/snapshot_<cameraId>_preset<presetNum>.jpg, the id
// used unchanged. The separator keeps preset 11 of 127.0.0.10 apart from preset 1 of 127.0.0.101.
QString getDownloadImagePath(const QString& cameraId, int presetNum);
// The name earlier versions wrote: downloads/snapshot_<cameraId><presetNum>.jpg.
QString legacyDownloadImagePath(const QString& cameraId, int presetNum);
// The picture to show: the current name, or the earlier one when only that exists.
QString readableSnapshotPath(const QString& cameraId, int presetNum);

// Preview-map picture: downloads/snapshot_<cameraId><suffix>, spaces of both turned into "_".
QString buildPath(CameraWrapper* camera, const QString& suffix);
