#pragma once

#include "camera/camerawrapper.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

class QJsonObject;

// One camera of a list as the settings file and the web API describe it.
struct CameraEntry
{
    CAMERATYPE type = IP_CAMERA;
    QString cameraId;
    QString cameraName;
    QString deviceName;

    bool operator==(const CameraEntry& o) const
    {
        return type == o.type && cameraId == o.cameraId && cameraName == o.cameraName && deviceName == o.deviceName;
    }
};

// The camera list's JSON shapes of the web API.
class CameraListJson
{
public:
    static constexpr int SlotCount = 8;

    // Adds "camList" (one object per camera) and "usbDevices" to a camera-settings reply.
    static void addCameraSettings(QJsonObject* reply, const QList<CameraWrapper*>& cameras,
                                  const QStringList& usbDevices);

    // Reads a saved list: exactly eight objects with "camId", "isUsb" and "name". Returns false,
    // leaving entries empty, when any element is missing or of the wrong JSON type.
    static bool parseSaveArray(const QJsonArray& array, QList<CameraEntry>* entries);
};
