/*
 * Builds the file paths of camera pictures, which share one folder and name prefix, and reads
 * hexadecimal text.
 */
#include "camera/camerapaths.h"

#include "base/appsettings.h"
#include "camera/camerawrapper.h"

#include <QFileInfo>

namespace {

QString snapshotPrefix() { return AppSettings::downloadsFolder() + QStringLiteral("/snapshot_"); }

QString underscored(QString text) { return text.replace(QLatin1Char(' '), QLatin1Char('_')); }

} // namespace

// "1F" gives 31. A result of 0 can also mean a failure: "xyz", an empty text and "80000000", which
// exceeds an int, all give it.
int hex2dec(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    return ok ? value : 0;
}

QString getDownloadImagePath(const QString& cameraId, int presetNum)
{
    return snapshotPrefix() + cameraId + QStringLiteral("_preset") + QString::number(presetNum)
        + QStringLiteral(".jpg");
}

QString legacyDownloadImagePath(const QString& cameraId, int presetNum)
{
    return snapshotPrefix() + cameraId + QString::number(presetNum) + QStringLiteral(".jpg");
}

// When neither file exists the current name is returned, so the caller must still expect a missing
// file.
QString readableSnapshotPath(const QString& cameraId, int presetNum)
{
    const QString current = getDownloadImagePath(cameraId, presetNum);
    if (QFileInfo::exists(current))
        return current;
    const QString legacy = legacyDownloadImagePath(cameraId, presetNum);
    return QFileInfo::exists(legacy) ? legacy : current;
}

QString buildPath(CameraWrapper* camera, const QString& suffix)
{
    return snapshotPrefix() + underscored(camera->getCameraId()) + underscored(suffix);
}
