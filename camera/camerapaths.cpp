#include "camera/camerapaths.h"

#include "base/appsettings.h"
#include "camera/camerawrapper.h"

namespace {

QString snapshotPrefix() { return AppSettings::downloadsFolder() + QStringLiteral("/snapshot_"); }

QString underscored(QString text) { return text.replace(QLatin1Char(' '), QLatin1Char('_')); }

} // namespace

int hex2dec(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    return ok ? value : 0;
}

QString getDownloadImagePath(const QString& cameraId, int presetNum)
{
    return snapshotPrefix() + cameraId + QString::number(presetNum) + QStringLiteral(".jpg");
}

QString buildPath(CameraWrapper* camera, const QString& suffix)
{
    return snapshotPrefix() + underscored(camera->getCameraId()) + underscored(suffix);
}
