#include "control/motionrecord.h"

#include "camera/camerawrapper.h"

void MotionRecord::driving(CameraWrapper* camera, Axis axis, Origin origin, int panSpeed, int tiltSpeed)
{
    if (!camera)
        return;
    for (Drive& drive : m_drives) {
        if (drive.camera == camera && drive.axis == axis) {
            drive.origin = origin;
            drive.panSpeed = panSpeed;
            drive.tiltSpeed = tiltSpeed;
            return;
        }
    }
    m_drives.append({camera, axis, origin, panSpeed, tiltSpeed});
}

QList<MotionRecord::Drive> MotionRecord::take(std::optional<Axis> axis, std::optional<Origin> origin,
                                              const CameraWrapper* camera)
{
    QList<Drive> taken;
    QList<Drive> kept;
    for (const Drive& drive : qAsConst(m_drives)) {
        if (!drive.camera)
            continue;
        const bool match = (!axis || drive.axis == *axis) && (!origin || drive.origin == *origin)
            && (!camera || drive.camera == camera);
        (match ? taken : kept).append(drive);
    }
    m_drives = kept;
    return taken;
}

bool MotionRecord::isDriving(const CameraWrapper* camera, Axis axis) const
{
    for (const Drive& drive : m_drives) {
        if (drive.camera == camera && drive.axis == axis)
            return true;
    }
    return false;
}

bool MotionRecord::isEmpty() const
{
    for (const Drive& drive : m_drives) {
        if (drive.camera)
            return false;
    }
    return true;
}
