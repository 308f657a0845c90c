#pragma once

#include <QString>

// The kind of a camera; the stored "cameratype" value.
enum CAMERATYPE { IP_CAMERA = 0, USB_CAMERA = 1 };

// One camera of a list as the settings file and the web API describe it.
struct CameraEntry
{
    CAMERATYPE type = IP_CAMERA;
    QString cameraId;
    QString cameraName;
    QString deviceName;
    // 0: the camera's standard port. Set only for a camera reached through other ports (a forwarded
    // camera, or a simulator run by a user who may not open ports below 1024).
    quint16 viscaPort = 0;
    quint16 httpPort = 0;
    quint16 rtspPort = 0;

    bool operator==(const CameraEntry& o) const
    {
        return type == o.type && cameraId == o.cameraId && cameraName == o.cameraName && deviceName == o.deviceName
            && viscaPort == o.viscaPort && httpPort == o.httpPort && rtspPort == o.rtspPort;
    }
};
