#pragma once

#include <QMetaType>
#include <QString>

// A camera failure with what it concerns, so the link's errors can reach the control layer while
// the rest (a snapshot, the device page) reach only the status line and the log.
struct CameraError
{
    enum class Kind {
        Link, // the VISCA link: refused, unreachable, broken, silent
        Snapshot, // the preset picture over HTTP
        DeviceInfo, // the device-configuration page over HTTP
    };

    Kind kind = Kind::Link;
    // What went wrong, as the system or the camera said it.
    QString text;
};

Q_DECLARE_METATYPE(CameraError)
