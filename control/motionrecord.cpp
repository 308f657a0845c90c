/*
 * Keeps at most one entry per live camera and axis: a repeated drive only changes the entry's
 * origin, and take splits the list into matches to hand out and the rest to keep.
 */
#include "control/motionrecord.h"

#include "camera/camerawrapper.h"

void MotionRecord::driving(CameraWrapper* camera, Axis axis, Origin origin)
{
    if (!camera)
        return;
    for (Drive& drive : m_drives) {
        if (drive.camera == camera && drive.axis == axis) {
            drive.origin = origin;
            return;
        }
    }
    m_drives.append({camera, axis, origin});
}

QList<MotionRecord::Drive> MotionRecord::take(std::optional<Axis> axis, std::optional<Origin> origin,
                                              const CameraWrapper* camera)
{
    QList<Drive> taken;
    QList<Drive> kept;
    for (const Drive& drive : qAsConst(m_drives)) {
        // A deleted camera leaves its QPointer null. Skipping the entry here puts it in neither
        // list, so any take purges it, whatever its filters.
        if (!drive.camera)
            continue;
        const bool match = (!axis || drive.axis == *axis) && (!origin || drive.origin == *origin)
            && (!camera || drive.camera == camera);
        (match ? taken : kept).append(drive);
    }
    m_drives = kept;
    return taken;
}

bool MotionRecord::isEmpty() const
{
    for (const Drive& drive : m_drives) {
        if (drive.camera)
            return false;
    }
    return true;
}
