#pragma once

#include <QMetaType>
#include <QString>

// A camera failure with what it concerns, so the link's errors can reach the control layer while
// the rest (a snapshot, the device page) reach only the status line and the log.
struct CameraError
{
    enum class Kind {
        Link, // the camera's link: refused, unreachable, broken, silent
        Snapshot, // the preset picture over HTTP
        DeviceInfo, // the device-configuration page over HTTP
        Login, // the link: the camera refused the user name or password
    };

    Kind kind = Kind::Link;
    // What went wrong, as the system or the camera said it.
    QString text;

    // The link did not come up or was lost, for whatever reason.
    bool isLinkFailure() const { return kind == Kind::Link || kind == Kind::Login; }
};

Q_DECLARE_METATYPE(CameraError)
